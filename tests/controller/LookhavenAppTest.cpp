/*
 * Runs the application object from start to end in a temporary folder: the lock for a single
 * instance, the loading of the resource library, the log and configuration files, and the exit
 * code. The caller's main function is passed to Run, so a test sees from a flag whether it was
 * reached. Message boxes go to a recorder, and the lock name is derived from the folder, which
 * lets a test hold the lock as if another instance were running.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CXmlConfig.h"
#include "LogXML.h"
#include "LookhavenApp.h"
#include "MessageBox.h"
#include "SingleInstance.h"

namespace {

// Answers each box with OK at once, so a test does not wait for a user, and keeps caption and text
// together for comparison.
class RecordingBoxes : public IMessageBoxSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned) override {
        shown.push_back(caption + ": " + text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LookhavenAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/lh-app-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Points the process's runtime directory at this test's folder before a lock is taken.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        exe = folder + "/Lookhaven.exe";
        SetMessageBoxSink(&boxes);
    }
    void TearDown() override {
        // The sink is a member of this fixture and must be detached before it goes away. The log
        // is closed before its folder is removed.
        SetMessageBoxSink(nullptr);
        g_LogXML.Close();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::string exe;
    RecordingBoxes boxes;
};

// The main's own return value, 7, must come back as the exit code. The file names show that ".exe"
// is dropped from the executable's name before the endings are added.
TEST_F(LookhavenAppTest, FilesAreNamedAfterTheExecutableAndTheMainRuns) {
    CLookhavenApp app(exe, LH_BINARY_DIR "/bin/Resource.so");
    bool ran = false;
    const int code = app.Run([&] {
        ran = true;
        g_ConfigXML.SetInt("GENERAL", "MAINWNDPOSX", 120);
        return 7;
    });
    ASSERT_TRUE(ran) << "the main did not run: Resource.so did not load";
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Lookhaven.CONFIG.XML"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Lookhaven.LOG.xml"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LookhavenAppTest, SecondInstanceInTheFolderEndsAtOnceTouchingNothing) {
    CSingleInstanceLock running;
    ASSERT_EQ(running.Acquire(CLookhavenApp::InstanceNameFor(folder)),
              CSingleInstanceLock::Result::Acquired);

    // Another executable name in the same folder still meets the held lock. The library path does
    // not exist, so the absence of a box shows that the start ended before trying to load it.
    CLookhavenApp renamedCopy(folder + "/other-name", "/nonexistent/Resource.so");
    bool ran = false;
    const auto main = [&] {
        ran = true;
        return 3;
    };
    EXPECT_EQ(renamedCopy.Run(main), 0);
    // The optional second function runs in place of the main when the lock is taken, and its
    // result becomes the exit code; without it the code is 0.
    EXPECT_EQ(renamedCopy.Run(main, [] { return 5; }), 5);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/other-name.LOG.xml"));
}

// The counterpart of the test above: the lock goes by folder, so a copy elsewhere is not held
// back.
TEST_F(LookhavenAppTest, ACopyInstalledInAnotherFolderRunsBesideTheRunningOne) {
    // The running instance, installed in a folder of its own beside ours.
    CSingleInstanceLock running;
    ASSERT_EQ(running.Acquire(CLookhavenApp::InstanceNameFor(folder + "/first")),
              CSingleInstanceLock::Result::Acquired);
    CLookhavenApp app(exe, LH_BINARY_DIR "/bin/Resource.so");
    EXPECT_EQ(app.Run([] { return 7; }), 7);
}

// The library is loaded before the configuration is written: the log exists by then, but no
// configuration file is left behind.
TEST_F(LookhavenAppTest, MissingResourceLibraryShowsOneBoxAndLeavesAClosedLog) {
    CLookhavenApp app(exe, folder + "/Resource.so");
    bool ran = false;
    EXPECT_EQ(app.Run([&] {
        ran = true;
        return 0;
    }),
              CLookhavenApp::kExitResourceMissing);
    EXPECT_FALSE(ran);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find("Error loading Resource.so"), std::string::npos);

    g_LogXML.Close();  // what the end of the process does
    const std::string log = ReadFile(folder + "/Lookhaven.LOG.xml");
    EXPECT_NE(log.find("<AppName>Lookhaven</AppName>"), std::string::npos);
    EXPECT_NE(log.find("Log File closed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Lookhaven.CONFIG.XML"));
}

// The application object is still alive when the lock is taken again, so Run itself must release
// it and not the destructor.
TEST_F(LookhavenAppTest, LockIsGivenBackWhenTheMainRunEnds) {
    CLookhavenApp app(exe, LH_BINARY_DIR "/bin/Resource.so");
    app.Run([] { return 0; });
    CSingleInstanceLock next;
    EXPECT_EQ(next.Acquire(CLookhavenApp::InstanceNameFor(folder)),
              CSingleInstanceLock::Result::Acquired);
}

}  // namespace
