// The setup and uninstall scripts that an install puts beside the wizard, run
// for real on an install folder laid out as the install lays it out: program
// files in the folder, a copy of them under .setup/ with the templates of the
// files that name the folder (quillmap.dat, the launcher, the user service).
// The user's folders (applications, units, runtime) are temporary ones.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "IniFile.h"
#include "ProgramStarter.h"
#include "Quillmap.h"
#include "WizardTestKit.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDist = fs::path(LH_SOURCE_DIR) / "dist";

// Output and exit status of a shell command line.
std::pair<std::string, int> Capture(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {"", -1};
    char buffer[512];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A shell word that stands for the text as it is.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class DistScripts : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        fs::create_directories(copy / "root" / "images");
        for (const char* file : {"setup", "uninstall", "place-templates", "file-kinds", "user-files",
                                 "quillmap.ini", "WebServer.config.xml"}) {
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

    TempFolder temp;
    fs::path dir = temp / "Lookhaven";
    fs::path copy = dir / ".setup";
    fs::path applications = temp / "data" / "applications";
    fs::path userUnits = temp / "config" / "systemd" / "user";
    fs::path runtime = temp / "runtime";
};

// Every file and folder under a folder, relative to it, sorted.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        found.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The shipped web server settings changed as the README tells a user to: HTTPS
// on, RTSP on another port.
std::string EditedWebServerSettings() {
    std::string text = ReadTextFile(kDist / "WebServer.config.xml");
    for (const auto& [from, to] : {std::pair{"<Enable>0</Enable>", "<Enable>1</Enable>"},
                                   std::pair{"<RtspPort>8554</RtspPort>", "<RtspPort>9554</RtspPort>"}}) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) throw std::runtime_error(std::string("no ") + from + " in the shipped settings");
        text.replace(at, std::string(from).size(), to);
    }
    return text;
}

// What setup prints when it keeps a file of the user's.
std::string KeptLine(const std::string& file) {
    return "setup: kept your " + file + "; the shipped one is beside it as " + file + ".default\n";
}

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
        WriteTextFile(install / "WebServer.config.xml", EditedWebServerSettings());
        RecordingPrompts prompts;
        prompts.answers = {true, removeSettings};
        CQuillmap wizard(install, prompts);
        EXPECT_FALSE(wizard.Start({"/remove"}));
        EXPECT_FALSE(fs::exists(install / "lookhaven"));
        EXPECT_EQ(fs::exists(install / "lookhaven.CONFIG.XML"), !removeSettings);
        EXPECT_EQ(fs::exists(install / "lookhaven.LOG.xml"), !removeSettings);
        EXPECT_EQ(fs::exists(install / "WebServer.config.xml"), !removeSettings);
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_FALSE(prompts.boxes[0].error) << prompts.boxes[0].text.toStdString();
    }
}

TEST_F(DistScripts, WizardRepairRestoresMissingAndDamagedFilesAndKeepsSettings) {
    fs::remove(dir / "root" / "index.html");
    fs::remove(dir / "lookhaven");
    WriteTextFile(dir / "quillmap.ini", "damaged");
    WriteTextFile(dir / "lookhaven.CONFIG.XML", "<settings/>");
    WriteTextFile(dir / "WebServer.config.xml", EditedWebServerSettings());

    RecordingPrompts prompts;
    CQuillmap wizard(dir, prompts);
    EXPECT_FALSE(wizard.Start({"/repair"}));

    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].caption, "Success") << prompts.boxes[0].text.toStdString();
    EXPECT_EQ(ReadTextFile(dir / "root" / "index.html"), "<html>home</html>");
    EXPECT_EQ(ReadTextFile(dir / "quillmap.ini"), ReadTextFile(kDist / "quillmap.ini"));
    EXPECT_NE(fs::status(dir / "lookhaven").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadTextFile(dir / "lookhaven.CONFIG.XML"), "<settings/>");
    EXPECT_EQ(ReadTextFile(dir / "WebServer.config.xml"), EditedWebServerSettings());
    EXPECT_EQ(ReadTextFile(dir / "WebServer.config.xml.default"),
              ReadTextFile(kDist / "WebServer.config.xml"));
    EXPECT_FALSE(fs::exists(dir / "quillmap.dat.in"));
}

TEST_F(DistScripts, UninstallRemovesTheProgramFilesAndKeepsSettingsAndOwnFiles) {
    WriteTextFile(dir / "lookhaven.CONFIG.XML", "<settings/>");
    WriteTextFile(dir / "lookhaven.LOG.xml", "<log/>");
    WriteTextFile(dir / "root" / "mine.html", "my page");

    EXPECT_EQ(Run(dir / "uninstall", {"/VERYSILENT", "/SP-", "/NORESTART"}), 0);

    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"lookhaven.CONFIG.XML", "lookhaven.LOG.xml",
                                                      "root", "root/mine.html"}));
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

// A repair as the wizard starts it, on each kind of file the user may have
// touched: the user's own changes to the web server's settings and the pages
// stay, with the shipped file beside them; everything else is as shipped.
TEST_F(DistScripts, RepairKeepsTheFilesTheUserChangedAndRestoresTheRest) {
    const std::string edited = EditedWebServerSettings();
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::string> before;  // what the user left there; nothing: deleted
        std::string after;
        bool defaultBeside;  // the shipped one written beside it as FILE.default
    };
    const Case cases[] = {
        {"edited web server settings", "WebServer.config.xml", edited, edited, true},
        {"changed page", "root/index.html", "<html>my camera</html>", "<html>my camera</html>", true},
        {"added page", "root/mine.html", "my page", "my page", false},
        {"page nobody changed", "root/images/logo.gif", "GIF89a", "GIF89a", false},
        {"deleted web server settings", "WebServer.config.xml", std::nullopt,
         ReadTextFile(kDist / "WebServer.config.xml"), false},
        {"deleted page", "root/index.html", std::nullopt, "<html>home</html>", false},
        {"changed program", "lookhaven", "#!/bin/sh\necho damaged\n", "#!/bin/sh\necho program\n", false},
        {"changed wizard texts", "quillmap.ini", "damaged", ReadTextFile(kDist / "quillmap.ini"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path install = temp / c.what;
        fs::copy(dir, install, fs::copy_options::recursive);
        if (c.before) {
            WriteTextFile(install / c.file, *c.before);
        } else {
            fs::remove(install / c.file);
        }

        const auto [output, status] = Capture(Quoted(install / "setup") + " /verysilent /sp- /norestart");
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(ReadTextFile(install / c.file), c.after);
        const fs::path beside = install / (c.file + ".default");
        EXPECT_EQ(fs::exists(beside), c.defaultBeside);
        if (c.defaultBeside) {
            EXPECT_EQ(ReadTextFile(beside), ReadTextFile(copy / c.file));
        }
        EXPECT_EQ(output, c.defaultBeside ? KeptLine(c.file) : "");
    }
}

// Once the user's file is the shipped one again, the default beside it goes.
TEST_F(DistScripts, RepairDropsTheDefaultBesideAFileThatIsTheShippedOneAgain) {
    WriteTextFile(dir / "root" / "index.html", "<html>my camera</html>");
    ASSERT_EQ(Run(dir / "setup", {"/verysilent"}), 0);
    ASSERT_TRUE(fs::exists(dir / "root" / "index.html.default"));
    fs::copy_file(dir / "root" / "index.html.default", dir / "root" / "index.html",
                  fs::copy_options::overwrite_existing);

    ASSERT_EQ(Run(dir / "setup", {"/verysilent"}), 0);
    EXPECT_FALSE(fs::exists(dir / "root" / "index.html.default"));
    EXPECT_EQ(ReadTextFile(dir / "root" / "index.html"), "<html>home</html>");
}

// A newer install's setup run into the folder of an older one: a file counts
// as the user's change against the copy the older install shipped, so what
// the user changed (or added before the newer one shipped a file by that
// name) stays with the newer default beside it, and what they left alone
// becomes the newer version.
TEST_F(DistScripts, SetupOfANewerInstallKeepsTheUsersFilesAndUpdatesTheOthers) {
    const fs::path newer = temp / "newer";
    fs::copy(dir, newer, fs::copy_options::recursive);
    const std::string newerSettings = ReadTextFile(kDist / "WebServer.config.xml") + "<!-- newer -->\n";
    for (const fs::path& folder : {newer, newer / ".setup"}) {
        WriteTextFile(folder / "WebServer.config.xml", newerSettings);
        WriteTextFile(folder / "root" / "index.html", "<html>newer home</html>");
        WriteTextFile(folder / "root" / "news.html", "<html>news</html>");
    }
    const std::string edited = EditedWebServerSettings();
    WriteTextFile(dir / "WebServer.config.xml", edited);
    WriteTextFile(dir / "root" / "news.html", "my news");

    const auto [output, status] =
        Capture(Quoted(newer / "setup") + " /verysilent " + Quoted("/dir=" + dir.string()));
    ASSERT_EQ(status, 0) << output;

    EXPECT_EQ(ReadTextFile(dir / "WebServer.config.xml"), edited);
    EXPECT_EQ(ReadTextFile(dir / "WebServer.config.xml.default"), newerSettings);
    EXPECT_EQ(ReadTextFile(dir / "root" / "news.html"), "my news");
    EXPECT_EQ(ReadTextFile(dir / "root" / "news.html.default"), "<html>news</html>");
    EXPECT_EQ(ReadTextFile(dir / "root" / "index.html"), "<html>newer home</html>");
    EXPECT_FALSE(fs::exists(dir / "root" / "index.html.default"));
    EXPECT_EQ(ReadTextFile(copy / "WebServer.config.xml"), newerSettings) << "the setup copy is the newer one";
    EXPECT_NE(output.find(KeptLine("WebServer.config.xml")), std::string::npos) << output;
    EXPECT_NE(output.find(KeptLine("root/news.html")), std::string::npos) << output;
}

// Uninstall keeping the settings keeps the files the user changed (and those
// they added); with the settings removed the changed ones go as well. The
// shipped defaults a repair wrote beside them go either way.
TEST_F(DistScripts, UninstallKeepsTheFilesTheUserChangedUnlessTheSettingsGoToo) {
    const std::string edited = EditedWebServerSettings();
    for (const bool removeSettings : {false, true}) {
        SCOPED_TRACE(removeSettings);
        const fs::path install = temp / (removeSettings ? "settings removed" : "settings kept");
        fs::copy(dir, install, fs::copy_options::recursive);
        WriteTextFile(install / "WebServer.config.xml", edited);
        WriteTextFile(install / "root" / "index.html", "<html>my camera</html>");
        WriteTextFile(install / "root" / "mine.html", "my page");
        WriteTextFile(install / "lookhaven.CONFIG.XML", "<settings/>");
        ASSERT_EQ(Run(install / "setup", {"/verysilent"}), 0);
        ASSERT_TRUE(fs::exists(install / "WebServer.config.xml.default"));

        std::string command = Quoted(install / "uninstall") + " /verysilent";
        if (removeSettings) command += " /removesettings";
        const auto [output, status] = Capture(command);
        EXPECT_EQ(status, 0) << output;

        if (removeSettings) {
            EXPECT_EQ(FilesIn(install), (std::vector<std::string>{"root", "root/mine.html"}));
            EXPECT_EQ(output, "");
        } else {
            EXPECT_EQ(FilesIn(install),
                      (std::vector<std::string>{"WebServer.config.xml", "lookhaven.CONFIG.XML", "root",
                                                "root/index.html", "root/mine.html"}));
            EXPECT_EQ(ReadTextFile(install / "WebServer.config.xml"), edited);
            EXPECT_EQ(ReadTextFile(install / "root" / "index.html"), "<html>my camera</html>");
            for (const char* file : {"WebServer.config.xml", "root/index.html"}) {
                EXPECT_NE(output.find("uninstall: kept " + std::string(file) + ", which you changed\n"),
                          std::string::npos)
                    << output;
            }
        }
    }
}

// The real install (cmake --install of this build) into a folder that holds an
// older install: the same rules as setup's, for every file the install puts
// in root/, also those that other folders of the build install.
TEST(DistInstall, ANewerInstallOverAnOlderKeepsTheFilesTheUserChanged) {
    TempFolder temp;
    const fs::path folder = temp / "Lookhaven";
    const std::string install =
        "cmake --install " + Quoted(LH_BINARY_DIR) + " --prefix " + Quoted(folder);
    const auto [firstOutput, firstStatus] = Capture(install);
    ASSERT_EQ(firstStatus, 0) << firstOutput;

    const std::string edited = EditedWebServerSettings();
    // What the older install shipped: the same file, another one, or none.
    enum class Older { Same, Other, None };
    struct Case {
        const char* what;
        std::string file;
        std::optional<std::string> before;  // what the user left there; nothing: deleted
        Older older;
        bool kept;  // the user's stays, with the newer one beside it
    };
    const Case cases[] = {
        {"edited web server settings", "WebServer.config.xml", edited, Older::Same, true},
        {"changed page", "root/index.html", "<html>my camera</html>", Older::Same, true},
        {"changed icon, which another folder of the build installs", "root/favicon.ico", "my icon",
         Older::Same, true},
        {"page added before the newer install shipped one by its name", "root/index.xhtml", "my page",
         Older::None, true},
        {"page the user left as the older install shipped it", "root/index.wml", "older", Older::Other,
         false},
        {"deleted page", "root/index.chtml", std::nullopt, Older::Same, false},
    };
    for (const Case& c : cases) {
        if (c.before) {
            WriteTextFile(folder / c.file, *c.before);
        } else {
            fs::remove(folder / c.file);
        }
        if (c.older == Older::Other) WriteTextFile(folder / ".setup" / c.file, *c.before);
        if (c.older == Older::None) fs::remove(folder / ".setup" / c.file);
    }
    WriteTextFile(folder / "root" / "mine.html", "my own page");

    const auto [output, status] = Capture(install);
    ASSERT_EQ(status, 0) << output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shipped = ReadTextFile(folder / ".setup" / c.file);
        const fs::path beside = folder / (c.file + ".default");
        EXPECT_NE(shipped, c.before.value_or("")) << "the setup copy holds the shipped file";
        EXPECT_EQ(ReadTextFile(folder / c.file), c.kept ? *c.before : shipped);
        EXPECT_EQ(fs::exists(beside), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadTextFile(beside), shipped);
            EXPECT_NE(output.find("Kept your " + c.file + "; the shipped one is beside it as " + c.file +
                                  ".default\n"),
                      std::string::npos)
                << output;
        }
    }
    EXPECT_EQ(ReadTextFile(folder / "root" / "mine.html"), "my own page");
    EXPECT_EQ(ReadTextFile(folder / ".setup" / "WebServer.config.xml"),
              ReadTextFile(kDist / "WebServer.config.xml"));
    EXPECT_FALSE(fs::exists(folder / ".setup-kept"));
}
