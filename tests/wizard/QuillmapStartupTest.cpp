// Start-up, the three actions and writing the paths back, with recording
// stand-ins for the setup program and the uninstaller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "FrmMain.h"
#include "IniFile.h"
#include "Quillmap.h"
#include "WizardTestKit.h"

namespace {

const std::vector<std::string> kRepairSwitches{"/verysilent", "/sp-", "/norestart"};

class QuillmapStartup : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        WriteRecordingProgram(setup, "sleep 0.1");  // a repair must be waited for
        WriteRecordingProgram(uninstaller);
        WriteDataFile(folder.Path(), setup.string(), uninstaller.string());
    }

    std::string DataFile() const { return ReadTextFile(folder / "quillmap.dat"); }
    std::string DataValue(const char* key) const {
        return IniFile(folder / "quillmap.dat").ReadString("quillmap", key, "");
    }
    template <class T>
    T* Child(QWidget& window, const char* name) {
        T* child = window.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TempFolder folder;
    std::filesystem::path setup = folder / "setup";
    std::filesystem::path uninstaller = folder / "uninstall";
    RecordingPrompts prompts;
    CQuillmap wizard{folder.Path(), prompts};
};

}  // namespace

TEST_F(QuillmapStartup, RepairSwitchRunsSetupSilentlyWaitsAndReportsSuccess) {
    const std::string data = DataFile();
    EXPECT_FALSE(wizard.Start({"/REPAIR"}));

    EXPECT_EQ(RecordedArgs(setup), kRepairSwitches) << "the repair must be waited for";
    EXPECT_FALSE(RecordedArgs(uninstaller));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_FALSE(prompts.boxes[0].error);
    EXPECT_EQ(prompts.boxes[0].owner, nullptr);
    EXPECT_EQ(prompts.boxes[0].caption, "Success");
    EXPECT_EQ(prompts.boxes[0].text,
              "The repair was successful! You may have to restart your computer for changes to "
              "take effect.");
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, AddRemoveAndRemoveSwitchesOpenTheirProgramWithoutWaiting) {
    const struct {
        const char* argument;
        bool runsSetup;
    } cases[] = {
        {"/a", true}, {"-addremove", true}, {"/m", false}, {"-r", false}, {"/Remove", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto program = c.runsSetup ? setup : uninstaller;
        const auto gate = folder / "gate";
        // The stand-in finishes only once the gate opens (or after 3 s): a
        // wizard that waited for it would find its record already written.
        WriteRecordingProgram(program,
                              "i=0; while [ ! -e '" + gate.string() +
                                  "' ] && [ $i -lt 300 ]; do sleep 0.01; i=$((i+1)); done");
        CQuillmap run(folder.Path(), prompts);
        EXPECT_FALSE(run.Start({c.argument}));
        EXPECT_FALSE(RecordedArgs(program)) << "the wizard waited for the program";
        WriteTextFile(gate, "");
        ASSERT_TRUE(WaitForFile(program.string() + ".args"));
        EXPECT_EQ(RecordedArgs(program), std::vector<std::string>{});
        EXPECT_TRUE(prompts.boxes.empty());
        std::filesystem::remove(gate);
        std::filesystem::remove(program.string() + ".args");
    }
}

TEST_F(QuillmapStartup, RepairWithoutDashOrSlashShowsTheWindow) {
    EXPECT_TRUE(wizard.Start({"repair"}));
    EXPECT_FALSE(RecordedArgs(setup));
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(wizard.AppName(), "Lookhaven");
}

TEST_F(QuillmapStartup, AProgramThatCannotBeStartedIsSkippedSilently) {
    WriteTextFile(setup, "#!/no/such/interpreter\n");
    WriteTextFile(uninstaller, "#!/no/such/interpreter\n");
    const std::string data = DataFile();
    for (const char* argument : {"/p", "/a", "/m"}) {
        CQuillmap run(folder.Path(), prompts);
        EXPECT_FALSE(run.Start({argument})) << argument;
    }
    EXPECT_TRUE(prompts.boxes.empty());

    // From the window as well: no success box, and the window closes.
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    Child<QPushButton>(*window, "btnNext")->click();
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, MissingUninstallerAsksForItAndCancellingEndsWithoutWriting) {
    WriteTextFile(folder / "quillmap.ini",
                  "[Errors]\nErrorTitle=Oops\nquillmapEError=Where is it?\n"
                  "SelectExecutableFilter=Uninstallers|uninst*|All Files (*.*)|*.*\n"
                  "SelectExecutableCaption=Pick one\n");
    const auto gone = folder / "old" / "unins000";
    WriteDataFile(folder.Path(), setup.string(), gone.string());
    const std::string data = DataFile();
    CQuillmap run(folder.Path(), prompts);

    EXPECT_FALSE(run.Start({}));

    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_TRUE(prompts.boxes[0].error);
    EXPECT_EQ(prompts.boxes[0].owner, nullptr);
    EXPECT_EQ(prompts.boxes[0].text, "Where is it?");
    EXPECT_EQ(prompts.boxes[0].caption, "Oops");
    ASSERT_EQ(prompts.chooserRuns.size(), 1u);
    EXPECT_EQ(prompts.chooserRuns[0].title, "Pick one");
    EXPECT_EQ(prompts.chooserRuns[0].filter, "Uninstallers|uninst*|All Files (*.*)|*.*");
    EXPECT_EQ(prompts.chooserRuns[0].fileName, "unins000");
    EXPECT_EQ(prompts.chooserRuns[0].directory, QString::fromStdString(folder.Path().string()))
        << "the stored folder is gone, so the chooser opens in the wizard's own";
    EXPECT_EQ(DataFile(), data);
    EXPECT_FALSE(RecordedArgs(setup));
}

TEST_F(QuillmapStartup, MissingSetupAloneAsksNothingAndLeavesOnlyRemove) {
    WriteDataFile(folder.Path(), (folder / "nosetup").string(), uninstaller.string());
    ASSERT_TRUE(wizard.Start({}));
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_TRUE(prompts.chooserRuns.empty());

    auto window = wizard.CreateMainWindow();
    window->show();
    EXPECT_FALSE(Child<QRadioButton>(*window, "rboRepair")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(*window, "rboAddRemove")->isEnabled());
    auto* remove = Child<QRadioButton>(*window, "rboRemove");
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(remove->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(*window, "rboRepair")->isChecked());

    Child<QPushButton>(*window, "btnNext")->click();
    ASSERT_TRUE(WaitForFile(uninstaller.string() + ".args"));
    EXPECT_FALSE(RecordedArgs(setup));
}

TEST_F(QuillmapStartup, TestModeReadsNoDataFileAndKeepsEveryChoice) {
    WriteDataFile(folder.Path(), (folder / "nosetup").string(), (folder / "nouninst").string());
    const std::string data = DataFile();
    ASSERT_TRUE(wizard.Start({"-T"}));
    EXPECT_TRUE(wizard.TestMode());
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_TRUE(prompts.chooserRuns.empty());
    EXPECT_EQ(wizard.AppName(), "");

    auto window = wizard.CreateMainWindow();
    window->show();
    for (const char* name : {"rboRepair", "rboAddRemove", "rboRemove"}) {
        EXPECT_TRUE(Child<QRadioButton>(*window, name)->isEnabled()) << name;
    }
    Child<QPushButton>(*window, "btnCancel")->click();
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, CancelWritesBackTheExistingPathsIncludingANewlyChosenOne) {
    const auto chosen = folder / "chosen-uninstall";
    WriteRecordingProgram(chosen);
    const auto noSetup = folder / "nosetup";
    WriteDataFile(folder.Path(), noSetup.string(), (folder / "gone").string());
    prompts.chooserAnswer = QString::fromStdString(chosen.string());
    ASSERT_TRUE(wizard.Start({}));
    ASSERT_EQ(prompts.chooserRuns.size(), 1u);
    EXPECT_EQ(wizard.UninstallerPath(), chosen.string());

    // Changed behind the wizard's back: a write of the missing setup path
    // would put the old value back.
    IniFile data(folder / "quillmap.dat");
    data.WriteString("quillmap", "SourceEXE", "/changed");
    ASSERT_TRUE(data.Save());

    auto window = wizard.CreateMainWindow();
    window->show();
    Child<QPushButton>(*window, "btnCancel")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DataValue("quillmapE"), chosen.string());
    EXPECT_EQ(DataValue("SourceEXE"), "/changed") << "a missing program's path is not written";
    EXPECT_EQ(DataValue("AppName"), "Lookhaven");
    EXPECT_FALSE(RecordedArgs(chosen));
}

TEST_F(QuillmapStartup, EscapeClosesLikeCancel) {
    const auto chosen = folder / "chosen-uninstall";
    WriteRecordingProgram(chosen);
    WriteDataFile(folder.Path(), setup.string(), (folder / "gone").string());
    prompts.chooserAnswer = QString::fromStdString(chosen.string());
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Child<QRadioButton>(*window, "rboRepair"), &escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DataValue("quillmapE"), chosen.string());
    EXPECT_EQ(DataValue("SourceEXE"), setup.string());
}

TEST_F(QuillmapStartup, AfterAnActionThePathsAreNotWritten) {
    const auto chosen = folder / "chosen-uninstall";
    WriteRecordingProgram(chosen);
    WriteDataFile(folder.Path(), setup.string(), (folder / "gone").string());
    const std::string data = DataFile();
    prompts.chooserAnswer = QString::fromStdString(chosen.string());
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    Child<QRadioButton>(*window, "rboRemove")->click();
    Child<QPushButton>(*window, "btnNext")->click();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(WaitForFile(chosen.string() + ".args")) << "the chosen uninstaller runs";
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, NextRepairsFromTheRepairPageAndReportsOverTheWindow) {
    const std::string data = DataFile();
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    bool repairPageShown = false;
    prompts.whileBoxIsShown = [&] {
        repairPageShown = Child<QWidget>(*window, "pnlRepair")->isVisible() &&
                          !Child<QWidget>(*window, "pnlMain")->isVisible();
    };
    ASSERT_TRUE(Child<QRadioButton>(*window, "rboRepair")->isChecked());
    Child<QPushButton>(*window, "btnNext")->click();

    EXPECT_EQ(RecordedArgs(setup), kRepairSwitches);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].owner, window.get());
    EXPECT_EQ(prompts.boxes[0].caption, "Success");
    EXPECT_TRUE(repairPageShown);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(wizard.ActionDone());
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, NextWithAddRemoveOpensSetupWithoutArguments) {
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    Child<QRadioButton>(*window, "rboAddRemove")->click();
    Child<QPushButton>(*window, "btnNext")->click();
    ASSERT_TRUE(WaitForFile(setup.string() + ".args"));
    EXPECT_EQ(RecordedArgs(setup), std::vector<std::string>{});
    EXPECT_TRUE(prompts.boxes.empty());
}
