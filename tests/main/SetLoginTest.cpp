/*
 * Runs RunSetLogin against a config file in a temporary folder, with strings for its input and
 * output. The fixture gives each test its own folder, and results are read back from disk, so the
 * tests see what was really stored. The last test holds instance locks to act as a running
 * program.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CXmlConfig.h"
#include "LookhavenApp.h"
#include "SetLogin.h"
#include "SingleInstance.h"

namespace {

class SetLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a string
        // literal.
        char pattern[] = "/tmp/lh-login-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Points the runtime directory into the test's folder, away from that of the user running
        // the tests.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        path = folder + "/lookhaven.CONFIG.XML";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The digest function given here reveals just the password's length, so a test can tell
    // exactly which characters were taken. Output gathers in out and err across the runs of a
    // test.
    int Run(const std::string& user, const std::string& input) {
        std::istringstream in(input);
        return RunSetLogin(user, path, in, false, out, err, [](const std::string& password) {
            return "DIGEST-OF-" + std::to_string(password.size());
        });
    }
    std::string Stored(const char* key) {
        CXmlConfig config;
        config.SetPath(path);
        return config.GetString("SERVER", key, "<none>");
    }
    std::string FileText() {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string folder;
    std::string path;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(SetLoginTest, StoresUserAndDigestOnly) {
    EXPECT_EQ(Run("ana", "s3cret-pass\r\n"), 0);
    EXPECT_EQ(Stored("USER"), "ana");
    // "s3cret-pass" has 11 characters; a carriage return left on would make it 12.
    EXPECT_EQ(Stored("PASS"), "DIGEST-OF-11");  // the carriage return is not part of it
    EXPECT_EQ(Stored("PORT"), "<none>");
    for (const std::string& text : {out.str(), err.str(), FileText()}) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
}

TEST_F(SetLoginTest, RefusesShortOrMissingPasswordsChangingNothing) {
    // Seven characters, one short of the minimum.
    EXPECT_EQ(Run("ana", "1234567\n"), 1);
    EXPECT_NE(err.str().find("at least 8 characters"), std::string::npos);
    EXPECT_EQ(Run("ana", ""), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SetLoginTest, RefusedWhileTheProgramRunsFromTheSameFolderOnly) {
    // Stays held to the end of the test, so the second run is refused because of the lock on its
    // own folder and not this one.
    CSingleInstanceLock elsewhere;
    ASSERT_EQ(elsewhere.Acquire(CLookhavenApp::InstanceNameFor(folder + "/other-install")),
              CSingleInstanceLock::Result::Acquired);
    EXPECT_EQ(Run("ana", "s3cret-pass\n"), 0) << err.str();
    EXPECT_EQ(Stored("USER"), "ana");

    // Clears the first run's file, so its absence at the end shows that the refused run wrote
    // nothing.
    std::filesystem::remove(path);
    CSingleInstanceLock running;
    ASSERT_EQ(running.Acquire(CLookhavenApp::InstanceNameFor(folder)),
              CSingleInstanceLock::Result::Acquired);
    EXPECT_EQ(Run("ana", "s3cret-pass\n"), 1);
    EXPECT_NE(err.str().find("stop it"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
