/*
 * Checks the embedded resource library against the source tree, and checks the rules for finding,
 * overriding, loading and unloading it. The fixture loads the library before its tests, while the
 * last test starts from an unloaded object and takes it through a series of loads. Items are
 * looked up by kind and number and come back as bytes, which are compared as strings, written to a
 * temporary folder or handed to command-line tools. An absent item is an empty result, not an
 * error. The page and logo tests need xmllint and bmptopnm to be installed.
 */
#include "Resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Copies by iterators, so NUL bytes inside a bitmap are kept and an empty span gives an empty
// string.
std::string AsString(std::span<const unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class ResourcesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the fixture's tests can rely
    // on a loaded library.
    void SetUp() override { ASSERT_TRUE(m_resources.Load()) << "Resource.so beside the test"; }
    CResourceLibrary m_resources;
};

TEST_F(ResourcesTest, EveryItemOfTheSourceTreeIsEmbeddedWhole) {
    // Maps the folder names under resources/items to kinds. A folder with any other name stops the
    // test below, so a new kind needs an entry here.
    const std::map<std::string, ResourceKind> kinds = {
        {"string", ResourceKind::String},       {"html", ResourceKind::Html},
        {"bitmap", ResourceKind::Bitmap},       {"icon", ResourceKind::Icon},
        {"cursor", ResourceKind::Cursor},       {"menu", ResourceKind::Menu},
        {"animation", ResourceKind::Animation}, {"layout", ResourceKind::Layout},
    };
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(LH_SOURCE_DIR "/resources/items")) {
        if (!entry.is_regular_file()) continue;
        std::string kindName = entry.path().parent_path().filename().string();
        ASSERT_TRUE(kinds.count(kindName)) << entry.path();
        int number = std::stoi(entry.path().stem().string());
        std::string expected = ReadFileBytes(entry.path().string());
        ResourceKind kind = kinds.at(kindName);
        // A string item is expected without the newline that ends its source file. One newline is
        // dropped at most, and the empty() check comes first because back() on an empty string is
        // undefined.
        if (kind == ResourceKind::String && !expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(AsString(m_resources.Find(kind, number)), expected) << entry.path();
        ++checked;
    }
    // Without this, a folder holding no files would pass with nothing compared.
    EXPECT_GT(checked, 0);
}

TEST_F(ResourcesTest, EveryStringTheProgramShowsHasAText) {
    // The gaps matter: 172, for one, is expected to have no text by MissingItemsAreEmpty.
    const int used[] = {101, 102, 103, 105, 106, 124, 125, 126, 127, 128, 129, 130, 131, 132,
                        133, 134, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
                        160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 173, 174};
    for (int number : used) EXPECT_FALSE(m_resources.LoadString(number).empty()) << number;
    // The folder listing's page carries the request URL in place of "%1".
    EXPECT_NE(m_resources.LoadString(102).find("%1"), std::string::npos);
}

TEST_F(ResourcesTest, ErrorPagesAreHtmlDocuments) {
    TempDir dir;
    for (int number : {1000, 1001, 1003, 1004, 1005, 1008}) {
        std::string page = AsString(m_resources.Find(ResourceKind::Html, number));
        ASSERT_FALSE(page.empty()) << number;
        std::string path = dir.File(std::to_string(number) + ".html");
        WriteFileBytes(path, page);
        std::string command = "xmllint --html --noout '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << number;
        // An HTML parser can fill in missing end tags by itself, so this catches a page that was
        // cut short.
        EXPECT_NE(page.find("</html>"), std::string::npos) << number;
    }
}

// Goes from the last byte to the first, shifting each in: bytes 2A 01 give 0x012A, or 298. The
// cast keeps bytes above 0x7F from being sign-extended. The caller must make sure that at + size
// stays within the string.
std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

TEST_F(ResourcesTest, FrameLogoIsABottomUp24BitBitmapThatDecodes) {
    std::string bmp = AsString(m_resources.Find(ResourceKind::Bitmap, 229));
    // 54 bytes are the 14-byte file header and the 40-byte info header. This has to be an ASSERT,
    // because the header reads below do not check their offsets.
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(LittleEndian(bmp, 2, 4), bmp.size());
    auto width = static_cast<std::int32_t>(LittleEndian(bmp, 18, 4));
    // Read as signed because a negative height marks rows stored top first, which the next check
    // must be able to see.
    auto height = static_cast<std::int32_t>(LittleEndian(bmp, 22, 4));
    EXPECT_GT(height, 0) << "rows bottom-up";
    EXPECT_EQ(width, 7 * height) << "the proportion the logo is shown at";
    EXPECT_EQ(LittleEndian(bmp, 28, 2), 24u);
    // Offset 30 holds the compression field, where 0 means plain uncompressed rows.
    EXPECT_EQ(LittleEndian(bmp, 30, 4), 0u);

    // An independent decoder reads it, and something is drawn on the black.
    TempDir dir;
    WriteFileBytes(dir.File("logo.bmp"), bmp);
    std::string command =
        "bmptopnm '" + dir.File("logo.bmp") + "' > '" + dir.File("logo.ppm") + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string ppm = ReadFileBytes(dir.File("logo.ppm"));
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    std::size_t lit = 0;
    // Counts non-zero colour samples, not pixels, so one white pixel adds three. For a 60,000-byte
    // file the count would have to lie between 3,000 and 30,000.
    for (std::size_t i = header.size(); i < ppm.size(); ++i) lit += ppm[i] != 0;
    EXPECT_GT(lit, ppm.size() / 20);
    EXPECT_LT(lit, ppm.size() / 2) << "mostly black, so mixing it in leaves the frame visible";
}

TEST_F(ResourcesTest, MissingItemsAreEmpty) {
    EXPECT_TRUE(m_resources.Find(ResourceKind::String, 172).empty());
    EXPECT_EQ(m_resources.LoadString(172), "");
    EXPECT_TRUE(m_resources.Find(ResourceKind::Html, 1002).empty());
    // A kind made from a bare number and a negative item number must also end in an empty result.
    EXPECT_TRUE(m_resources.Find(static_cast<ResourceKind>(99), 101).empty());
    EXPECT_TRUE(m_resources.Find(ResourceKind::String, -1).empty());
}

TEST_F(ResourcesTest, OverridesReplaceAndHideItemsUntilCleared) {
    m_resources.OverrideForTesting(ResourceKind::String, 163, std::vector<unsigned char>{'H', 'i'});
    // nullopt hides the item, whereas a vector, as above, takes its place. Clearing brings back
    // both embedded items.
    m_resources.OverrideForTesting(ResourceKind::Bitmap, 229, std::nullopt);
    EXPECT_EQ(m_resources.LoadString(163), "Hi");
    EXPECT_TRUE(m_resources.Find(ResourceKind::Bitmap, 229).empty());
    m_resources.ClearOverrides();
    EXPECT_EQ(m_resources.LoadString(163), "Lookhaven");
    EXPECT_FALSE(m_resources.Find(ResourceKind::Bitmap, 229).empty());
}

TEST(ResourceLoadingTest, WhereTheLibraryIsLookedFor) {
    // One object goes through all the steps, so later loads run on top of an earlier one with no
    // Free() between them.
    CResourceLibrary library;
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(library.Find(ResourceKind::String, 163).empty());

    // A bare name beside the executable wins over the library search path,
    // where this test's environment puts a file of that name that is no library.
    EXPECT_TRUE(library.Load("Resource.so"));
    EXPECT_EQ(library.LoadString(163), "Lookhaven");

    // A name found only on the library search path.
    EXPECT_TRUE(library.Load("LhResourceOnSearchPath.so"));
    EXPECT_EQ(library.LoadString(163), "Lookhaven");

    // A path is opened as it stands.
    EXPECT_TRUE(library.Load(LH_BINARY_DIR "/bin/Resource.so"));

    // A failed load also lets go of the library loaded before it, so the object ends up unloaded
    // instead of keeping the old one.
    EXPECT_FALSE(library.Load("NoSuchResource.so"));
    EXPECT_FALSE(library.IsLoaded());
    // A shared library without the entry point is not a resource library.
    EXPECT_FALSE(library.Load("libm.so.6"));

    // Loading works again after failures, and lookups after Free() give empty text.
    EXPECT_TRUE(library.Load());
    library.Free();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.LoadString(163), "");
}

}  // namespace
