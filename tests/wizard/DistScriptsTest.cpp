// The setup and uninstall scripts that an install puts beside the wizard, run
// for real on an install folder laid out as the install lays it out: program
// files in the folder, a copy of them under .setup/ with the quillmap.dat
// template.
#include <gtest/gtest.h>
#include <sys/wait.h>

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
        for (const char* script : {"setup", "uninstall"}) {
            fs::copy_file(kDist / script, copy / script);
        }
        fs::copy_file(kDist / "quillmap.ini", copy / "quillmap.ini");
        fs::copy_file(kDist / "quillmap.dat.in", copy / "quillmap.dat.in");
        WriteTextFile(copy / "lookhaven", "#!/bin/sh\necho program\n");
        fs::permissions(copy / "lookhaven", fs::perms::owner_all);
        WriteTextFile(copy / "root" / "index.html", "<html>home</html>");
        WriteTextFile(copy / "root" / "images" / "logo.gif", "GIF89a");
        // The install folder holds the same files; setup writes quillmap.dat.
        for (const auto& entry : fs::recursive_directory_iterator(copy)) {
            const fs::path relative = fs::relative(entry.path(), copy);
            if (entry.is_directory()) {
                fs::create_directories(dir / relative);
            } else if (relative != "quillmap.dat.in") {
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
};

}  // namespace

TEST_F(DistScripts, SetupWritesTheWizardDataFileForItsFolder) {
    const IniFile data(dir / "quillmap.dat");
    EXPECT_EQ(data.ReadString("quillmap", "AppName", ""), "Lookhaven");
    EXPECT_EQ(data.ReadString("quillmap", "SourceEXE", ""), (dir / "setup").string());
    EXPECT_EQ(data.ReadString("quillmap", "quillmapE", ""), (dir / "uninstall").string());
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
    EXPECT_EQ(prompts.boxes[0].caption, "Success");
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
    EXPECT_EQ(IniFile(other / "quillmap.dat").ReadString("quillmap", "quillmapE", ""),
              (other / "uninstall").string());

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
