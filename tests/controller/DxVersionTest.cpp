/*
 * Checks how the DirectX version is found, packed and written as text. GetDXVersion first asks the
 * platform's diagnostics and, if they lack a property, falls back to the versions of marker files
 * in the system folder. Both sources come from a fake platform set up by each test, and most tests
 * go through Check, which gathers the result, the packed number and the text. The marker table has
 * a parameterised suite of its own. The last test asks the real adapter of the machine instead.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "DxVersion.h"

namespace {

// A machine described by what its diagnostics say and which marker files it has.
class FakeDxPlatform : public IDxPlatform {
public:
    // Empty means that the diagnostics cannot be read, which sends the search to the files.
    // Resetting systemFolder closes that second way too.
    std::optional<DxDiagnostics> diagnostics;
    std::optional<std::string> systemFolder = "/sys32";
    std::map<std::string, std::uint64_t> files;  // by file name

    bool ReadDiagnostics(DxDiagnostics& out) override {
        if (!diagnostics) return false;
        out = *diagnostics;
        return true;
    }
    bool GetSystemFolder(std::string& folder) override {
        if (!systemFolder) return false;
        folder = *systemFolder;
        return true;
    }
    // Accepts paths directly below the system folder: "/sys32/d3d9.dll" is looked up as
    // "d3d9.dll". rfind with position 0 matches only at the start of the path. A system folder
    // must be set, since the prefix is built from it.
    bool ReadFileVersion(const std::string& path, std::uint64_t& version) override {
        const std::string prefix = *systemFolder + "/";
        if (path.rfind(prefix, 0) != 0) return false;
        const auto it = files.find(path.substr(prefix.size()));
        if (it == files.end()) return false;
        version = it->second;
        return true;
    }
};

struct Outcome {
    HRESULT result;
    std::uint32_t packed;
    std::string text;
};

// Both outputs start with recognisable values, so a function that leaves them unwritten fails the
// comparison. The capacity must not exceed the 16 bytes of the local buffer; the default 10 leaves
// room for texts such as "9.0c".
Outcome Check(FakeDxPlatform& platform, std::size_t capacity = 10) {
    char text[16] = "untouched";
    std::uint32_t packed = 0xDEAD;
    const HRESULT hr = GetDXVersion(platform, &packed, text, capacity);
    return {hr, packed, text};
}

// The packed form is major, minor and letter number: 9.0c is 9 in the high half, 0 in the next
// byte and 3 for the third letter. The file row would give 7.0, so the result shows which source
// was used.
TEST(DxVersion, DiagnosticsDecideWhenTheyAnswer) {
    FakeDxPlatform platform;
    platform.diagnostics = DxDiagnostics{9, 0, std::string("c")};
    platform.files["ddraw.dll"] = MakeFileVersion(4, 7, 0, 700);  // ignored
    const Outcome outcome = Check(platform);
    EXPECT_EQ(outcome.result, S_OK);
    EXPECT_EQ(outcome.packed, 0x00090003u);
    EXPECT_EQ(outcome.text, "9.0c");
}

TEST(DxVersion, UpperCaseLetterIsLoweredAndPacked) {
    FakeDxPlatform platform;
    platform.diagnostics = DxDiagnostics{8, 1, std::string("B")};
    const Outcome outcome = Check(platform);
    EXPECT_EQ(outcome.packed, 0x00080102u);
    EXPECT_EQ(outcome.text, "8.1b");
}

// A property that is absent makes the diagnostics count as unanswered as a whole; major 9 is
// dropped and the file's 7.0 is reported.
TEST(DxVersion, DiagnosticsMissingAPropertyFallBackToFiles) {
    FakeDxPlatform platform;
    platform.diagnostics = DxDiagnostics{9, 0, std::nullopt};
    platform.files["ddraw.dll"] = MakeFileVersion(4, 7, 0, 700);
    EXPECT_EQ(Check(platform).text, "7.0");

    std::uint32_t major = 1, minor = 1;
    char letter = 'x';
    EXPECT_EQ(GetDXVersionViaDxDiag(platform, &major, &minor, &letter), E_FAIL);
}

// An empty letter was read, unlike an absent one, so the diagnostics stand and the letter number
// is 0.
TEST(DxVersion, EmptyLetterCountsAsReadWithoutLetter) {
    FakeDxPlatform platform;
    platform.diagnostics = DxDiagnostics{8, 0, std::string()};
    const Outcome outcome = Check(platform);
    EXPECT_EQ(outcome.packed, kDxVersion80);
    EXPECT_EQ(outcome.text, "8.0");
}

// The marker table against supplied file versions, without diagnostics.
struct FileCase {
    // Also becomes the test's name, so it may hold only letters, digits and underscores and must
    // be unique among the rows.
    const char* name;
    std::map<std::string, std::uint64_t> files;
    std::uint32_t packed;
    const char* text;
};

class DxFileTable : public ::testing::TestWithParam<FileCase> {};

// No diagnostics are set, so the files alone decide. A table without a match is still a success,
// with version 0.
TEST_P(DxFileTable, NewestHoldingRowWins) {
    FakeDxPlatform platform;
    platform.files = GetParam().files;
    const Outcome outcome = Check(platform);
    EXPECT_EQ(outcome.result, S_OK);
    EXPECT_EQ(outcome.packed, GetParam().packed);
    EXPECT_EQ(outcome.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DxFileTable,
    ::testing::Values(
        FileCase{"NoFiles", {}, 0, "0.0"},
        FileCase{"D3d8At881", {{"d3d8.dll", MakeFileVersion(5, 1, 2600, 881)}}, 0x00080100, "8.1"},
        FileCase{"D3d8At901", {{"d3d8.dll", MakeFileVersion(5, 1, 2600, 901)}}, 0x00080101, "8.1a"},
        FileCase{"DdrawAt700Only", {{"ddraw.dll", MakeFileVersion(4, 7, 0, 700)}}, 0x00070000, "7.0"},
        FileCase{"DdrawJustBelow700", {{"ddraw.dll", MakeFileVersion(4, 6, 0, 999)}}, 0x00060100, "6.1"},
        FileCase{"D3d9WinsOverEverything",
                 {{"d3d9.dll", MakeFileVersion(0, 0, 0, 1)},
                  {"d3d8.dll", MakeFileVersion(5, 1, 2600, 901)},
                  {"mpg2splt.ax", MakeFileVersion(6, 3, 1, 885)}},
                 0x00090000, "9.0"},
        // Product major 6 is neither 4 nor 5: row 11 fails although the number is larger.
        FileCase{"DdrawProductMajor6", {{"ddraw.dll", MakeFileVersion(6, 0, 0, 0)}}, 0x00070000, "7.0"},
        FileCase{"DdrawProductMajor5NeedsBuild2258",
                 {{"ddraw.dll", MakeFileVersion(5, 1, 2257, 999)}}, 0x00070000, "7.0"},
        FileCase{"DdrawProductMajor5At2258", {{"ddraw.dll", MakeFileVersion(5, 1, 2258, 400)}},
                 kDxVersion80, "8.0"},
        FileCase{"Mpg2spltGivesLetterB",
                 {{"ddraw.dll", MakeFileVersion(4, 8, 0, 400)},
                  {"mpg2splt.ax", MakeFileVersion(6, 3, 1, 885)}},
                 0x00080102, "8.1b"},
        FileCase{"LaterRowHoldsOverEarlierNewerFile",
                 {{"dinput.dll", MakeFileVersion(4, 7, 0, 716)},
                  {"ddraw.dll", MakeFileVersion(4, 5, 0, 155)}},
                 0x00070001, "7.0a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a folder there is no path to look in, so the search must end before a file is asked for.
// That is reported as version 0 and not as an error.
TEST(DxVersion, NoSystemFolderGivesZero) {
    FakeDxPlatform platform;
    platform.systemFolder.reset();
    const Outcome outcome = Check(platform);
    EXPECT_EQ(outcome.result, S_OK);
    EXPECT_EQ(outcome.packed, 0u);
    EXPECT_EQ(outcome.text, "0.0");
}

// The capacity counts the terminating zero: 4 leaves three characters, so "9.0c" loses its letter
// while "8.1" just fits, and 1 leaves an empty text.
TEST(DxVersion, TextIsCutToTheBuffer) {
    FakeDxPlatform platform;
    platform.diagnostics = DxDiagnostics{9, 0, std::string("c")};
    EXPECT_EQ(Check(platform, 4).text, "9.0");
    EXPECT_EQ(Check(platform, 1).text, "");
    platform.diagnostics = DxDiagnostics{8, 1, std::string()};
    EXPECT_EQ(Check(platform, 4).text, "8.1");
}

// Each output may be null on its own, and a capacity of 0 must not even write the terminating
// zero.
TEST(DxVersion, OutputsAreOptional) {
    FakeDxPlatform platform;
    platform.diagnostics = DxDiagnostics{9, 0, std::string("c")};
    char text[4] = "abc";
    EXPECT_EQ(GetDXVersion(platform, nullptr, text, 0), S_OK);
    EXPECT_STREQ(text, "abc");  // capacity 0: not written
    EXPECT_EQ(GetDXVersion(platform, nullptr, nullptr, 10), S_OK);
}

// Null arguments are told apart from a file that cannot be read: E_INVALIDARG against E_FAIL.
TEST(DxVersion, FileVersionArguments) {
    FakeDxPlatform platform;
    platform.files["d3d9.dll"] = MakeFileVersion(9, 0, 1, 2);
    std::uint64_t version = 0;
    EXPECT_EQ(GetFileVersion(platform, nullptr, &version), E_INVALIDARG);
    EXPECT_EQ(GetFileVersion(platform, "/sys32/d3d9.dll", nullptr), E_INVALIDARG);
    EXPECT_EQ(GetFileVersion(platform, "/sys32/none.dll", &version), E_FAIL);
    EXPECT_EQ(GetFileVersion(platform, "/sys32/d3d9.dll", &version), S_OK);
    EXPECT_EQ(version, MakeFileVersion(9, 0, 1, 2));
}

TEST(DxVersion, CompareHighHalvesThenLowAsUnsigned) {
    EXPECT_EQ(CompareFileVersions(MakeFileVersion(4, 8, 0, 0), MakeFileVersion(4, 7, 65535, 65535)), 1);
    EXPECT_EQ(CompareFileVersions(MakeFileVersion(4, 7, 0, 700), MakeFileVersion(4, 7, 0, 700)), 0);
    EXPECT_EQ(CompareFileVersions(MakeFileVersion(4, 7, 0, 699), MakeFileVersion(4, 7, 0, 700)), -1);
    EXPECT_EQ(CompareFileVersions(MakeFileVersion(4, 7, 0x8000, 0), MakeFileVersion(4, 7, 1, 0)), 1);
    EXPECT_EQ(CompareFileVersions(MakeFileVersion(0x8000, 0, 0, 0), MakeFileVersion(1, 0, 0, 0)), 1);
}

// This machine through the real adapter: the capture framework answers as
// 9.0c. Anything below 8.0 would stop the program at start-up.
TEST(DxVersion, LinuxAdapterAnswersNinePointZeroC) {
    std::uint32_t packed = 0;
    char text[10];
    ASSERT_EQ(GetDXVersion(GetDxPlatform(), &packed, text, sizeof text), S_OK);
    EXPECT_EQ(packed, 0x00090003u) << std::hex << packed;
    EXPECT_STREQ(text, "9.0c");
}

}  // namespace
