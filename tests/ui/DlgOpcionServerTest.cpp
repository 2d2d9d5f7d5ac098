// The server options panel driven through its controls, over a real controller.
#include "DlgOpcionServer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "PanelFixture.h"

namespace {

// Each test puts its settings into g_ConfigXML before calling Open, because the panel reads them
// there. After that it works the controls and looks at three places: the panel's own fields, the
// keys saved in g_ConfigXML, and `starts`, where `created` grows by one with a server restart and
// `inits` holds a line of text for each start.
class ServerPanelTest : public PanelTest {
protected:
    // The panel as the main window makes it: created hidden, settings loaded,
    // then the controller's start-up (server and capture).
    CDlgOpcionServer& Open(bool initialise = true) {
        // With `initialise` false the controller's start-up is left out, so a test sees what
        // loading alone puts on the panel.
        MakeController();
        panel = std::make_unique<CDlgOpcionServer>(*controller);
        // The prompts go in before any control is used: menus and the folder picker then take
        // their answers from menuCommand and folderAnswer instead of waiting for a user.
        panel->SetPrompts(RecordingPrompts());
        EXPECT_TRUE(panel->Create());
        panel->LoadSettings();
        panel->show();
        if (initialise) {
            EXPECT_TRUE(controller->Initialize());
        }
        return *panel;
    }
    void TearDown() override {
        // The panel was made over *controller, so it goes before the base class takes its own
        // things down.
        panel.reset();
        PanelTest::TearDown();
    }

    QLineEdit* Edit(int id) { return panel->ControlAs<QLineEdit>(id); }
    QAbstractButton* Button(int id) { return panel->ControlAs<QAbstractButton>(id); }
    std::string Text(int id) {
        // A control that is no line edit gives null here and is read as a button. An id that is
        // neither would dereference null, so pass only ids of these two kinds.
        if (QLineEdit* edit = Edit(id)) return edit->text().toStdString();
        return Button(id)->text().toStdString();
    }
    // What a user does: select the field's text and type over it.
    void Type(int id, const QString& text) {
        // Real key events make the field count as edited by the user and obey its length limit,
        // which setText would not do. The selection makes the first key replace the old text.
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // keyClicks sends nothing for an empty string and the old text would stay, so Backspace
        // deletes the selection instead.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, text);
        }
    }
    void PressEnter(int inField) { QTest::keyClick(Edit(inField), Qt::Key_Return); }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    // The default "(none)" tells a key that was never written from one written empty.
    std::string Stored(const char* key) { return g_ConfigXML.GetString("SERVER", key, "(none)"); }

    std::unique_ptr<CDlgOpcionServer> panel;
};

// MD5 of "1234567" and of "long enough", upper case.
constexpr const char* kDigestOf7 = "FCEA920F7412B5DA7BE0CF42B8C93759";
// It has the 32 characters of a real digest, so it can be compared with the end of a start line.
// Hashing it again would give another text, which is how the tests notice a second hashing.
constexpr const char* kStoredDigest = "0123456789ABCDEF0123456789ABCDEF";

TEST_F(ServerPanelTest, LoadingShowsTheSettingsWithTheDigestMasked) {
    g_ConfigXML.SetString("SERVER", "IP", "192.168.7.7");
    g_ConfigXML.SetString("SERVER", "USER", "ana");
    g_ConfigXML.SetString("SERVER", "PASS", kStoredDigest);
    g_ConfigXML.SetString("SERVER", "ENABLEWAP", "TRUE");
    Open(false);
    EXPECT_EQ(Text(CDlgOpcionServer::kAddressButton), "192.168.7.7");
    EXPECT_EQ(Text(CDlgOpcionServer::kPortEdit), "8080");
    EXPECT_EQ(Text(CDlgOpcionServer::kDirectoryEdit), folder + "/root");
    EXPECT_EQ(Text(CDlgOpcionServer::kUserEdit), "ana");
    EXPECT_EQ(Text(CDlgOpcionServer::kPasswordEdit), kStoredDigest);
    EXPECT_EQ(Edit(CDlgOpcionServer::kPasswordEdit)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Text(CDlgOpcionServer::kWapButton), "S158");
    // 206 is the picture for a server that is not running, and nothing has started one here; a
    // running server shows 207.
    EXPECT_EQ(panel->StatusIconBitmap(), 206);
    // Both a user and a password are stored, so the notice is hidden. The panel itself is already
    // shown, without which isVisible would be false for any child.
    EXPECT_FALSE(panel->findChild<QLabel*>("loginNeeded")->isVisible());

    struct Limit {
        int id;
        int characters;
        const char* tip;
    };
    // Five characters are enough for 65535, the highest port, but also let 65536 through, so the
    // length limit does not replace the range check made on Enter.
    for (const Limit& l : {Limit{CDlgOpcionServer::kPortEdit, 5, "S152"},
                           Limit{CDlgOpcionServer::kUserEdit, 128, "S156"},
                           Limit{CDlgOpcionServer::kPasswordEdit, 128, "S157"}}) {
        EXPECT_EQ(Edit(l.id)->maxLength(), l.characters) << l.id;
        EXPECT_EQ(Edit(l.id)->toolTip().toStdString(), l.tip) << l.id;
    }
    EXPECT_EQ(Button(CDlgOpcionServer::kAddressButton)->toolTip(), "S153");
    EXPECT_EQ(Edit(CDlgOpcionServer::kDirectoryEdit)->toolTip(), "S154");
    EXPECT_EQ(Button(CDlgOpcionServer::kWapButton)->toolTip(), "S155");
}

TEST_F(ServerPanelTest, AnAddressNoLongerLocalLeavesTheFirstSelected) {
    g_ConfigXML.SetString("SERVER", "IP", "10.20.30.40");
    Open();
    EXPECT_EQ(Text(CDlgOpcionServer::kAddressButton), "127.0.0.1");
    ASSERT_EQ(starts.inits.size(), 1u);
    // rfind with position 0 tests for a prefix. The space after the port is part of it, so that
    // 8080 does not match a longer number.
    EXPECT_EQ(starts.inits[0].rfind("127.0.0.1:8080 ", 0), 0u);
}

TEST_F(ServerPanelTest, EnterChecksThePortBeforeApplyingAnything) {
    Open();
    struct Case {
        const char* typed;
        bool accepted;
        int port;
    };
    // The number is read from the leading digits, so "80abc" means 80. 0 and 65536 lie just
    // outside the accepted range of 1 to 65535, and "abc" has no digits to read.
    for (const Case& c : {Case{"80abc", true, 80}, Case{"0", false, 0}, Case{"65536", false, 0},
                          Case{"-1", false, 0}, Case{"abc", false, 0}, Case{"65535", true, 65535}}) {
        SCOPED_TRACE(c.typed);
        // The cases share one panel and one running server, so the boxes are emptied and the count
        // of servers is taken afresh for each.
        host.boxes.clear();
        const int before = starts.created;
        Type(CDlgOpcionServer::kPortEdit, c.typed);
        PressEnter(CDlgOpcionServer::kPortEdit);
        if (c.accepted) {
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_EQ(starts.created, before + 1);  // the server runs, so it restarts
            EXPECT_EQ(starts.inits.back().rfind("127.0.0.1:" + std::to_string(c.port) + " ", 0), 0u);
        } else {
            EXPECT_EQ(host.boxes, (std::vector<std::string>{"S131|S161"}));
            EXPECT_EQ(starts.created, before);
        }
    }
    // The last case left 65535 in the field, and saving takes the port from there.
    panel->SaveSettings();
    EXPECT_EQ(Stored("PORT"), "65535");
}

TEST_F(ServerPanelTest, ASevenCharacterPasswordIsRefusedOnEnterButStoredAtClose) {
    g_ConfigXML.SetString("SERVER", "PASS", kStoredDigest);
    Open();
    Type(CDlgOpcionServer::kPasswordEdit, "1234567");
    PressEnter(CDlgOpcionServer::kPasswordEdit);
    EXPECT_EQ(host.boxes, (std::vector<std::string>{"S131|S160"}));
    EXPECT_EQ(Stored("PASS"), kStoredDigest);
    // While the WAP pages are off a start line ends with the digest. Its last 32 characters are
    // still the stored one, so the refused password reached no server.
    EXPECT_EQ(starts.inits.back().substr(starts.inits.back().size() - 32), kStoredDigest);

    controller->OnClose();  // the main window's close saves the panel's options
    EXPECT_EQ(Stored("PASS"), kDigestOf7);
}

TEST_F(ServerPanelTest, ANoticeSaysImagesAreRefusedWhileNoLoginIsSet) {
    Open();
    // The label is looked up by its object name, which the panel has to keep for this test to find
    // it.
    auto* notice = panel->findChild<QLabel*>("loginNeeded");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(),
              "No login is set: image requests are refused until a user and a password are "
              "entered here.");

    Type(CDlgOpcionServer::kUserEdit, "ana");
    PressEnter(CDlgOpcionServer::kUserEdit);
    EXPECT_TRUE(notice->isVisible());  // a user without a password is no login
    Type(CDlgOpcionServer::kPasswordEdit, "long enough");
    PressEnter(CDlgOpcionServer::kPasswordEdit);
    EXPECT_FALSE(notice->isVisible());
    // The password's digest is still stored, but a password without a user is no login either, so
    // the notice comes back.
    Type(CDlgOpcionServer::kUserEdit, "");
    PressEnter(CDlgOpcionServer::kUserEdit);
    EXPECT_TRUE(notice->isVisible());
}

TEST_F(ServerPanelTest, APasswordIsStoredAsItsDigestAtOnceAndNeverHashedAgain) {
    g_ConfigXML.SetString("SERVER", "PASS", kStoredDigest);
    Open();
    PressEnter(CDlgOpcionServer::kPortEdit);  // the stored digest was not edited
    // Neither Enter in another field nor a save may take the 32 characters shown in the password
    // field for a newly typed password.
    EXPECT_TRUE(panel->SaveSettings());
    EXPECT_EQ(Stored("PASS"), kStoredDigest);

    std::string typed;
    ASSERT_TRUE(Md5HexDigest("long enough", typed));
    Type(CDlgOpcionServer::kPasswordEdit, "long enough");
    PressEnter(CDlgOpcionServer::kPasswordEdit);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(Stored("PASS"), typed);
    // The field now holds the digest in place of the typed text. The save below therefore reads a
    // digest, and must store it as it is.
    EXPECT_EQ(Text(CDlgOpcionServer::kPasswordEdit), typed);
    EXPECT_NE(starts.inits.back().find(typed), std::string::npos);  // the restart uses it
    EXPECT_TRUE(panel->SaveSettings());
    EXPECT_EQ(Stored("PASS"), typed);
}

TEST_F(ServerPanelTest, OnlyTheFirstElevenAddressesCanBeChosen) {
    addresses.clear();
    // The list is filled before Open, since the panel selects its first address when no stored one
    // matches.
    for (int i = 1; i <= 12; ++i) addresses.push_back("10.0.0." + std::to_string(i));
    Open();
    const int before = starts.created;
    // Address commands count from 48000, so 48011 is the twelfth entry. The menu lists it, but
    // choosing it changes neither the address nor the server.
    menuCommand = 48011;
    Click(CDlgOpcionServer::kAddressButton);
    ASSERT_EQ(menuEntries.size(), 12u);
    // The star marks the entry in use when the menu opened.
    EXPECT_EQ(menuEntries[0], "10.0.0.1 *");
    EXPECT_EQ(menuEntries[11], "10.0.0.12");
    EXPECT_EQ(Text(CDlgOpcionServer::kAddressButton), "10.0.0.1");
    EXPECT_EQ(starts.created, before);

    // 48010 is the eleventh entry, index 10, and the last one that is obeyed.
    menuCommand = 48010;
    Click(CDlgOpcionServer::kAddressButton);
    EXPECT_EQ(Text(CDlgOpcionServer::kAddressButton), "10.0.0.11");
    EXPECT_EQ(starts.created, before + 1);
    EXPECT_EQ(starts.inits.back().rfind("10.0.0.11:8080 ", 0), 0u);
    EXPECT_EQ(controller->GetCaptureState(), CLookhavenController::kCaptureRunning);
    panel->SaveSettings();
    EXPECT_EQ(Stored("IP"), "10.0.0.11");
}

TEST_F(ServerPanelTest, WapMenuSwitchesThePagesAndRestarts) {
    Open();
    menuCommand = CDlgOpcionServer::kWapOnCommand;
    Click(CDlgOpcionServer::kWapButton);
    // The entries are recorded before the choice takes effect, so the star is still on the off
    // entry.
    EXPECT_EQ(menuEntries, (std::vector<std::string>{"S158", "S159 *"}));
    EXPECT_EQ(Text(CDlgOpcionServer::kWapButton), "S158");
    // With the pages on, the start line ends in " wap" after the digest.
    EXPECT_EQ(starts.inits.back().substr(starts.inits.back().size() - 4), " wap");

    menuCommand = CDlgOpcionServer::kLastWapCommand;
    // Sends the off command straight to the panel, without opening the menu.
    panel->OnCommand(CDlgOpcionServer::kLastWapCommand);
    EXPECT_EQ(Text(CDlgOpcionServer::kWapButton), "S159");
    panel->SaveSettings();
    EXPECT_EQ(Stored("ENABLEWAP"), "FALSE");
}

TEST_F(ServerPanelTest, FolderPickerMovesTheFolderAndAlwaysRestarts) {
    const std::string root = folder + "/root";
    std::filesystem::create_directories(root);
    // A file in the served folder shows later whether the contents went along with the move.
    std::ofstream(root + "/index.html") << "cam";
    Open();

    int before = starts.created;
    folderAnswer = std::nullopt;  // cancelled: nothing happens
    Click(CDlgOpcionServer::kBrowseButton);
    // The picker is opened at the folder being served.
    EXPECT_EQ(folderPrompt, "S170|" + root);
    EXPECT_EQ(starts.created, before);

    folderAnswer = QString::fromStdString(root);  // confirmed unchanged: still restarts
    Click(CDlgOpcionServer::kBrowseButton);
    EXPECT_EQ(starts.created, before + 1);
    EXPECT_EQ(controller->GetCaptureState(), CLookhavenController::kCaptureRunning);
    EXPECT_TRUE(std::filesystem::exists(root + "/index.html"));

    const std::string moved = folder + "/served";
    folderAnswer = QString::fromStdString(moved);
    Click(CDlgOpcionServer::kBrowseButton);
    EXPECT_EQ(Text(CDlgOpcionServer::kDirectoryEdit), moved);
    EXPECT_TRUE(std::filesystem::exists(moved + "/index.html"));
    // The old folder is gone, so the contents were moved and not copied.
    EXPECT_FALSE(std::filesystem::exists(root));
    // The spaces on both sides make the whole path match, not just the start of a longer one.
    EXPECT_NE(starts.inits.back().find(" " + moved + " "), std::string::npos);
}

TEST_F(ServerPanelTest, ATypedFolderThatCannotBeMadeShowsTheServedOneAgain) {
    // "blocker" is a plain file, so no folder can be made beneath it, whatever rights the test
    // runs with.
    std::ofstream(folder + "/blocker") << "";
    Open();
    Type(CDlgOpcionServer::kDirectoryEdit, QString::fromStdString(folder + "/blocker/x"));
    PressEnter(CDlgOpcionServer::kDirectoryEdit);
    EXPECT_EQ(Text(CDlgOpcionServer::kDirectoryEdit), folder + "/root");
}

TEST_F(ServerPanelTest, EnterWhileTheServerIsStoppedRestartsNothing) {
    Open();
    controller->OnStop();
    const int before = starts.created;
    Type(CDlgOpcionServer::kUserEdit, "bea");
    PressEnter(CDlgOpcionServer::kUserEdit);
    // With a running server the same Enter would have added one to the count.
    EXPECT_EQ(starts.created, before);
}

TEST_F(ServerPanelTest, SaveWritesEveryKeyOfTheSection) {
    Open();
    Type(CDlgOpcionServer::kUserEdit, "ana");
    // There is no Enter after these entries, so the checks made on Enter do not run and saving
    // takes the fields as they stand.
    Type(CDlgOpcionServer::kPortEdit, "9090x");  // written as typed
    Type(CDlgOpcionServer::kPasswordEdit, "short");
    EXPECT_TRUE(panel->SaveSettings());
    EXPECT_EQ(Stored("IP"), "127.0.0.1");
    EXPECT_EQ(Stored("PORT"), "9090x");
    EXPECT_EQ(Stored("VIRTDIR"), folder + "/root");
    EXPECT_EQ(Stored("ENABLEWAP"), "FALSE");
    EXPECT_EQ(Stored("USER"), "ana");
    // The short password is hashed too: its plain text is not what gets stored.
    std::string digest;
    Md5HexDigest("short", digest);
    EXPECT_EQ(Stored("PASS"), digest);
}

TEST_F(ServerPanelTest, StatusPictureFollowsTheServerState) {
    Open(false);
    // With an empty name findChild returns the first QLabel directly under the panel. Another
    // label placed there ahead of the status picture would be taken in its stead.
    const QLabel* status = panel->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(status, nullptr);
    panel->SetStatusIcon(CLookhavenController::kServerRunning);
    EXPECT_EQ(panel->StatusIconBitmap(), 207);
    // The number alone does not show that a picture was loaded; the pixmap does.
    EXPECT_FALSE(status->pixmap().isNull());
    // The states other than running share one picture.
    for (int state : {0, 1, 3}) {
        panel->SetStatusIcon(state);
        EXPECT_EQ(panel->StatusIconBitmap(), 206) << state;
    }
}

}  // namespace
