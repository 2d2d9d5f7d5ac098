// The live stream of a running server on 127.0.0.1: parts decoded again with
// djpeg, the login and the stream limit, a viewer that stops reading, the
// server's stop and the access-log line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "ExternalDecoder.h"
#include "Md5.h"
#include "TestSupport.h"
#include "WebServer.h"

namespace {

using namespace lhtest;
using Clock = std::chrono::steady_clock;

const char kUser[] = "webuser";
const char kPassword[] = "secret";
const char kBoundary[] = "--lookhavenframe\r\n";

std::string Digest(const std::string& text) {
    std::string digest;
    EXPECT_TRUE(Md5HexDigest(text, digest));
    return digest;
}

std::string SettingsFile(int maxStreams, int writableTimeoutMs) {
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<WebServer><GENERAL>"
           "<Directories>1</Directories><ThreadPoolSize>2</ThreadPoolSize>"
           "<MaxStreams>" +
           std::to_string(maxStreams) + "</MaxStreams><WritableTimeout>" +
           std::to_string(writableTimeoutMs) +
           "</WritableTimeout><MimeRegistred>1</MimeRegistred></GENERAL>"
           "<DIR0><Alias>/</Alias><DefaultFile>index.html</DefaultFile></DIR0>"
           "<MIME><MIME1><KEY>JPG</KEY><VALUE>image/jpeg</VALUE></MIME1></MIME></WebServer>\n";
}

// A frame that differs from its neighbours everywhere: noise seeded by its
// number, so its JPEG is large and no two frames encode alike.
std::shared_ptr<const Image> NumberedFrame(int width, int height, unsigned number) {
    Image frame(width, height);
    std::uint32_t state = number * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            frame.SetPixelColor(x, y,
                                BgrColor{static_cast<std::uint8_t>(state >> 24),
                                         static_cast<std::uint8_t>(state >> 16),
                                         static_cast<std::uint8_t>(x + y + number * 40)});
        }
    }
    return std::make_shared<const Image>(std::move(frame));
}

// One viewer: the request out, then the response head and the parts read
// as they come.
class StreamViewer {
public:
    StreamViewer(uint16_t port, const std::string& requestLine, int receiveBuffer = 0) {
        m_fd = ConnectLoopback(port, receiveBuffer);
        EXPECT_GE(m_fd, 0);
        SendAll(m_fd, requestLine + "\r\n\r\n");
    }
    ~StreamViewer() { Close(); }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int Fd() const { return m_fd; }

    // The response head without its blank line; empty when none came.
    std::string Head(int timeoutMs = 3000) {
        const std::size_t end = ReadUntil("\r\n\r\n", 0, timeoutMs);
        if (end == std::string::npos) return {};
        std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        return head;
    }

    // The next part's JPEG; nullopt when none arrives within timeoutMs or the
    // part is malformed. A part counts once the delimiter after it is in:
    // until then a viewer could not tell it is whole.
    std::optional<std::vector<std::uint8_t>> NextPart(int timeoutMs = 3000) {
        const std::size_t headEnd = ReadUntil("\r\n\r\n", 0, timeoutMs);
        if (headEnd == std::string::npos) return std::nullopt;
        const std::string head = m_buffer.substr(0, headEnd);
        if (head.rfind(kBoundary, 0) != 0 ||
            head.find("\r\nContent-Type: image/jpeg\r\n") == std::string::npos) {
            ADD_FAILURE() << "part head: " << head;
            return std::nullopt;
        }
        const std::size_t lengthAt = head.find("Content-Length: ");
        if (lengthAt == std::string::npos) return std::nullopt;
        const std::size_t length = std::stoul(head.substr(lengthAt + 16));
        const std::size_t bodyAt = headEnd + 4;
        const std::size_t delimiterLength = 2 + std::strlen(kBoundary);
        if (!ReadAtLeast(bodyAt + length + delimiterLength, timeoutMs)) return std::nullopt;
        std::vector<std::uint8_t> body(m_buffer.begin() + static_cast<long>(bodyAt),
                                       m_buffer.begin() + static_cast<long>(bodyAt + length));
        EXPECT_EQ(m_buffer.substr(bodyAt + length, delimiterLength),
                  std::string("\r\n") + kBoundary);
        m_buffer.erase(0, bodyAt + length + 2);
        return body;
    }

    // Parts read, by reading for the given time.
    int CountParts(std::chrono::milliseconds during) {
        const auto end = Clock::now() + during;
        int parts = 0;
        while (Clock::now() < end) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (!NextPart(std::max(left, 1))) break;
            ++parts;
        }
        return parts;
    }

private:
    bool ReadSome(int timeoutMs) {
        pollfd ready{m_fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) return false;
        char block[65536];
        const ssize_t got = recv(m_fd, block, sizeof block, 0);
        if (got <= 0) return false;
        m_buffer.append(block, static_cast<std::size_t>(got));
        return true;
    }
    std::size_t ReadUntil(const std::string& token, std::size_t from, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t at = m_buffer.find(token, from);
            if (at != std::string::npos) return at;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return std::string::npos;
        }
    }
    bool ReadAtLeast(std::size_t bytes, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_buffer.size() < bytes) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }

    int m_fd = -1;
    std::string m_buffer;
};

class StreamEndpointServerTest : public ::testing::Test {
protected:
    ~StreamEndpointServerTest() override {
        StopFrames();
        web.StopServer();
    }

    void Start(int maxStreams = 100, int writableTimeoutMs = 10000,
               const std::string& user = kUser) {
        folder.Write("WebServer.config.xml", SettingsFile(maxStreams, writableTimeoutMs));
        folder.Write("root/index.html", "<html></html>\n");
        web.SetSettingsFolder(folder.Path());
        ASSERT_TRUE(web.InitServer(&log.Log(), "127.0.0.1", port, folder.Path() + "/root", user,
                                   user.empty() ? std::string() : Digest(kPassword), false));
    }
    // New frames every intervalMs on a thread of their own, as the window hands them.
    void FeedFrames(int width, int height, int intervalMs) {
        m_feeding = true;
        m_feeder = std::thread([=, this] {
            for (unsigned n = 0; m_feeding; ++n) {
                web.SetPicture(NumberedFrame(width, height, n), height, width);
                m_framesFed = static_cast<int>(n + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        });
    }
    void StopFrames() {
        m_feeding = false;
        if (m_feeder.joinable()) m_feeder.join();
    }
    int FramesFed() const { return m_framesFed.load(); }
    // Access-log lines of streams that have ended.
    std::size_t StreamLogLines() const {
        std::size_t lines = 0;
        for (const std::string& entry : log.Entries()) {
            if (entry.find("/stream.mjpg") != std::string::npos) ++lines;
        }
        return lines;
    }

    std::string StreamLine(int width, int height, const std::string& digest) const {
        return "GET /stream.mjpg?user=webuser&digest=" + digest +
               "&width=" + std::to_string(width) + "&height=" + std::to_string(height) +
               " HTTP/1.0";
    }

    TempFolder folder;
    TestLog log;
    uint16_t port = FreeLoopbackPort();
    CWebServer web;
    const std::string digest = Digest(kPassword);

private:
    std::thread m_feeder;
    std::atomic<bool> m_feeding{false};
    std::atomic<int> m_framesFed{0};
};

// Whether the server closes the connection within timeoutMs; what the
// viewer had not read yet stands before the end and is read away.
bool EndsWithin(int fd, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char block[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
        if (recv(fd, block, sizeof block, 0) <= 0) return true;
    }
}

std::string HeaderValue(const std::string& head, const std::string& name) {
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const std::size_t begin = at + name.size() + 4;
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

TEST_F(StreamEndpointServerTest, PartsDecodeToTheAskedSizeAndFollowTheFrames) {
    Start();
    FeedFrames(320, 240, 40);
    struct Case {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    for (const Case& c : {Case{160, 120, 160, 120}, Case{0, 0, 320, 240}, Case{640, 480, 320, 240},
                          Case{319, 210000, 319, 240}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        StreamViewer viewer(port, StreamLine(c.width, c.height, digest));
        const std::string head = viewer.Head();
        ASSERT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.0 200 OK");
        EXPECT_EQ(HeaderValue(head, "Content-Type"),
                  "multipart/x-mixed-replace; boundary=lookhavenframe");
        EXPECT_NE(HeaderValue(head, "Cache-Control").find("no-cache"), std::string::npos);
        EXPECT_EQ(HeaderValue(head, "Content-Length"), "");
        std::vector<std::vector<std::uint8_t>> parts;
        for (int i = 0; i < 4; ++i) {
            auto part = viewer.NextPart();
            ASSERT_TRUE(part.has_value()) << "part " << i;
            parts.push_back(std::move(*part));
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto decoded = DecodeWith("djpeg -pnm", parts[i]);
            ASSERT_TRUE(decoded.has_value()) << "part " << i;
            EXPECT_EQ(decoded->width, c.expectedWidth);
            EXPECT_EQ(decoded->height, c.expectedHeight);
            if (i > 0) {
                EXPECT_NE(parts[i], parts[i - 1]) << "part " << i << " repeats a frame";
            }
        }
    }
}

TEST_F(StreamEndpointServerTest, APartIsTheSnapshotOfItsFrame) {
    Start();
    web.SetPicture(NumberedFrame(320, 240, 7), 240, 320);
    StreamViewer viewer(port, StreamLine(200, 100, digest));
    ASSERT_FALSE(viewer.Head().empty());
    const auto part = viewer.NextPart();
    ASSERT_TRUE(part.has_value());

    const int client = ConnectLoopback(port);
    SendAll(client, "GET /image%20?user=webuser%20digest=" + digest +
                        "%20width=200%20height=100 HTTP/1.0\r\n\r\n");
    const std::string raw = ReadUntilClosed(client);
    close(client);
    const std::size_t bodyAt = raw.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos);
    EXPECT_EQ(std::string(part->begin(), part->end()), raw.substr(bodyAt + 4));
}

TEST_F(StreamEndpointServerTest, TheFirstFrameStartsAStreamThatWaitedForIt) {
    Start();
    StreamViewer viewer(port, StreamLine(160, 120, digest));
    ASSERT_FALSE(viewer.Head().empty());
    EXPECT_FALSE(viewer.NextPart(300).has_value());
    FeedFrames(320, 240, 40);
    const auto part = viewer.NextPart();
    ASSERT_TRUE(part.has_value());
    EXPECT_TRUE(DecodeWith("djpeg -pnm", *part).has_value());
}

TEST_F(StreamEndpointServerTest, HeadGivesTheStreamsHeadAlone) {
    Start();
    web.SetPicture(NumberedFrame(320, 240, 1), 240, 320);
    const int client = ConnectLoopback(port);
    SendAll(client, "HEAD /stream.mjpg?user=webuser&digest=" + digest +
                        "&width=160&height=120 HTTP/1.0\r\n\r\n");
    const std::string raw = ReadUntilClosed(client);
    close(client);
    const std::size_t headEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << raw;
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "HTTP/1.0 200 OK");
    EXPECT_EQ(HeaderValue(raw.substr(0, headEnd), "Content-Type"),
              "multipart/x-mixed-replace; boundary=lookhavenframe");
    EXPECT_EQ(raw.substr(headEnd + 4), "");
}

TEST_F(StreamEndpointServerTest, RefusedRequestsGetAStatusAndNoStream) {
    Start();
    web.SetPicture(NumberedFrame(320, 240, 1), 240, 320);
    struct Case {
        const char* what;
        std::string requestLine;
        const char* statusLine;
    };
    const Case cases[] = {
        {"wrong digest", StreamLine(160, 120, Digest("guess")), "HTTP/1.0 401 Unauthorized"},
        {"other user",
         "GET /stream.mjpg?user=someone&digest=" + digest + "&width=160&height=120 HTTP/1.0",
         "HTTP/1.0 401 Unauthorized"},
        {"no query", "GET /stream.mjpg HTTP/1.0", "HTTP/1.0 401 Unauthorized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int client = ConnectLoopback(port);
        SendAll(client, c.requestLine + "\r\n\r\n");
        const std::string raw = ReadUntilClosed(client);
        close(client);
        EXPECT_EQ(raw.substr(0, raw.find("\r\n")), c.statusLine);
        EXPECT_EQ(raw.find("WWW-Authenticate"), std::string::npos);
        EXPECT_EQ(raw.find("multipart"), std::string::npos);
    }
}

TEST_F(StreamEndpointServerTest, NoStoredLoginGivesNoStream) {
    Start(100, 10000, "");
    web.SetPicture(NumberedFrame(320, 240, 1), 240, 320);
    const int client = ConnectLoopback(port);
    SendAll(client, "GET /stream.mjpg?user=&digest=&width=160&height=120 HTTP/1.0\r\n\r\n");
    const std::string raw = ReadUntilClosed(client);
    close(client);
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "HTTP/1.0 401 Unauthorized");
}

TEST_F(StreamEndpointServerTest, PastTheLimitIs503UntilAStreamEnds) {
    Start(2);
    web.SetPicture(NumberedFrame(320, 240, 1), 240, 320);
    auto first = std::make_unique<StreamViewer>(port, StreamLine(160, 120, digest));
    StreamViewer second(port, StreamLine(160, 120, digest));
    ASSERT_EQ(first->Head().substr(0, 15), "HTTP/1.0 200 OK");
    ASSERT_EQ(second.Head().substr(0, 15), "HTTP/1.0 200 OK");

    StreamViewer third(port, StreamLine(160, 120, digest));
    EXPECT_EQ(third.Head().substr(0, 24), "HTTP/1.0 503 Service Una");

    // The poller sees the close at once; a new viewer then fits.
    first->Close();
    const auto until = Clock::now() + std::chrono::seconds(3);
    std::string head;
    while (Clock::now() < until) {
        StreamViewer again(port, StreamLine(160, 120, digest));
        head = again.Head();
        if (head.rfind("HTTP/1.0 200 OK", 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(head.substr(0, 15), "HTTP/1.0 200 OK");
}

TEST_F(StreamEndpointServerTest, AStalledViewerIsClosedAfterTheWriteTimeoutAndOthersKeepTheirRate) {
    constexpr int kTimeoutMs = 1000;
    constexpr int kIntervalMs = 50;
    Start(100, kTimeoutMs);
    FeedFrames(640, 480, kIntervalMs);
    StreamViewer stalled(port, StreamLine(0, 0, digest), 4096);
    StreamViewer reader(port, StreamLine(0, 0, digest));
    ASSERT_FALSE(reader.Head().empty());

    // The reader keeps reading until the server has ended the stalled viewer,
    // which writes that stream's log line (the reader's is still open). The
    // stalled socket stays unread meanwhile: reading would let the server
    // write to it again. Its time-out runs once the kernel's buffers towards
    // it are full, which takes a while: the limit allows for that.
    const auto until = Clock::now() + std::chrono::milliseconds(kTimeoutMs + 5000);
    auto lastPart = Clock::now();
    auto longestGap = Clock::duration::zero();
    int parts = 0;
    while (StreamLogLines() == 0 && Clock::now() < until) {
        if (!reader.NextPart(kTimeoutMs * 3)) break;
        ++parts;
        longestGap = std::max(longestGap, Clock::now() - lastPart);
        lastPart = Clock::now();
    }
    EXPECT_EQ(StreamLogLines(), 1u);
    EXPECT_TRUE(EndsWithin(stalled.Fd(), 1000));
    // A server that waited on the stalled viewer would have held the reader
    // back for the whole time-out; a loaded machine delays a part a little.
    EXPECT_GT(parts, 5);
    EXPECT_LT(longestGap, std::chrono::milliseconds(kTimeoutMs / 2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()
        << " ms without a part, " << parts << " parts";
}

TEST_F(StreamEndpointServerTest, StopEndsEveryStreamWithinTwoSeconds) {
    Start();
    FeedFrames(320, 240, 40);
    std::vector<std::unique_ptr<StreamViewer>> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<StreamViewer>(port, StreamLine(160, 120, digest)));
        ASSERT_FALSE(viewers.back()->Head().empty());
    }
    StopFrames();
    const auto stopAt = Clock::now();
    web.StopServer();
    for (auto& viewer : viewers) {
        const int left =
            2000 - static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt)
                           .count());
        EXPECT_TRUE(EndsWithin(viewer->Fd(), std::max(left, 0)));
    }
}

TEST_F(StreamEndpointServerTest, TheStreamsLogLineHidesTheDigestAndCountsTheBytes) {
    Start();
    FeedFrames(320, 240, 40);
    {
        StreamViewer viewer(port, StreamLine(160, 120, digest));
        ASSERT_FALSE(viewer.Head().empty());
        ASSERT_TRUE(viewer.NextPart().has_value());
        ASSERT_TRUE(viewer.NextPart().has_value());
    }
    StopFrames();
    web.StopServer();
    std::vector<LogItem> lines;
    for (const LogItem& item : log.Items()) {
        EXPECT_EQ(item.entry.find(digest), std::string::npos) << item.entry;
        if (item.entry.find("/stream.mjpg") != std::string::npos) lines.push_back(item);
    }
    ASSERT_EQ(lines.size(), 1u);
    // Filed like every other access line of the program's worker.
    EXPECT_EQ(lines[0].unit, "MyHttpClient");
    EXPECT_EQ(lines[0].function, "CHttpClient::PostLog");
    const std::string& line = lines[0].entry;
    EXPECT_NE(line.find("\"GET /stream.mjpg?user=webuser&digest=***&width=160&height=120 "
                        "HTTP/1.0\" 200 "),
              std::string::npos)
        << line;
    const long bytes = std::stol(line.substr(line.rfind("200 ") + 4));
    EXPECT_GT(bytes, 2 * 100);
}

}  // namespace
