/*
 * Points a CXmlConfig at a path in a folder of the test's own. The file is not created here, so
 * FileExists also tells whether a test has saved anything.
 */
#pragma once
// A settings file in a fresh temporary folder, removed with the fixture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CXmlConfig.h"

class TempConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lh-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/lookhaven.CONFIG.XML";
        config.SetPath(path);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    bool FileExists() const { return std::filesystem::exists(path); }
    // A missing file gives an empty string, not a failure.
    std::string FileText() const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder;
    std::string path;
    CXmlConfig config;
};
