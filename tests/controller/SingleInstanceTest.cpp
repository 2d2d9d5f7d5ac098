/*
 * Checks a lock that one holder per name can have at a time. The fixture makes a fresh folder and
 * names it in XDG_RUNTIME_DIR before the test body runs, so lock files land there and go away with
 * the folder. Single tests then change the environment or plant something in the folder to reach
 * the refused and unavailable results.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "SingleInstance.h"

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lh-instance-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // mkdtemp fills in the X's in place, so the array holds the real name only after the call.
        m_folder = pattern;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string m_folder;
};

TEST_F(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases) {
    CSingleInstanceLock first;
    CSingleInstanceLock second;
    EXPECT_EQ(first.Acquire("{TEST}"), CSingleInstanceLock::Result::Acquired);
    EXPECT_EQ(second.Acquire("{TEST}"), CSingleInstanceLock::Result::AlreadyRunning);
    // The refused object stays usable, and a different name is a different lock.
    EXPECT_EQ(second.Acquire("{OTHER}"), CSingleInstanceLock::Result::Acquired);
    first.Release();
    EXPECT_EQ(second.Acquire("{TEST}"), CSingleInstanceLock::Result::Acquired);
}

TEST_F(SingleInstance, LockFileIsPrivateAndInTheRuntimeFolder) {
    CSingleInstanceLock lock;
    ASSERT_EQ(lock.Acquire("{TEST}"), CSingleInstanceLock::Result::Acquired);
    const std::string path = m_folder + "/{TEST}.lock";
    EXPECT_EQ(CSingleInstanceLock::LockPathFor("{TEST}"), path);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SingleInstance, WithoutRuntimeFolderTheTempFolderCarriesTheUser) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", m_folder.c_str(), 1);
    EXPECT_EQ(CSingleInstanceLock::LockPathFor("{TEST}"),
              m_folder + "/{TEST}-" + std::to_string(getuid()) + ".lock");
    unsetenv("TMPDIR");
}

TEST_F(SingleInstance, PlantedLinkIsNotFollowed) {
    const std::string target = m_folder + "/target";
    std::filesystem::create_symlink(target, m_folder + "/{TEST}.lock");
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("{TEST}"), CSingleInstanceLock::Result::Unavailable);
    // Opening the lock file through the dangling link would have created its target.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SingleInstance, MissingFolderMeansNobodyIsRefused) {
    setenv("XDG_RUNTIME_DIR", (m_folder + "/missing").c_str(), 1);
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire("{TEST}"), CSingleInstanceLock::Result::Unavailable);
}

}  // namespace
