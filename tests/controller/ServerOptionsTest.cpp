/*
 * Exercises CServerOptions from loading through edits to saving, against a temporary configuration
 * and real folders on disk. The first fixture supplies a counting digest and loaded options; the
 * second adds a served folder with pages and a recorder for message boxes. A typical test loads,
 * reports edits through OnPasswordEdited or OnDirectoryEdited, applies them with ApplyEnter,
 * SaveSettings or MoveVirtualDirectory, then compares keys, fields and files. The edit calls
 * matter because they set the changed flags, which show whether a password or folder is still
 * pending.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FolderMove.h"
#include "MessageBox.h"
#include "ServerOptions.h"
#include "TempConfig.h"

namespace {

class ServerOptionsTest : public TempConfigTest {
protected:
    // A recognisable stand-in for the MD5 digest that counts its calls.
    PasswordDigestFn digest = [this](const std::string& password) {
        // Counted before the failure check, so a failed attempt counts too. The lambda holds this,
        // so a test can set failDigest after loading and the next call sees it.
        ++digestCalls;
        // An empty string is how a digest function reports failure; the callers must then leave
        // the stored password alone.
        return failDigest ? std::string() : "DIGEST(" + password + ")";
    };
    int digestCalls = 0;
    bool failDigest = false;

    // The addresses go in before LoadSettings, because the stored IP is accepted only if it is in
    // that list. The second argument is the base folder from which the default served folder,
    // /opt/lh/root, is formed.
    CServerOptions Loaded(std::vector<std::string> addresses = {"127.0.0.1", "192.168.1.5"}) {
        CServerOptions options;
        options.addresses = std::move(addresses);
        options.LoadSettings(config, "/opt/lh");
        return options;
    }
};

TEST_F(ServerOptionsTest, MissingFileGivesDefaultsAndCreatesNothing) {
    CServerOptions options = Loaded();
    EXPECT_EQ(options.SelectedAddressText(), "127.0.0.1");
    EXPECT_EQ(options.portText, "8080");
    EXPECT_EQ(options.virtualDirectory, "/opt/lh/root");
    EXPECT_EQ(options.directoryText, "/opt/lh/root");
    EXPECT_EQ(options.userText, "");
    EXPECT_EQ(options.passwordText, "");
    EXPECT_FALSE(options.wapEnabled);
    EXPECT_FALSE(options.IsPasswordChanged());
    EXPECT_FALSE(options.IsDirectoryChanged());
    // Loading only reads: the defaults live in memory until something is saved.
    EXPECT_FALSE(FileExists());
}

TEST_F(ServerOptionsTest, ConfiguredAddressIsSelectedOnlyWhenStillLocal) {
    config.SetString("SERVER", "IP", "192.168.1.5");
    EXPECT_EQ(Loaded().SelectedAddressText(), "192.168.1.5");
    config.SetString("SERVER", "IP", "10.9.9.9");
    // An address this machine no longer has falls back to the first in the list, and an empty list
    // gives empty text.
    EXPECT_EQ(Loaded().SelectedAddressText(), "127.0.0.1");
    EXPECT_EQ(Loaded({}).SelectedAddressText(), "");
}

TEST_F(ServerOptionsTest, AnythingButFalseTurnsWapOn) {
    struct Case {
        const char* stored;
        bool on;
    };
    // The match is exact and case-sensitive, so lower-case false, an empty value and 0 all turn it
    // on. A missing key is different: it leaves the option off, as the defaults test shows.
    for (const Case& c : {Case{"FALSE", false}, Case{"TRUE", true}, Case{"false", true},
                          Case{"", true}, Case{"0", true}}) {
        config.SetString("SERVER", "ENABLEWAP", c.stored);
        EXPECT_EQ(Loaded().wapEnabled, c.on) << '"' << c.stored << '"';
    }
}

TEST_F(ServerOptionsTest, SaveWritesEveryKeyAndKeepsTheStoredDigest) {
    config.SetString("SERVER", "PASS", "0123456789ABCDEF0123456789ABCDEF");
    CServerOptions options = Loaded();
    options.SelectAddress("192.168.1.5");
    options.portText = "80abc";  // written as typed
    options.OnDirectoryEdited("/srv/cam");
    options.userText = "ana";
    options.wapEnabled = true;
    EXPECT_TRUE(options.SaveSettings(config, digest));

    // The password was not edited, so the stored digest must be written back untouched. Hashing it
    // would lock out the login it stands for.
    EXPECT_EQ(digestCalls, 0);
    EXPECT_EQ(config.GetString("SERVER", "IP", "?"), "192.168.1.5");
    EXPECT_EQ(config.GetString("SERVER", "PORT", "?"), "80abc");
    EXPECT_EQ(config.GetString("SERVER", "VIRTDIR", "?"), "/srv/cam");
    EXPECT_EQ(config.GetString("SERVER", "ENABLEWAP", "?"), "TRUE");
    EXPECT_EQ(config.GetString("SERVER", "USER", "?"), "ana");
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "0123456789ABCDEF0123456789ABCDEF");
    // Saving writes the edited path to VIRTDIR but does not clear the changed flag.
    EXPECT_TRUE(options.IsDirectoryChanged());
}

TEST_F(ServerOptionsTest, ShortPasswordRefusedOnEnterButStoredAtClose) {
    CServerOptions options = Loaded();
    options.OnPasswordEdited("1234567");
    const CServerOptions::EnterResult enter = options.ApplyEnter(config, digest);
    EXPECT_TRUE(enter.portValid);
    EXPECT_TRUE(enter.passwordTooShort);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "none"), "none");
    // The refused password stays pending, which is why the later SaveSettings still hashes and
    // stores it. Only the Enter path applies the length rule.
    EXPECT_TRUE(options.IsPasswordChanged());

    EXPECT_EQ(options.StoredPasswordDigest(), "");  // the server keeps what was stored

    EXPECT_TRUE(options.SaveSettings(config, digest));
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(1234567)");
    EXPECT_EQ(options.StoredPasswordDigest(), "DIGEST(1234567)");
}

TEST_F(ServerOptionsTest, EnterStoresTheDigestAtOnceAndNeverHashesItAgain) {
    CServerOptions options = Loaded();
    options.OnPasswordEdited("contraseña");  // ten characters, eleven bytes
    EXPECT_FALSE(options.ApplyEnter(config, digest).passwordTooShort);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(contraseña)");
    // The digest replaces the typed text in the field and the flag is cleared. If the flag stayed
    // set, the save below would store a digest of the digest, and digestCalls would be 2.
    EXPECT_EQ(options.passwordText, "DIGEST(contraseña)");
    EXPECT_EQ(options.StoredPasswordDigest(), "DIGEST(contraseña)");
    EXPECT_FALSE(options.IsPasswordChanged());

    EXPECT_TRUE(options.SaveSettings(config, digest));
    EXPECT_EQ(digestCalls, 1);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(contraseña)");
}

TEST_F(ServerOptionsTest, EnterWithBadPortAppliesNothing) {
    CServerOptions options = Loaded();
    options.OnPasswordEdited("long enough");
    // The pending password is long enough to be accepted, so a digest count of 0 proves that the
    // port is checked before the password is touched.
    for (const char* port : {"0", "65536", "-1", "abc", ""}) {
        options.portText = port;
        EXPECT_FALSE(options.ApplyEnter(config, digest).portValid) << port;
    }
    EXPECT_EQ(digestCalls, 0);
    options.portText = "65535";
    EXPECT_TRUE(options.ApplyEnter(config, digest).portValid);
}

TEST_F(ServerOptionsTest, FailedDigestKeepsTheStoredPassword) {
    config.SetString("SERVER", "PASS", "OLD");
    CServerOptions options = Loaded();
    options.OnPasswordEdited("long enough");
    failDigest = true;
    options.ApplyEnter(config, digest);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "OLD");
    // The flag survives the failure, so SaveSettings tries the digest again, fails again and
    // reports false while OLD stays in place.
    EXPECT_TRUE(options.IsPasswordChanged());
    EXPECT_FALSE(options.SaveSettings(config, digest));
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "OLD");
}

TEST_F(ServerOptionsTest, EmptyPasswordFieldStoresNothing) {
    config.SetString("SERVER", "PASS", "OLD");
    CServerOptions options = Loaded();
    options.OnPasswordEdited("");
    // An emptied field means no new password, not a failure, so the save succeeds and OLD is kept.
    EXPECT_TRUE(options.SaveSettings(config, digest));
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "OLD");
}

TEST_F(ServerOptionsTest, StoreLoginWritesOnlyUserAndDigest) {
    EXPECT_FALSE(CServerOptions::StoreLogin(config, "ana", "short", digest));
    // The length is checked before anything is written, so a refused login does not even create
    // the file.
    EXPECT_FALSE(FileExists());

    EXPECT_TRUE(CServerOptions::StoreLogin(config, "ana", "s3cret-pass", digest));
    EXPECT_EQ(config.GetString("SERVER", "USER", "?"), "ana");
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(s3cret-pass)");
    EXPECT_EQ(config.GetString("SERVER", "IP", "none"), "none");
    EXPECT_EQ(FileText().find("s3cret-pass</PASS>"), std::string::npos);
}

TEST_F(ServerOptionsTest, OnlyTheFirstElevenAddressesCanBeChosen) {
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("10.0.0." + std::to_string(i));
    CServerOptions options = Loaded(twelve);
    // Indexes start at 0, so 10 is the eleventh address, 10.0.0.11. Index 11 exists in this list
    // of twelve but is still refused, and a refusal keeps the earlier choice.
    EXPECT_TRUE(options.ChooseAddress(10));
    EXPECT_EQ(options.SelectedAddressText(), "10.0.0.11");
    EXPECT_FALSE(options.ChooseAddress(11));
    EXPECT_FALSE(options.ChooseAddress(-1));
    EXPECT_EQ(options.SelectedAddressText(), "10.0.0.11");
    // A short list sets its own limit: with one address, index 1 is already out of range.
    EXPECT_FALSE(Loaded({"127.0.0.1"}).ChooseAddress(1));
}

// The served folder in the fixture's temporary folder, with a page and a sub-folder.
class RecordingBoxes : public IMessageBoxSink {
public:
    // Answers OK at once so that no test waits for a person, and keeps the text so that a test can
    // check what was reported.
    int Show(const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> texts;
};

class FolderMoveTest : public ServerOptionsTest {
protected:
    void SetUp() override {
        ServerOptionsTest::SetUp();
        // The sink is a plain pointer to a member of this fixture, so TearDown must clear it
        // before the fixture is destroyed.
        SetMessageBoxSink(&boxes);
        root = folder + "/root";
        std::filesystem::create_directories(root + "/wap");
        std::ofstream(root + "/index.html") << "<p>cam</p>";
        std::ofstream(root + "/wap/index.wml") << "<wml/>";
        // VIRTDIR must be stored before Loaded runs, since loading is what makes root the served
        // folder.
        config.SetString("SERVER", "VIRTDIR", root);
        options = Loaded();
    }
    // Looks at one page at the top and one in the sub-folder, so a copy that did not descend would
    // be noticed.
    bool HasPages(const std::string& at) const {
        return std::filesystem::exists(at + "/index.html") &&
               std::filesystem::exists(at + "/wap/index.wml");
    }

    void TearDown() override {
        SetMessageBoxSink(nullptr);
        ServerOptionsTest::TearDown();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        // A file that cannot be opened reads as an empty string, so comparing with the expected
        // text also proves that the file exists.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
    CServerOptions options;
    RecordingBoxes boxes;
};

TEST_F(FolderMoveTest, AFolderHoldingFilesOfTheSameNamesIsRefusedAndNothingChanges) {
    struct Case {
        const char* name;  // what the user's folder holds where a published name goes
        bool folder;
    };
    // The last case puts a plain file where the published wap folder would go, so a clash of kinds
    // is refused as well.
    for (const Case& c : {Case{"index.html", false}, Case{"wap/index.wml", false},
                          Case{"wap", false}}) {
        // Each refusal adds one box, so the count gives every case a fresh folder: mine-0, mine-1,
        // mine-2.
        const std::string target = folder + "/mine-" + std::to_string(boxes.texts.size());
        // For wap/index.wml this creates the wap folder too; for the other names it creates just
        // the target.
        std::filesystem::create_directories(std::filesystem::path(target + "/" + c.name).parent_path());
        std::ofstream(target + "/" + c.name) << "the user's own";
        options.OnDirectoryEdited(target);
        options.ApplyEnter(config, digest);
        EXPECT_EQ(Read(target + "/" + c.name), "the user's own") << c.name;
        EXPECT_TRUE(HasPages(root)) << c.name;
        EXPECT_EQ(options.virtualDirectory, root) << c.name;
        // After a refusal the edit field goes back to the folder that is still served.
        EXPECT_EQ(options.directoryText, root) << c.name;
        ASSERT_FALSE(boxes.texts.empty()) << c.name;
        EXPECT_NE(boxes.texts.back().find(c.name), std::string::npos) << boxes.texts.back();
    }
    EXPECT_EQ(boxes.texts.size(), 3u);
}

TEST_F(FolderMoveTest, AFolderWithOtherFilesTakesThePagesBesideThem) {
    const std::string target = folder + "/mine";
    std::filesystem::create_directories(target + "/wap");
    std::ofstream(target + "/notes.txt") << "keep";
    std::ofstream(target + "/wap/own.wml") << "keep";
    // Both sides have a wap folder. Folders of the same name are merged; only clashing files stop
    // the move.
    EXPECT_TRUE(options.MoveVirtualDirectory(target));
    EXPECT_TRUE(HasPages(target));
    EXPECT_EQ(Read(target + "/notes.txt"), "keep");
    EXPECT_EQ(Read(target + "/wap/own.wml"), "keep");
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(FolderMoveTest, TheCopyItselfNeverReplacesAFile) {
    // A file that appears in the new folder after the names were checked.
    std::filesystem::create_directories(folder + "/racing");
    std::ofstream(folder + "/racing/index.html") << "the user's own";
    FolderCopy copied;
    // Calling the copy directly skips the earlier check of names, so the copy itself has to refuse
    // an existing file and report failure.
    EXPECT_FALSE(CopyFolderContents(root, folder + "/racing", copied));
    EXPECT_EQ(Read(folder + "/racing/index.html"), "the user's own");
}

TEST_F(FolderMoveTest, OnlyWhatWasCopiedLeavesTheOldFolder) {
    FolderCopy copied;
    ASSERT_TRUE(CopyFolderContents(root, folder + "/copy", copied));
    // Counts index.html and wap/index.wml; the wap folder is not among the files.
    EXPECT_EQ(copied.files.size(), 2u);
    // Written while the copy ran: not in the new folder, so it must stay.
    std::ofstream(root + "/wap/late.wml") << "late";
    // Deletion works from the list made by the copy, not from what the folder holds now. Removing
    // the whole tree would lose late.wml.
    RemoveCopied(root, copied);
    EXPECT_EQ(Read(root + "/wap/late.wml"), "late");
    EXPECT_FALSE(std::filesystem::exists(root + "/index.html"));
    EXPECT_FALSE(std::filesystem::exists(root + "/wap/index.wml"));
    EXPECT_TRUE(HasPages(folder + "/copy"));
}

TEST_F(FolderMoveTest, MoveCopiesEverythingThenDeletesTheOldFolder) {
    // The parent folder new does not exist yet, so the move has to create the missing levels.
    const std::string target = folder + "/new/served";
    EXPECT_TRUE(options.MoveVirtualDirectory(target));
    EXPECT_TRUE(HasPages(target));
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(options.virtualDirectory, target);
}

TEST_F(FolderMoveTest, FailedCopyDeletesNothing) {
    std::ofstream(folder + "/blocker") << "a file where the folder should go";
    // A folder cannot be created beneath a plain file, so this fails before the old pages may be
    // deleted. An empty target is refused too.
    EXPECT_FALSE(options.MoveVirtualDirectory(folder + "/blocker/served"));
    EXPECT_FALSE(options.MoveVirtualDirectory(""));
    EXPECT_TRUE(HasPages(root));
    EXPECT_EQ(options.virtualDirectory, root);
}

TEST_F(FolderMoveTest, TheSameFolderMovesNothingAndAFolderInsideIsRefused) {
    // Paths are compared by the place they name, so a trailing slash or a dot step still means the
    // same folder. Treating it as a real move would end by deleting the only copy.
    EXPECT_TRUE(options.MoveVirtualDirectory(root + "/"));
    EXPECT_TRUE(options.MoveVirtualDirectory(folder + "/./root"));
    EXPECT_TRUE(HasPages(root));
    EXPECT_EQ(options.virtualDirectory, folder + "/./root");  // as the user wrote it
    // A target inside the served folder would be deleted along with it after the copy. The refusal
    // comes before inner is created.
    EXPECT_FALSE(options.MoveVirtualDirectory(root + "/wap/inner"));
    EXPECT_TRUE(HasPages(root));
    EXPECT_FALSE(std::filesystem::exists(root + "/wap/inner"));
    EXPECT_EQ(options.virtualDirectory, folder + "/./root");
}

TEST_F(FolderMoveTest, AMissingServedFolderCanStillBeMovedAway) {
    // With no old folder there is nothing to copy, yet the new one must still be created and
    // become the served folder.
    std::filesystem::remove_all(root);
    EXPECT_TRUE(options.MoveVirtualDirectory(folder + "/fresh"));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/fresh"));
    EXPECT_EQ(options.virtualDirectory, folder + "/fresh");
}

TEST_F(FolderMoveTest, CurrentFolderInsideTheOldOneMovesOut) {
    // The working folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(root + "/wap");
    EXPECT_TRUE(options.MoveVirtualDirectory(folder + "/moved"));
    EXPECT_FALSE(std::filesystem::exists(root));
    // The working folder was inside the tree being removed, so the move leaves the process in the
    // parent of the old root.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
    std::filesystem::current_path(before);
}

TEST_F(FolderMoveTest, PickerShowsTheServedFolderWhateverHappened) {
    options.OnDirectoryEdited("/typed/but/not/applied");
    // An empty choice moves nothing, but it does replace the unapplied typing with the served
    // folder.
    options.ApplyChosenFolder("");
    EXPECT_EQ(options.directoryText, root);
    options.ApplyChosenFolder(root);
    EXPECT_EQ(options.directoryText, root);
    EXPECT_TRUE(HasPages(root));
    options.ApplyChosenFolder(folder + "/picked");
    EXPECT_EQ(options.virtualDirectory, folder + "/picked");
    EXPECT_EQ(options.directoryText, folder + "/picked");
    EXPECT_TRUE(HasPages(folder + "/picked"));
}

TEST_F(FolderMoveTest, EnterMovesToAnEditedFolderOrShowsTheServedOneAgain) {
    std::ofstream(folder + "/blocker") << "";
    options.OnDirectoryEdited(folder + "/blocker/sub");
    options.OnPasswordEdited("short");  // refused, and the folder still moves
    EXPECT_TRUE(options.ApplyEnter(config, digest).passwordTooShort);
    // The move was tried despite the refused password and failed because blocker is a file, so the
    // field shows root again.
    EXPECT_EQ(options.directoryText, root);
    EXPECT_EQ(options.virtualDirectory, root);

    options.OnDirectoryEdited(folder + "/typed");
    // The bad port stops Enter before the move but keeps the edit, so correcting the port alone is
    // enough for the next Enter to move the folder.
    options.portText = "0";
    options.ApplyEnter(config, digest);
    EXPECT_TRUE(HasPages(root));
    options.portText = "8080";
    options.ApplyEnter(config, digest);
    EXPECT_TRUE(HasPages(folder + "/typed"));
    EXPECT_EQ(options.virtualDirectory, folder + "/typed");

    // The flag stays set: Enter again moves the folder onto itself, which is nothing.
    EXPECT_TRUE(options.IsDirectoryChanged());
    options.ApplyEnter(config, digest);
    EXPECT_TRUE(HasPages(folder + "/typed"));
}

}  // namespace
