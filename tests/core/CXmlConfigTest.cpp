/*
 * Checks how settings are read from and written to an XML file, addressed by a section path with
 * backslashes and a key. The fixture points the configuration at a file in a temporary folder and
 * catches its message boxes, so a test can compare the returned value, the exact bytes on disk and
 * what the user was told. Each operation goes by the file as it is at that moment, which lets
 * tests edit it between calls. Tests of file permissions do their work in a process without root,
 * because root may write whatever the mode says.
 */
#include "CXmlConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <vector>

#include "LogXML.h"
#include "MessageBox.h"
#include "TestFiles.h"

namespace {

struct RecordedBox {
    std::string text;
    std::string caption;
    unsigned flags;
};

// Answers OK at once, so a box neither opens a window nor holds up the test.
class RecordingSink : public IMessageBoxSink {
public:
    int Show(const std::string& text, const std::string& caption, unsigned flags) override {
        boxes.push_back({text, caption, flags});
        return kIdOk;
    }
    std::vector<RecordedBox> boxes;
};

class XmlConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxSink(&m_sink);
        m_config.SetPath(m_dir.File("lookhaven.CONFIG.XML"));
    }
    // The sink is registered for the whole process, so it is taken back before m_sink is
    // destroyed.
    void TearDown() override { SetMessageBoxSink(nullptr); }

    std::string FileBytes() const { return ReadFileBytes(m_config.GetPath()); }
    // Runs check on a fresh instance over the same file, in a process that
    // may not write what the file's permissions forbid, with its own boxes.
    bool WithoutRoot(const std::function<bool(CXmlConfig&, const RecordingSink&)>& check) const {
        const std::string path = m_config.GetPath();
        return RunWithoutRoot([&] {
            // Boxes shown in the other process never reach m_sink, and only a bool comes back from
            // it. A check therefore does all its comparing inside the function it passes.
            RecordingSink sink;
            SetMessageBoxSink(&sink);
            CXmlConfig config;
            config.SetPath(path);
            return check(config, sink);
        });
    }
    void GivenFile(const std::string& bytes) { WriteFileBytes(m_config.GetPath(), bytes); }
    bool FileExists() const { return std::filesystem::exists(m_config.GetPath()); }

    TempDir m_dir;
    RecordingSink m_sink;
    CXmlConfig m_config;
};

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";

TEST_F(XmlConfigTest, MissingFileReadsDefaultsAndCreatesNothing) {
    EXPECT_EQ(m_config.GetInt("GENERAL", "MAINWNDPOSX", 0), 0);
    // Same key, other default: what comes back is the caller's value and not a built-in one.
    EXPECT_EQ(m_config.GetInt("GENERAL", "MAINWNDPOSX", -100), -100);
    EXPECT_EQ(m_config.GetString("SERVER", "PORT", "8080"), "8080");
    EXPECT_FALSE(FileExists());
    EXPECT_TRUE(m_sink.boxes.empty());
}

TEST_F(XmlConfigTest, FirstWritesCreateTheFileInWriteOrderWithoutIndentation) {
    EXPECT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSX", 120), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSY", 45), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.SetInt("VIDEO\\SIZE", "WIDHT", 320), CXmlConfig::kWritten);
    // Rewrites an element that exists. It keeps its first place in the expected file although it
    // was written last.
    EXPECT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSX", 7), CXmlConfig::kWritten);

    EXPECT_EQ(FileBytes(), std::string(kDeclaration) +
                               "<LOOKHAVENConfigSettings><GENERAL><MAINWNDPOSX>7</MAINWNDPOSX>"
                               "<MAINWNDPOSY>45</MAINWNDPOSY></GENERAL><VIDEO><SIZE><WIDHT>320"
                               "</WIDHT></SIZE></VIDEO></LOOKHAVENConfigSettings>\n");
    EXPECT_EQ(m_config.GetInt("VIDEO\\SIZE", "WIDHT", 0), 320);
}

TEST_F(XmlConfigTest, SplitPathTurnsSpacesIntoUnderscoresAndDropsTrailingBackslashes) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(CXmlConfig::SplitPath("VIDEO\\OVERLAYTEXT\\FONT\\NAME"),
              (Names{"VIDEO", "OVERLAYTEXT", "FONT", "NAME"}));
    EXPECT_EQ(CXmlConfig::SplitPath("A B\\C\\"), (Names{"A_B", "C"}));
    EXPECT_EQ(CXmlConfig::SplitPath("VIDEO\\\\\\"), (Names{"VIDEO"}));
    // An empty name in the middle is kept, while those at the end are dropped. SetString later
    // refuses a path with such a gap.
    EXPECT_EQ(CXmlConfig::SplitPath("A\\\\B"), (Names{"A", "", "B"}));
    EXPECT_EQ(CXmlConfig::SplitPath("KEY"), (Names{"KEY"}));
}

TEST_F(XmlConfigTest, TrailingBackslashAndSpacesAddressTheSameElements) {
    // The section given here ends in one backslash; it has to lead to the same element as the
    // plain name below.
    ASSERT_EQ(m_config.SetString("VIDEO\\", "FPS", "15"), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.GetString("VIDEO", "FPS", ""), "15");
    ASSERT_EQ(m_config.SetString("MY SECTION", "MY KEY", "x"), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.GetString("MY_SECTION", "MY_KEY", ""), "x");
    EXPECT_EQ(m_config.GetString("MY SECTION", "MY KEY", ""), "x");
    EXPECT_NE(FileBytes().find("<VIDEO><FPS>15</FPS></VIDEO><MY_SECTION><MY_KEY>x</MY_KEY>"),
              std::string::npos);
}

TEST_F(XmlConfigTest, EmptyElementIsNotMissing) {
    // USER and PASS are present but empty in both ways XML can write it, while IP is absent. Only
    // IP gets the default; the empty USER read as a number gives 0, not 99.
    GivenFile(
        "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>"
        "<LOOKHAVENConfigSettings><SERVER><USER></USER><PASS/></SERVER>"
        "</LOOKHAVENConfigSettings>");
    EXPECT_EQ(m_config.GetString("SERVER", "USER", "default"), "");
    EXPECT_EQ(m_config.GetString("SERVER", "PASS", "default"), "");
    EXPECT_EQ(m_config.GetInt("SERVER", "USER", 99), 0);
    EXPECT_EQ(m_config.GetString("SERVER", "IP", "default"), "default");
    EXPECT_EQ(m_config.GetInt("SERVER", "IP", 99), 99);
}

TEST_F(XmlConfigTest, GetIntReadsLeadingDigitsOnly) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no digit. Values outside the range of int end at its limits, so 99999999999 gives INT_MAX
    // and does not wrap.
    const Case cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"-7", -7},
        {"  42", 42},
        {"+5", 5},
        {"", 0},
        {"- 3", 0},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(m_config.SetString("S", "K", c.text), CXmlConfig::kWritten) << c.text;
        // 1234 is in none of the cases, so a 0 here means that the text was read and not that the
        // element was missing.
        EXPECT_EQ(m_config.GetInt("S", "K", 1234), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(XmlConfigTest, HandIndentedFileIsReadAndKeptAsItIs) {
    const std::string indented =
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
        "<LOOKHAVENConfigSettings>\n"
        "    <SERVER>\n"
        "        <PORT>8081</PORT>\n"
        "    </SERVER>\n"
        "</LOOKHAVENConfigSettings>\n";
    GivenFile(indented);
    EXPECT_EQ(m_config.GetString("SERVER", "PORT", ""), "8081");
    ASSERT_EQ(m_config.SetString("SERVER", "PORT", "8082"), CXmlConfig::kWritten);
    std::string expected = indented;
    // Apart from the four digits every byte has to stay, the indentation included; new elements
    // get none, as the first-writes test shows.
    expected.replace(expected.find("8081"), 4, "8082");
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(XmlConfigTest, AnyDocumentElementNameIsAccepted) {
    GivenFile(
        "<?xml version=\"1.0\"?><Settings><GENERAL><MAINWNDPOSX>5</MAINWNDPOSX>"
        "</GENERAL></Settings>");
    EXPECT_EQ(m_config.GetInt("GENERAL", "MAINWNDPOSX", 0), 5);
    // The save keeps the name Settings and does not put its own document element in its place.
    ASSERT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSY", 6), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.GetInt("GENERAL", "MAINWNDPOSY", 0), 6);
    EXPECT_NE(FileBytes().find("<Settings>"), std::string::npos);
}

TEST_F(XmlConfigTest, WritingTextToAnElementWithChildrenReplacesThem) {
    GivenFile("<R><VIDEO><OVERLAYTEXT><TEXT>a</TEXT><XPOS>1</XPOS></OVERLAYTEXT></VIDEO></R>");
    ASSERT_EQ(m_config.SetString("VIDEO", "OVERLAYTEXT", "flat"), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.GetString("VIDEO", "OVERLAYTEXT", ""), "flat");
    // The old children are gone, so reading one gives the default.
    EXPECT_EQ(m_config.GetString("VIDEO\\OVERLAYTEXT", "TEXT", "gone"), "gone");
    EXPECT_NE(FileBytes().find("<R><VIDEO><OVERLAYTEXT>flat</OVERLAYTEXT></VIDEO></R>"),
              std::string::npos);
}

TEST_F(XmlConfigTest, MalformedFileShowsTheReasonOncePerOperationAndStaysUntouched) {
    // PORT is closed by the end tag of SERVER, so the parser fails on the first line.
    const std::string broken = "<?xml version=\"1.0\"?><R><SERVER><PORT>80</SERVER></R>";
    GivenFile(broken);
    EXPECT_EQ(m_config.GetString("SERVER", "PORT", "d"), "d");
    EXPECT_EQ(m_config.GetInt("SERVER", "PORT", 3), 3);
    EXPECT_EQ(m_config.SetString("SERVER", "PORT", "81"), CXmlConfig::kLoadFailed);
    // Two reads and one write, each with its own box. Unlike failed saves, which are reported
    // once, a file that cannot be read is reported every time.
    ASSERT_EQ(m_sink.boxes.size(), 3u);
    for (const RecordedBox& box : m_sink.boxes) {
        EXPECT_EQ(box.caption, "LoadXML Malformed XML Error");
        EXPECT_NE(box.text.find("line 1"), std::string::npos) << box.text;
        EXPECT_EQ(box.flags, static_cast<unsigned>(kMbOk));
    }
    // The write stopped at the failed load, so the user can still repair the file by hand.
    EXPECT_EQ(FileBytes(), broken);
}

TEST_F(XmlConfigTest, EmptyFileIsMalformed) {
    // An empty file is not treated like a missing one, which gives the defaults without a box.
    GivenFile("");
    EXPECT_EQ(m_config.GetString("A", "B", "d"), "d");
    EXPECT_EQ(m_sink.boxes.size(), 1u);
}

TEST_F(XmlConfigTest, FileWeMayOnlyReadGivesItsValuesAndKeepsItsContent) {
    const std::string content =
        "<?xml version=\"1.0\"?><R><SERVER><USER>ana</USER><PORT>8081</PORT></SERVER></R>";
    GivenFile(content);
    // Read-only for everybody, while the folder below takes new files. A save that renames a new
    // file over this one would succeed, so the refusal has to come from the file's own mode.
    ASSERT_EQ(chmod(m_config.GetPath().c_str(), 0444), 0);
    // The folder itself is writable: a save must not swap the file out from under us.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0777), 0);

    const std::string path = m_config.GetPath();
    EXPECT_TRUE(WithoutRoot([&](CXmlConfig& config, const RecordingSink& sink) {
        // Both saves fail but only one box appears. The last read still gives ana, so the refused
        // value was not kept in memory either.
        return config.GetString("SERVER", "USER", "d") == "ana" &&
               config.GetInt("SERVER", "PORT", 0) == 8081 &&
               config.SetString("SERVER", "PORT", "9") == CXmlConfig::kSaveFailed &&
               config.SetString("SERVER", "USER", "eve") == CXmlConfig::kSaveFailed &&
               config.GetString("SERVER", "USER", "d") == "ana" && sink.boxes.size() == 1 &&
               sink.boxes[0].text.find(path) != std::string::npos;
    }));
    EXPECT_EQ(FileBytes(), content);
}

TEST_F(XmlConfigTest, FirstFailedSaveIsReportedOnceInTheLogAndABox) {
    TempDir logFolder;
    g_LogXML.SetModulePath(logFolder.File("lookhaven"));
    ASSERT_TRUE(g_LogXML.Open());
    // The folder named missing does not exist, so a save has nowhere to put the file.
    m_config.SetPath(m_dir.File("missing/lookhaven.CONFIG.XML"));

    EXPECT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSX", 1), CXmlConfig::kSaveFailed);
    EXPECT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSY", 2), CXmlConfig::kSaveFailed);
    // A value that could not be saved is not remembered: the read gives the default 5, not 1.
    EXPECT_EQ(m_config.GetInt("GENERAL", "MAINWNDPOSX", 5), 5);
    // Closed before it is read below, so the entries are on disk.
    g_LogXML.Close();

    ASSERT_EQ(m_sink.boxes.size(), 1u);
    EXPECT_NE(m_sink.boxes[0].text.find(m_config.GetPath()), std::string::npos);
    const std::string log = ReadFileBytes(g_LogXML.GetPath());
    // The log is in windows-1252, where the accented o is the single byte F3.
    const std::string item = "<Entry>No se ha podido guardar la configuraci\xF3n: ";
    ASSERT_NE(log.find(item), std::string::npos) << log;
    // The first and the last place it is found are the same, so it is there once although two
    // saves failed.
    EXPECT_EQ(log.find(item), log.rfind(item)) << "reported more than once";
    EXPECT_NE(log.find("<Function>CXmlConfig::Save</Function>"), std::string::npos);
}

TEST_F(XmlConfigTest, FileInAFolderThatTakesNoNewFilesIsRewrittenInPlace) {
    ASSERT_EQ(m_config.SetString("SERVER", "PORT", "8081"), CXmlConfig::kWritten);
    ASSERT_EQ(chmod(m_config.GetPath().c_str(), 0666), 0);
    // Without write permission on the folder no temporary file can be made beside the original.
    // The file itself is open to all, so the save has to write into it directly.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0555), 0);

    EXPECT_TRUE(WithoutRoot([](CXmlConfig& config, const RecordingSink& sink) {
        // The first write shortens 8081 to 9. Written over the old content without cutting it, the
        // file would keep the end of the longer text and no longer parse.
        return config.SetString("SERVER", "PORT", "9") == CXmlConfig::kWritten &&
               config.SetString("SERVER", "USER", "ana") == CXmlConfig::kWritten &&
               config.SetString("SERVER", "PORT", "10") == CXmlConfig::kWritten &&
               sink.boxes.empty();
    }));
    // The folder must be writable again, or an ordinary user could not remove the file in it
    // afterwards.
    ASSERT_EQ(chmod(m_dir.Path().c_str(), 0700), 0);
    EXPECT_EQ(m_config.GetString("SERVER", "PORT", ""), "10");
    EXPECT_EQ(m_config.GetString("SERVER", "USER", ""), "ana");
    EXPECT_EQ(FileBytes().find("</LOOKHAVENConfigSettings>"),
              FileBytes().rfind("</LOOKHAVENConfigSettings>"))
        << "a shorter save leaves no tail of the longer one: " << FileBytes();
}

TEST_F(XmlConfigTest, NonAsciiTextRoundTripsAndIsWindows1252InTheFile) {
    const std::string text = "C\xC3\xA1mara N\xC2\xBA 2 \xE2\x82\xAC";  // "Cámara Nº 2 €"
    ASSERT_EQ(m_config.SetString("VIDEO\\OVERLAYTEXT", "TEXT", text), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.GetString("VIDEO\\OVERLAYTEXT", "TEXT", ""), text);
    // One byte for each character: the accented a is E1, the ordinal sign BA and the euro sign 80,
    // which took three bytes in the text passed in.
    EXPECT_NE(FileBytes().find("<TEXT>C\xE1mara N\xBA 2 \x80</TEXT>"), std::string::npos);

    // Beyond windows-1252 and markup characters: stored so that they read back.
    const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC & <tag> \"q\"";  // "日本 & <tag> "q""
    // windows-1252 has no codes for the two Japanese characters, and a bare ampersand or angle
    // bracket would be read as markup.
    ASSERT_EQ(m_config.SetString("VIDEO\\OVERLAYTEXT", "TEXT", wide), CXmlConfig::kWritten);
    EXPECT_EQ(m_config.GetString("VIDEO\\OVERLAYTEXT", "TEXT", ""), wide);
}

TEST_F(XmlConfigTest, BadNamesAndUnstorableTextChangeNothing) {
    ASSERT_EQ(m_config.SetString("SERVER", "PORT", "80"), CXmlConfig::kWritten);
    const std::string before = FileBytes();

    // Three names XML does not allow: one with an angle bracket, an empty one from the doubled
    // backslash, and one that starts with a digit.
    EXPECT_EQ(m_config.SetString("BAD<NAME", "K", "v"), CXmlConfig::kNodeFailed);
    EXPECT_EQ(m_config.SetString("A\\\\B", "K", "v"), CXmlConfig::kNodeFailed);
    EXPECT_EQ(m_config.SetString("1ST", "K", "v"), CXmlConfig::kNodeFailed);
    EXPECT_EQ(m_config.GetString("BAD<NAME", "K", "d"), "d");
    // Text a parser could not read back would cost the whole file at the next load.
    EXPECT_EQ(m_config.SetString("SERVER", "PORT", std::string("8\x01")), CXmlConfig::kTextFailed);
    EXPECT_EQ(m_config.SetString("SERVER", "PORT", "\xE1"), CXmlConfig::kTextFailed);

    EXPECT_EQ(FileBytes(), before);
    // These errors are told by the return value alone; no box is shown.
    EXPECT_TRUE(m_sink.boxes.empty());
}

TEST_F(XmlConfigTest, HandEditsAreSeenByTheNextOperation) {
    ASSERT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSX", 1), CXmlConfig::kWritten);
    // Another document element and another value, so an answer from memory would give 1 and fail.
    GivenFile("<R><GENERAL><MAINWNDPOSX>2</MAINWNDPOSX></GENERAL></R>");
    EXPECT_EQ(m_config.GetInt("GENERAL", "MAINWNDPOSX", 0), 2);
}

TEST_F(XmlConfigTest, SavingReplacesTheFileWholeAndKeepsItsPermissions) {
    ASSERT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSX", 1), CXmlConfig::kWritten);
    // Not a usual mode for a new file, so finding it again after the second save shows that it was
    // carried over.
    ASSERT_EQ(chmod(m_config.GetPath().c_str(), 0640), 0);
    ASSERT_EQ(m_config.SetInt("GENERAL", "MAINWNDPOSX", 2), CXmlConfig::kWritten);

    struct stat info {};
    ASSERT_EQ(stat(m_config.GetPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Lists all that is in the folder, so a leftover of the save would show up whatever its name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"lookhaven.CONFIG.XML"}) << "temporary file left";
}

}  // namespace
