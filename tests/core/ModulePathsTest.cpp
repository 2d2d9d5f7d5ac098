/*
 * Checks how the base name, config file and log file are derived from an executable's path, first
 * on a table of literal paths, then on the running test program itself. The second part depends on
 * the build: the program must be called module_paths_test and lie in the bin folder under
 * LH_BINARY_DIR.
 */
#include "ModulePaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(ModulePathsTest, CompanionFilesAreNamedAfterTheExecutable) {
    struct Case {
        const char* exe;
        const char* base;
        const char* config;
        const char* log;
    };
    // Just the last dot of the file name starts an extension: my.cam.bin gives my.cam, while the
    // dots in /a.b/cam and .hidden cut nothing.
    const Case cases[] = {
        {"/opt/lh/lookhaven", "lookhaven", "/opt/lh/lookhaven.CONFIG.XML",
         "/opt/lh/lookhaven.LOG.xml"},
        {"/a/Lookhaven.exe", "Lookhaven", "/a/Lookhaven.CONFIG.XML", "/a/Lookhaven.LOG.xml"},
        {"/a.b/cam", "cam", "/a.b/cam.CONFIG.XML", "/a.b/cam.LOG.xml"},
        {"/srv/my.cam.bin", "my.cam", "/srv/my.cam.CONFIG.XML", "/srv/my.cam.LOG.xml"},
        {"/home/u/.hidden", ".hidden", "/home/u/.hidden.CONFIG.XML", "/home/u/.hidden.LOG.xml"},
        {"/lookhaven", "lookhaven", "/lookhaven.CONFIG.XML", "/lookhaven.LOG.xml"},
        {"lookhaven", "lookhaven", "lookhaven.CONFIG.XML", "lookhaven.LOG.xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModuleBaseName(c.exe), c.base) << c.exe;
        EXPECT_EQ(ConfigPathFor(c.exe), c.config) << c.exe;
        EXPECT_EQ(LogPathFor(c.exe), c.log) << c.exe;
    }
}

TEST(ModulePathsTest, RunningExecutableIsThisTest) {
    std::string path = GetModulePath();
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(ModuleBaseName(path), "module_paths_test");
    EXPECT_EQ(GetModuleFolder(), std::filesystem::path(path).parent_path().string());
    EXPECT_EQ(GetModuleFolder(), std::string(LH_BINARY_DIR) + "/bin");
}

}  // namespace
