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

// Compared as a whole, so the order of the switches counts as well as their presence.
const std::vector<std::string> kRepairSwitches{"/verysilent", "/sp-", "/norestart"};

// Drives the wizard against two scripts that record their arguments, so a test can tell from the
// disk which program ran and how. RecordedArgs gives nothing for a program that left no record,
// and RecordingPrompts collects boxes and questions and plays back the queued answers.
class QuillmapStartup : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        WriteRecordingProgram(setup, "sleep 0.1");  // a repair must be waited for
        WriteRecordingProgram(uninstaller);
        WriteDataFile(folder.Path(), setup.string(), uninstaller.string());
    }

    std::string DataFile() const { return ReadTextFile(folder / "quillmap.dat"); }
    // Reads the file anew on each call, so it shows what the wizard has saved by then; a missing
    // key gives an empty string.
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
    // Built from folder, which therefore has to be declared before the two paths.
    std::filesystem::path setup = folder / "setup";
    std::filesystem::path uninstaller = folder / "uninstall";
    RecordingPrompts prompts;
    // Members are built before SetUp runs, so the wizard exists before quillmap.dat does. The
    // tests rely on Start, not the constructor, reading that file, and may rewrite it up to that
    // call.
    CQuillmap wizard{folder.Path(), prompts};
};

}  // namespace

TEST_F(QuillmapStartup, RepairSwitchRunsSetupSilentlyWaitsAndReportsSuccess) {
    const std::string data = DataFile();
    // False from Start means that no window is wanted. The capitals show that case does not matter
    // in a switch.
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

// A setup program that fails is no success: the box says so, with the status.
TEST_F(QuillmapStartup, ARepairWhoseProgramFailsIsReportedWithItsStatus) {
    // A script that kills itself has no exit status, so the second case covers the branch that
    // names a signal.
    const struct {
        const char* body;
        const char* status;
    } cases[] = {{"exit 3", "exit status 3"}, {"kill -9 $$", "signal 9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        WriteRecordingProgram(setup, c.body);
        // The prompts are shared by the cases, so old boxes would upset the count.
        prompts.boxes.clear();
        CQuillmap run(folder.Path(), prompts);
        EXPECT_FALSE(run.Start({"/repair"}));
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_TRUE(prompts.boxes[0].error);
        EXPECT_EQ(prompts.boxes[0].caption, "Error");
        EXPECT_TRUE(prompts.boxes[0].text.startsWith("The repair was not successful."))
            << prompts.boxes[0].text.toStdString();
        EXPECT_TRUE(prompts.boxes[0].text.contains(c.status))
            << prompts.boxes[0].text.toStdString();
    }
}

// Add/remove and remove change the install folder: they ask first, naming
// it, and a No starts nothing.
TEST_F(QuillmapStartup, AddRemoveAndRemoveAskNamingTheFolderAndNoStartsNothing) {
    // The first two mean add/remove and the other three remove, with a slash or a dash and in
    // mixed case. No answer is queued, and the test counts on that being a No.
    for (const char* argument : {"/a", "-addremove", "/m", "-r", "/Remove"}) {
        SCOPED_TRACE(argument);
        prompts.questions.clear();
        CQuillmap run(folder.Path(), prompts);
        EXPECT_FALSE(run.Start({argument}));
        // One question, even for remove: after a No the question about the settings is not
        // reached.
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].owner, nullptr);
        EXPECT_EQ(prompts.questions[0].caption, "InnoSetup Wizard...");
        EXPECT_TRUE(prompts.questions[0].text.contains("Lookhaven"));
        EXPECT_TRUE(prompts.questions[0].text.endsWith(
            "\n\n" + QString::fromStdString(folder.Path().string())))
            << prompts.questions[0].text.toStdString();
        EXPECT_FALSE(run.ActionDone());
    }
    EXPECT_FALSE(RecordedArgs(setup));
    EXPECT_FALSE(RecordedArgs(uninstaller));
    EXPECT_TRUE(prompts.boxes.empty());
}

// After a Yes the program runs without asking again, the wizard waits for it
// and says what was done; the settings and log go only when the user says so.
TEST_F(QuillmapStartup, AddRemoveAndRemoveAfterAYesRunWaitAndSayWhatWasDone) {
    const std::string where = "\n\n" + folder.Path().string();
    // The first answer is the go-ahead. Removal asks a second question, about the settings and
    // log: {true, true} adds "/removesettings" to the arguments, {true, false} leaves
    // "/verysilent" alone. Add/remove takes a single answer.
    const struct {
        const char* argument;
        std::deque<bool> answers;
        const char* programBody;
        bool runsSetup;
        std::vector<std::string> args;
        bool error;
        std::string text;
    } cases[] = {
        {"/a", {true}, "", true, {"/silent"}, false,
         "The program files of Lookhaven are in place in this folder." + where},
        {"/m", {true, false}, "", false, {"/verysilent"}, false,
         "Lookhaven was removed from this folder. Your settings, the activity log and the files "
         "you changed were kept." + where},
        {"/remove", {true, true}, "", false, {"/verysilent", "/removesettings"}, false,
         "Lookhaven was removed from this folder. Your settings, the activity log and the files "
         "you changed were removed." + where},
        {"/r", {true, false}, "exit 1", false, {}, true,
         "Lookhaven could not be removed completely." + where +
             "\n\nThe program ended with exit status 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto program = c.runsSetup ? setup : uninstaller;
        // The stand-in takes a while: a wizard that did not wait would find no record.
        WriteRecordingProgram(program, "sleep 0.1\n" + std::string(c.programBody));
        // Three of the cases use the same uninstaller, so a record left by one could pass for the
        // run of the next.
        std::filesystem::remove(program.string() + ".args");
        prompts.boxes.clear();
        prompts.questions.clear();
        prompts.answers = c.answers;
        CQuillmap run(folder.Path(), prompts);
        EXPECT_FALSE(run.Start({c.argument}));
        // Equal counts show that the queued answers were used up and nothing further was asked.
        EXPECT_EQ(prompts.questions.size(), c.answers.size());
        // The failing script exits before it records, so there are no arguments to compare.
        if (!c.error) {
            EXPECT_EQ(RecordedArgs(program), c.args);
        }
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].error, c.error);
        EXPECT_EQ(prompts.boxes[0].caption, c.error ? "Error" : "Success");
        EXPECT_EQ(prompts.boxes[0].text.toStdString(), c.text);
        // A failed program counts as an action too, since it did run.
        EXPECT_TRUE(run.ActionDone());
    }
}

// Paths in quillmap.dat count from the wizard's folder, so a copied install
// acts on itself.
TEST_F(QuillmapStartup, RelativeProgramPathsCountFromTheWizardsFolder) {
    // The bare names are resolved against the folder given to the wizard and not the current
    // directory, so "setup" becomes the full path of the script in the temporary folder.
    WriteDataFile(folder.Path(), "setup", "uninstall");
    EXPECT_FALSE(wizard.Start({"/repair"}));
    EXPECT_EQ(wizard.SetupPath(), setup.string());
    EXPECT_EQ(wizard.UninstallerPath(), uninstaller.string());
    EXPECT_EQ(RecordedArgs(setup), kRepairSwitches);
}

TEST_F(QuillmapStartup, RepairWithoutDashOrSlashShowsTheWindow) {
    // Without the leading sign the word is not taken as a switch, and start-up goes on to the
    // window with the data file read.
    EXPECT_TRUE(wizard.Start({"repair"}));
    EXPECT_FALSE(RecordedArgs(setup));
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(wizard.AppName(), "Lookhaven");
}

TEST_F(QuillmapStartup, AProgramThatCannotBeStartedIsSkippedSilently) {
    // Both files still exist, so the check for missing programs passes and the failure comes at
    // the start itself.
    WriteTextFile(setup, "#!/no/such/interpreter\n");
    WriteTextFile(uninstaller, "#!/no/such/interpreter\n");
    const std::string data = DataFile();
    // One answer goes to "/a" and two to "/m"; "/p" asks nothing.
    prompts.answers = {true, true, false};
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
    // Covers the window too: closing after a failed start does not write the paths back.
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, MissingUninstallerAsksForItAndCancellingEndsWithoutWriting) {
    WriteTextFile(folder / "quillmap.ini",
                  "[Errors]\nErrorTitle=Oops\nquillmapEError=Where is it?\n"
                  "SelectExecutableFilter=Uninstallers|uninst*|All Files (*.*)|*.*\n"
                  "SelectExecutableCaption=Pick one\n");
    // The folder "old" is not created, so the chooser cannot open where the stored path points,
    // though it still offers the file name from it.
    const auto gone = folder / "old" / "unins000";
    WriteDataFile(folder.Path(), setup.string(), gone.string());
    const std::string data = DataFile();
    CQuillmap run(folder.Path(), prompts);

    // No chooser answer is set, which stands for cancelling: after the error box and the chooser,
    // start-up ends without a window.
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
    // Unlike a missing uninstaller, a missing setup program is not asked about; it just disables
    // the two choices that need it.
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
    // The selection moves to the choice that is left, so Next works below without a click on it.
    EXPECT_TRUE(remove->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(*window, "rboRepair")->isChecked());

    prompts.answers = {true, false};
    Child<QPushButton>(*window, "btnNext")->click();
    EXPECT_TRUE(RecordedArgs(uninstaller));
    EXPECT_FALSE(RecordedArgs(setup));
}

TEST_F(QuillmapStartup, TestModeReadsNoDataFileAndKeepsEveryChoice) {
    // Both paths lead nowhere, so reading this file would bring up the error box and the chooser.
    // Their absence and the empty name show that it was not read.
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
    // Outside test mode Cancel can write paths back; here the file must stay as it was.
    Child<QPushButton>(*window, "btnCancel")->click();
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, CancelWritesBackTheExistingPathsIncludingANewlyChosenOne) {
    const auto chosen = folder / "chosen-uninstall";
    WriteRecordingProgram(chosen);
    const auto noSetup = folder / "nosetup";
    // Neither path exists, but just the uninstaller is asked for; the setup path stays missing and
    // must be left out when the paths are written.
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
    EXPECT_EQ(DataValue("quillmapE"), "chosen-uninstall") << "written relative to the folder";
    EXPECT_EQ(DataValue("SourceEXE"), "/changed") << "a missing program's path is not written";
    // Saving changes single keys and keeps this one.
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
    // The key goes to a radio button, which does not use Escape, so it has to travel up to the
    // window to close it.
    QApplication::sendEvent(Child<QRadioButton>(*window, "rboRepair"), &escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(DataValue("quillmapE"), "chosen-uninstall");
    // The setup program exists, so its path is written as well; the full path becomes "setup",
    // counted from the folder.
    EXPECT_EQ(DataValue("SourceEXE"), "setup");
}

TEST_F(QuillmapStartup, AfterAnActionThePathsAreNotWritten) {
    const auto chosen = folder / "chosen-uninstall";
    WriteRecordingProgram(chosen);
    WriteDataFile(folder.Path(), setup.string(), (folder / "gone").string());
    // Taken while the file still names the missing uninstaller, so the last check shows that the
    // choice was not saved.
    const std::string data = DataFile();
    prompts.chooserAnswer = QString::fromStdString(chosen.string());
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    Child<QRadioButton>(*window, "rboRemove")->click();
    prompts.answers = {true, false};
    Child<QPushButton>(*window, "btnNext")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(RecordedArgs(chosen)) << "the chosen uninstaller runs";
    EXPECT_EQ(DataFile(), data);
}

TEST_F(QuillmapStartup, NextRepairsFromTheRepairPageAndReportsOverTheWindow) {
    const std::string data = DataFile();
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    bool repairPageShown = false;
    // The pages have to be looked at while the box is up, since after the click the window is
    // closed and its children report themselves hidden. The hook refers to locals of this test and
    // runs during the click.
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

// The questions belong to the window; a No leaves it open for another
// choice, a Yes runs the setup program and reports over the window.
TEST_F(QuillmapStartup, NextWithAddRemoveAsksOverTheWindowAndNoKeepsItOpen) {
    ASSERT_TRUE(wizard.Start({}));
    auto window = wizard.CreateMainWindow();
    window->show();
    Child<QRadioButton>(*window, "rboAddRemove")->click();
    // No answer is queued for the first click, so it counts as a No and the window stays.
    Child<QPushButton>(*window, "btnNext")->click();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].owner, window.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(RecordedArgs(setup));

    prompts.answers = {true};
    Child<QPushButton>(*window, "btnNext")->click();
    EXPECT_EQ(RecordedArgs(setup), std::vector<std::string>{"/silent"});
    // The one box belongs to the second click; the No brought up none.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].owner, window.get());
    EXPECT_EQ(prompts.boxes[0].caption, "Success");
    EXPECT_FALSE(window->isVisible());
}
