// The setup and uninstall scripts that an install puts beside the wizard, run
// for real on an install folder laid out as the install lays it out: program
// files in the folder, a copy of them under .setup/ with the templates of the
// files that name the folder (quillmap.dat, the launcher, the user service).
// The user's folders (applications, units, runtime) are temporary ones.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>

#include "IniFile.h"
#include "ProgramStarter.h"
#include "Quillmap.h"
#include "WizardTestKit.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = fs::path(LH_SOURCE_DIR) / "dist";

class DistScripts : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        fs::create_directories(copy / "root" / "images");
        for (const char* file : {"setup", "uninstall", "place-templates", "quillmap.ini"}) {
            fs::copy_file(kDist / file, copy / file);
        }
        for (const auto& entry : fs::directory_iterator(kDist)) {
            if (entry.path().extension() == ".in") fs::copy_file(entry.path(), copy / entry.path().filename());
        }
        for (const fs::path& folder : {applications, userUnits, runtime}) fs::create_directories(folder);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        // No way to the user's real service manager.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        WriteTextFile(copy / "lookhaven", "#!/bin/sh\necho program\n");
        fs::permissions(copy / "lookhaven", fs::perms::owner_all);
        WriteTextFile(copy / "root" / "index.html", "<html>home</html>");
        WriteTextFile(copy / "root" / "images" / "logo.gif", "GIF89a");
        // The install folder holds the same files; setup writes quillmap.dat.
        for (const auto& entry : fs::recursive_directory_iterator(copy)) {
            const fs::path relative = fs::relative(entry.path(), copy);
            if (entry.is_directory()) {
                fs::create_directories(dir / relative);
            } else if (relative.extension() != ".in") {
                fs::copy_file(entry.path(), dir / relative);
            }
        }
        ASSERT_EQ(Run(dir / "setup", {"/verysilent"}), 0);
    }

    static int Run(const fs::path& script, const std::vector<std::string>& args) {
        std::optional<pid_t> pid = OpenWithShell(script.string(), args);
        if (!pid) return -1;
        const int status = WaitForExit(*pid, {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Output and exit status of a shell command line.
    static std::pair<std::string, int> Capture(const std::string& command) {
        std::string output;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe) return {"", -1};
        char buffer[512];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = pclose(pipe);
        return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    static std::string Quoted(const fs::path& path) {
        std::string quoted = "'";
        for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    TempFolder temp;
    fs::path dir = temp / "Lookhaven";
    fs::path copy = dir / ".setup";
    fs::path applications = temp / "data" / "applications";
    fs::path userUnits = temp / "config" / "systemd" / "user";
    fs::path runtime = temp / "runtime";
};

// The program a launcher's Exec line starts: the line is a desktop string
// (backslashes doubled), then a command whose quoted argument escapes
// " ` $ \ with a backslash, and %% stands for %.
std::string LauncherProgram(const std::string& launcher) {
    const std::string key = "\nExec=";
    std::size_t start = launcher.find(key);
    if (start == std::string::npos) return "";
    start += key.size();
    const std::string line = launcher.substr(start, launcher.find('\n', start) - start);
    std::string unescaped;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        unescaped += line[i];
    }
    if (unescaped.empty() || unescaped[0] != '"') return unescaped;
    std::string program;
    for (std::size_t i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
        if (unescaped[i] == '\\' && i + 1 < unescaped.size()) ++i;
        else if (unescaped[i] == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') ++i;
        program += unescaped[i];
    }
    return program;
}

}  // namespace

TEST_F(DistScripts, SetupWritesTheWizardDataFileRelativeToItsFolder) {
    const IniFile data(dir / "quillmap.dat");
    EXPECT_EQ(data.ReadString("quillmap", "AppName", ""), "Lookhaven");
    EXPECT_EQ(data.ReadString("quillmap", "SourceEXE", ""), "setup");
    EXPECT_EQ(data.ReadString("quillmap", "quillmapE", ""), "uninstall");
}

// A copied install folder repairs and removes itself, not the original.
TEST_F(DistScripts, TheWizardOfACopiedInstallActsOnTheCopy) {
    const fs::path moved = temp / "moved";
    fs::copy(dir, moved, fs::copy_options::recursive);
    fs::remove(moved / "lookhaven");
    fs::remove(dir / "root" / "index.html");

    RecordingPrompts prompts;
    CQuillmap repair(moved, prompts);
    EXPECT_FALSE(repair.Start({"/repair"}));
    EXPECT_TRUE(fs::exists(moved / "lookhaven"));
    EXPECT_FALSE(fs::exists(dir / "root" / "index.html")) << "the original was repaired";

    prompts.answers = {true, false};
    CQuillmap remove(moved, prompts);
    EXPECT_FALSE(remove.Start({"/remove"}));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(fs::exists(dir / "lookhaven")) << "the original was removed";
}

// Removing from the wizard keeps the settings and the log unless the user
// says otherwise at its second question.
TEST_F(DistScripts, WizardRemovalRemovesTheSettingsOnlyWhenAskedTo) {
    for (const bool removeSettings : {false, true}) {
        SCOPED_TRACE(removeSettings);
        const fs::path install = temp / (removeSettings ? "settings removed" : "settings kept");
        fs::copy(dir, install, fs::copy_options::recursive);
        WriteTextFile(install / "lookhaven.CONFIG.XML", "<settings/>");
        WriteTextFile(install / "lookhaven.LOG.xml", "<log/>");
        RecordingPrompts prompts;
        prompts.answers = {true, removeSettings};
        CQuillmap wizard(install, prompts);
        EXPECT_FALSE(wizard.Start({"/remove"}));
        EXPECT_FALSE(fs::exists(install / "lookhaven"));
        EXPECT_EQ(fs::exists(install / "lookhaven.CONFIG.XML"), !removeSettings);
        EXPECT_EQ(fs::exists(install / "lookhaven.LOG.xml"), !removeSettings);
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_FALSE(prompts.boxes[0].error) << prompts.boxes[0].text.toStdString();
    }
}

TEST_F(DistScripts, WizardRepairRestoresMissingAndDamagedFilesAndKeepsSettings) {
    fs::remove(dir / "root" / "index.html");
    fs::remove(dir / "lookhaven");
    WriteTextFile(dir / "quillmap.ini", "damaged");
    WriteTextFile(dir / "lookhaven.CONFIG.XML", "<settings/>");

    RecordingPrompts prompts;
    CQuillmap wizard(dir, prompts);
    EXPECT_FALSE(wizard.Start({"/repair"}));

    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].caption, "Success") << prompts.boxes[0].text.toStdString();
    EXPECT_EQ(ReadTextFile(dir / "root" / "index.html"), "<html>home</html>");
    EXPECT_EQ(ReadTextFile(dir / "quillmap.ini"), ReadTextFile(kDist / "quillmap.ini"));
    EXPECT_NE(fs::status(dir / "lookhaven").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadTextFile(dir / "lookhaven.CONFIG.XML"), "<settings/>");
    EXPECT_FALSE(fs::exists(dir / "quillmap.dat.in"));
}

TEST_F(DistScripts, UninstallRemovesTheProgramFilesAndKeepsSettingsAndOwnFiles) {
    WriteTextFile(dir / "lookhaven.CONFIG.XML", "<settings/>");
    WriteTextFile(dir / "lookhaven.LOG.xml", "<log/>");
    WriteTextFile(dir / "root" / "mine.html", "my page");

    EXPECT_EQ(Run(dir / "uninstall", {"/VERYSILENT", "/SP-", "/NORESTART"}), 0);

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        left.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lookhaven.CONFIG.XML", "lookhaven.LOG.xml", "root",
                                              "root/mine.html"}));
}

TEST_F(DistScripts, SetupIntoAnotherFolderMakesAnInstallThatUninstallsCompletely) {
    const fs::path other = temp / "other place";
    EXPECT_EQ(Run(dir / "setup", {"/verysilent", "/dir=" + other.string()}), 0);
    EXPECT_EQ(ReadTextFile(other / "root" / "images" / "logo.gif"), "GIF89a");
    EXPECT_TRUE(fs::exists(other / ".setup" / "quillmap.dat.in"));
    EXPECT_EQ(IniFile(other / "quillmap.dat").ReadString("quillmap", "quillmapE", ""), "uninstall");

    EXPECT_EQ(Run(other / "uninstall", {"/verysilent"}), 0);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(dir / "lookhaven")) << "the first install is untouched";
}

TEST_F(DistScripts, WithoutTheSetupCopyBothScriptsFail) {
    fs::remove_all(copy);
    EXPECT_EQ(Run(dir / "setup", {"/verysilent"}), 1);
    EXPECT_EQ(Run(dir / "uninstall", {"/verysilent"}), 1);
    EXPECT_TRUE(fs::exists(dir / "lookhaven"));
}

TEST_F(DistScripts, SetupRegistersTheLauncherAndTheServiceOfItsFolderAndUninstallRemovesThem) {
    // Characters that mean something to a launcher's Exec line or a unit.
    const fs::path other = temp / "cam 100% $HOME `id` & co";
    ASSERT_EQ(Run(dir / "setup", {"/verysilent", "/dir=" + other.string()}), 0);

    const std::string launcher = ReadTextFile(other / "lookhaven.desktop");
    EXPECT_EQ(LauncherProgram(launcher), (other / "lookhaven").string());
    EXPECT_NE(launcher.find("\nIcon=" + (other / "lookhaven.png").string() + "\n"), std::string::npos);
    EXPECT_EQ(ReadTextFile(applications / "lookhaven.desktop"), launcher);
    EXPECT_EQ(ReadTextFile(userUnits / "lookhaven.service"), ReadTextFile(other / "lookhaven.service"));

    const auto [desktopReport, desktopStatus] =
        Capture("desktop-file-validate " + Quoted(other / "lookhaven.desktop"));
    EXPECT_EQ(desktopStatus, 0) << desktopReport;
    EXPECT_EQ(desktopReport, "");
    // verify also checks that the service's command names an executable file.
    const auto [unitReport, unitStatus] =
        Capture("systemd-analyze --user verify " + Quoted(other / "lookhaven.service"));
    EXPECT_EQ(unitStatus, 0) << unitReport;
    EXPECT_EQ(unitReport, "");

    // Another install's uninstall leaves this install's registration alone.
    EXPECT_EQ(Run(dir / "uninstall", {"/verysilent"}), 0);
    EXPECT_EQ(ReadTextFile(applications / "lookhaven.desktop"), launcher);
    EXPECT_TRUE(fs::exists(userUnits / "lookhaven.service"));

    EXPECT_EQ(Run(other / "uninstall", {"/verysilent"}), 0);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(fs::exists(applications / "lookhaven.desktop"));
    EXPECT_FALSE(fs::exists(userUnits / "lookhaven.service"));
}
