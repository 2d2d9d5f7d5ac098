// The build step that turns item files into a resource library: every byte
// survives, text items lose exactly one trailing line feed, and mistakes in
// the list of items stop the build.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Resources.h"
#include "TestFiles.h"

namespace {

// Has to build the same bytes as main in ProbeItems.cpp, tail included; a change to one needs the
// same change in the other.
std::string AllBytes() {
    std::string bytes;
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    }
    return bytes + "?\?=?\?/\\\"\\0\\x41\"\0017";
}

// Copies by range, not up to a terminator, so the zero bytes in the items count too.
std::string AsString(std::span<const unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(ResourceEmbeddingTest, EveryByteAndTheTextRulesSurvive) {
    CResourceLibrary probe;
    ASSERT_TRUE(probe.Load(LH_BINARY_DIR "/tests/core/probe/ResourceProbe.so"));
    EXPECT_EQ(AsString(probe.Find(ResourceKind::Html, 1)), AllBytes());
    EXPECT_EQ(AsString(probe.Find(ResourceKind::Bitmap, 65535)), "BM" + AllBytes());
    // The file ends in two line feeds and the string keeps one; bare.txt below has none to lose.
    EXPECT_EQ(probe.LoadString(0), "two lines\n");
    EXPECT_EQ(probe.LoadString(2), "no line feed");
    EXPECT_EQ(probe.LoadString(3), "");
    EXPECT_TRUE(probe.Find(ResourceKind::String, 1).empty());
    // Number 65535 exists as a bitmap only, so the kind must be part of the lookup.
    EXPECT_TRUE(probe.Find(ResourceKind::Html, 65535).empty());
}

// Runs the generator on a list of items; true when it accepted them.
bool Generate(const TempDir& dir, const std::string& manifest) {
    WriteFileBytes(dir.File("list"), manifest);
    std::string command = std::string("'") + LH_RESGEN + "' '" + dir.File("list") + "' '" +
                          dir.File("out.cpp") + "' 2>/dev/null";
    // Zero means the generator ran and exited with success; a command that could not be started
    // also counts as a refusal.
    return std::system(command.c_str()) == 0;
}

TEST(ResourceEmbeddingTest, MistakesInTheItemListStopTheBuild) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "a\n");
    WriteFileBytes(dir.File("b.txt"), "b\n");
    // In UTF-8 the byte E1 opens a three-byte character, which a line feed cannot continue.
    WriteFileBytes(dir.File("latin1.txt"), "\xE1\n");
    WriteFileBytes(dir.File("logo.png"), "\x89PNG\r\n");
    const std::string a = dir.File("a.txt");

    // Shows that the generator runs at all, without which the refusals below would prove nothing.
    // The next list differs only in using number 1 twice.
    EXPECT_TRUE(Generate(dir, "string 1 " + a + "\nstring 2 " + dir.File("b.txt") + "\n"));
    EXPECT_FALSE(Generate(dir, "string 1 " + a + "\nstring 1 " + dir.File("b.txt") + "\n"))
        << "two files for one item";
    EXPECT_FALSE(Generate(dir, "sound 1 " + a + "\n")) << "unknown kind";
    EXPECT_FALSE(Generate(dir, "string 70000 " + a + "\n")) << "number out of range";
    EXPECT_FALSE(Generate(dir, "string 1 " + dir.File("missing.txt") + "\n")) << "missing file";
    EXPECT_FALSE(Generate(dir, "string 1 " + dir.File("latin1.txt") + "\n")) << "not UTF-8";
    EXPECT_FALSE(Generate(dir, "bitmap 1 " + dir.File("logo.png") + "\n")) << "PNG as bitmap";
    // The same PNG passes as an icon, so the refusal above comes from the bitmap kind and not from
    // the file.
    EXPECT_TRUE(Generate(dir, "icon 1 " + dir.File("logo.png") + "\n"));
}

}  // namespace
