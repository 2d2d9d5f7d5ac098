#include "LogXML.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "TestFiles.h"

namespace {

// The clock's values vary; their forms are checked, then they are masked.
std::string MaskClock(const std::string& log) {
    static const std::regex date("<Date>\\d{4}-\\d{2}-\\d{2}</Date>");
    static const std::regex time("<Time>\\d{2}:\\d{2}:\\d{2}\\.\\d{3}</Time>");
    static const std::regex stamp("<Timestamp>\\d{10,}\\.\\d{3}</Timestamp>");
    std::string masked = std::regex_replace(log, date, "<Date>D</Date>");
    masked = std::regex_replace(masked, time, "<Time>T</Time>");
    return std::regex_replace(masked, stamp, "<Timestamp>S</Timestamp>");
}

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>"
    "<?xml-stylesheet href=\"Log.xsl\" type=\"text/xsl\" ?>\n"
    "<LogFile>\n"
    "  <AppName>lookhaven</AppName>\n"
    "  <Timestamp>S</Timestamp>\n"
    "  <Date>D</Date>\n"
    "  <Time>T</Time>";

constexpr char kResetEntry[] = "Fichero de LOG borrado por sobrepasar los 5MB";
constexpr std::size_t kResetSize = 5 * 1024 * 1024;

std::string Item(const std::string& entry, const char* unit, const char* function) {
    std::string item = "\n  <LogItem>\n    <Date>D</Date>\n    <Time>T</Time>";
    if (unit) item += std::string("\n    <Filename>") + unit + "</Filename>";
    if (function) item += std::string("\n    <Function>") + function + "</Function>";
    return item + "\n    <Entry>" + entry + "</Entry>\n  </LogItem>";
}

class LogXMLTest : public ::testing::Test {
protected:
    void SetUp() override { m_log.SetModulePath(m_dir.File("lookhaven")); }
    std::string Bytes() const { return ReadFileBytes(m_log.GetPath()); }

    TempDir m_dir;
    LogXML m_log;
};

TEST_F(LogXMLTest, TimestampKeepsItsFullStopUnderADecimalCommaLocale) {
    // The window's toolkit sets the C library's locale from the user's.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all is needed";
    const bool opened = m_log.Open();
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(opened);
    m_log.Close();
    EXPECT_TRUE(std::regex_search(Bytes(), std::regex("<Timestamp>\\d{10,}\\.\\d{3}</Timestamp>")))
        << Bytes();
}

TEST_F(LogXMLTest, FileIsNamedAfterTheExecutable) {
    EXPECT_EQ(m_log.GetPath(), m_dir.File("lookhaven.LOG.xml"));
}

TEST_F(LogXMLTest, SmallRunWritesExactlyTheseBytes) {
    ASSERT_TRUE(m_log.Open());
    EXPECT_TRUE(
        m_log.AddItem("Iniciado Servidor Web", "LookhavenDlg", "CLookhavenDlg::StartServer"));
    EXPECT_TRUE(
        m_log.AddItem("GET /image.jpg?user=a&pass=b <x> \"q\"\x01\x1F\t", nullptr, nullptr));
    // "Nº 2 → é": the arrow has no windows-1252 form.
    EXPECT_TRUE(m_log.AddItem("N\xC2\xBA 2 \xE2\x86\x92 \xC3\xA9", "HttpClient", nullptr));
    m_log.Close();

    std::string raw = Bytes();
    EXPECT_EQ(MaskClock(raw),
              std::string(kHeader) +
                  Item("Iniciado Servidor Web", "LookhavenDlg", "CLookhavenDlg::StartServer") +
                  Item("GET /image.jpg?user=a&amp;pass=b &lt;x&gt; \"q\"??\t", nullptr, nullptr) +
                  Item("N\xBA 2 ? \xE9", "HttpClient", nullptr) +
                  Item("Log File closed", "LogXML", nullptr) + "\n</LogFile>");
    EXPECT_NE(raw.back(), '\n');
    std::string command = "xmllint --noout '" + m_log.GetPath() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint rejects the log";
}

TEST_F(LogXMLTest, OpenEmptiesTheEarlierRunsLog) {
    ASSERT_TRUE(m_log.Open());
    m_log.AddItem("first run", nullptr, nullptr);
    m_log.Close();
    ASSERT_TRUE(m_log.Open());
    m_log.Close();
    EXPECT_EQ(MaskClock(Bytes()),
              std::string(kHeader) + Item("Log File closed", "LogXML", nullptr) + "\n</LogFile>");
}

TEST_F(LogXMLTest, WithoutAWritableFolderNothingIsLoggedAndNothingFails) {
    m_log.SetModulePath(m_dir.File("missing/lookhaven"));
    EXPECT_FALSE(m_log.Open());
    EXPECT_FALSE(m_log.AddItem("lost", "U", "F"));
    m_log.Close();
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("missing")));
}

TEST_F(LogXMLTest, ItemsBeforeOpenAreSkipped) {
    EXPECT_FALSE(m_log.AddItem("too early", nullptr, nullptr));
    m_log.Close();
    EXPECT_FALSE(std::filesystem::exists(m_log.GetPath()));
}

TEST_F(LogXMLTest, ProcessLogIsClosedWhenTheProcessEnds) {
    const std::string exe = m_dir.File("lookhaven");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_LogXML.SetModulePath(exe);
        g_LogXML.Open();
        g_LogXML.AddItem("\xC3\xBAltimo", "Test", nullptr);
        std::exit(0);  // static objects are destroyed: the log writes its closing
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(MaskClock(Bytes()), std::string(kHeader) + Item("\xFAltimo", "Test", nullptr) +
                                      Item("Log File closed", "LogXML", nullptr) + "\n</LogFile>");
}

// Drives the file to the size limit with large entries and returns the entries
// written, the last of which set off the reset.
std::vector<std::string> WriteUntilReset(LogXML& log, std::size_t entrySize) {
    std::vector<std::string> entries;
    std::size_t previous = 0;
    for (int i = 0; i < 1000; ++i) {
        entries.push_back(std::to_string(i) + std::string(entrySize, 'x'));
        log.AddItem(entries.back(), "Test", "Fill");
        std::size_t size = std::filesystem::file_size(log.GetPath());
        if (size < previous) break;
        previous = size;
    }
    return entries;
}

TEST_F(LogXMLTest, TheItemThatFindsTheFileFullOpensTheFreshFileWhole) {
    ASSERT_TRUE(m_log.Open());
    // Entries this size pass the limit in the middle of an item's text: that
    // item stays whole in the old file, and the next one begins the new file.
    std::vector<std::string> entries = WriteUntilReset(m_log, 512 * 1024);
    m_log.AddItem("after", nullptr, nullptr);
    m_log.Close();

    std::string log = MaskClock(Bytes());
    EXPECT_EQ(log, std::string(kHeader) + Item(kResetEntry, "LogXML", "LogXML::WriteDAta") +
                       Item(entries.back(), "Test", "Fill") + Item("after", nullptr, nullptr) +
                       Item("Log File closed", "LogXML", nullptr) + "\n</LogFile>");
}

TEST_F(LogXMLTest, ResetAtTheStartOfAnItemKeepsThatItemWhole) {
    ASSERT_TRUE(m_log.Open());
    auto size = [&] { return std::filesystem::file_size(m_log.GetPath()); };
    // Items differ only in their entries, so one empty item gives the size of all.
    std::size_t before = size();
    m_log.AddItem("", nullptr, nullptr);
    std::size_t emptyItem = size() - before;
    const std::size_t endTag = std::string("\n  </LogItem>").size();
    // Fill so that the next one-character item passes the limit with its end
    // tag alone: the item after it then sets off the reset on its first line.
    std::size_t fill = kResetSize + 8 - size() - 2 * emptyItem - 1;
    m_log.AddItem(std::string(fill, 'y'), nullptr, nullptr);
    m_log.AddItem("t", nullptr, nullptr);
    ASSERT_EQ(size(), kResetSize + 8);
    ASSERT_LE(size() - endTag, kResetSize);
    m_log.AddItem("whole", "U", "F");
    m_log.Close();

    EXPECT_EQ(MaskClock(Bytes()), std::string(kHeader) +
                                      Item(kResetEntry, "LogXML", "LogXML::WriteDAta") +
                                      Item("whole", "U", "F") +
                                      Item("Log File closed", "LogXML", nullptr) + "\n</LogFile>");
}

// The write system calls this thread has made so far.
long WriteCallsOfThisThread() {
    std::ifstream io("/proc/thread-self/io");
    for (std::string name; io >> name;) {
        long value = 0;
        io >> value;
        if (name == "syscw:") return value;
    }
    return -1;
}

TEST_F(LogXMLTest, EachPieceGoesOutInOneWrite) {
    ASSERT_GE(WriteCallsOfThisThread(), 0) << "the kernel counts no write calls";
    long before = WriteCallsOfThisThread();
    ASSERT_TRUE(m_log.Open());
    EXPECT_EQ(WriteCallsOfThisThread() - before, 1) << "the header";
    before = WriteCallsOfThisThread();
    m_log.AddItem("one item", "Unit", "Function");
    EXPECT_EQ(WriteCallsOfThisThread() - before, 1) << "an item";
    before = WriteCallsOfThisThread();
    m_log.Close();
    EXPECT_EQ(WriteCallsOfThisThread() - before, 1) << "the closing item and end tag";
    EXPECT_EQ(MaskClock(Bytes()), std::string(kHeader) + Item("one item", "Unit", "Function") +
                                      Item("Log File closed", "LogXML", nullptr) + "\n</LogFile>");
}

TEST_F(LogXMLTest, ManyThreadsPastTheLimitLeaveAWellFormedLogOfWholeItemsInTimeOrder) {
    ASSERT_TRUE(m_log.Open());
    constexpr int kThreads = 6;
    constexpr int kItemsPerThread = 320;
    const std::string padding(3000, 'p');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kItemsPerThread; ++i) {
                m_log.AddItem("t" + std::to_string(t) + " i" + std::to_string(i) + " & " + padding,
                              "Worker", "Worker::Run");
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    m_log.Close();

    std::string log = Bytes();
    // More than 5 MB was written in all, so at least one reset happened.
    EXPECT_NE(log.find(kResetEntry), std::string::npos);
    std::string command = "xmllint --noout '" + m_log.GetPath() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint rejects " << m_log.GetPath();

    // Every worker item is whole: its lines are consecutive and in order.
    std::vector<std::string> lines;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    auto between = [](const std::string& line, const std::string& open, const std::string& close) {
        return line.size() >= open.size() + close.size() && line.rfind(open, 0) == 0 &&
               line.compare(line.size() - close.size(), close.size(), close) == 0;
    };
    std::size_t entries = 0;
    std::size_t whole = 0;
    // The worker items stand in the order of their times ("YYYY-MM-DD" then
    // "HH:MM:SS.mmm" sort as text). The reset's own items are left out: the
    // item that finds the file full was stamped before them.
    std::string previousTime;
    std::size_t outOfOrder = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!between(lines[i], "    <Entry>t", " &amp; " + padding + "</Entry>")) continue;
        ++entries;
        if (i >= 5 && i + 1 < lines.size() && lines[i - 5] == "  <LogItem>" &&
            between(lines[i - 4], "    <Date>", "</Date>") &&
            between(lines[i - 3], "    <Time>", "</Time>") &&
            lines[i - 2] == "    <Filename>Worker</Filename>" &&
            lines[i - 1] == "    <Function>Worker::Run</Function>" &&
            lines[i + 1] == "  </LogItem>") {
            ++whole;
            const std::string time = lines[i - 4] + lines[i - 3];
            if (time < previousTime) ++outOfOrder;
            previousTime = time;
        }
    }
    EXPECT_GT(entries, 0u);
    EXPECT_EQ(whole, entries);
    EXPECT_EQ(outOfOrder, 0u);
}

}  // namespace
