// The live stream of a running server on 127.0.0.1: parts decoded again with
// djpeg, the login and the stream limit, a viewer that stops reading, the
// server's stop and the access-log line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ExternalDecoder.h"
#include "StreamFixture.h"

namespace {

using namespace lhtest;
using Clock = std::chrono::steady_clock;

using StreamEndpointServerTest = StreamServerTest;

// The cases fix how the asked size meets the 320 x 240 frame: 160 x 120 is scaled down, 0 x 0
// gives the frame's own size, 640 x 480 is not enlarged, and 319 x 210000 gives 319 x 240, so
// width and height are capped each on its own.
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
        StreamClient viewer(port, StreamLine(c.width, c.height, digest));
        const std::string head = viewer.Head();
        ASSERT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.0 200 OK");
        EXPECT_EQ(HeaderValue(head, "Content-Type"),
                  "multipart/x-mixed-replace; boundary=lookhavenframe");
        EXPECT_NE(HeaderValue(head, "Cache-Control").find("no-cache"), std::string::npos);
        // A stream has no length known in advance. HeaderValue gives an empty string for a header
        // that is absent.
        EXPECT_EQ(HeaderValue(head, "Content-Length"), "");
        std::vector<std::vector<std::uint8_t>> parts;
        // All four parts are read before the first is decoded, so no djpeg run falls between two
        // reads.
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
            // Each fed frame is different noise, so two equal neighbours would mean one frame was
            // sent twice. The first part has nothing before it to compare with.
            if (i > 0) {
                EXPECT_NE(parts[i], parts[i - 1]) << "part " << i << " repeats a frame";
            }
        }
    }
}

// One picture is set and no feeder runs, so the stream and the snapshot request must both encode
// the same frame, and their JPEGs can be compared byte for byte. NextPart also waits for the
// boundary after the body, so the server has to send it without a second frame to prompt it.
TEST_F(StreamEndpointServerTest, APartIsTheSnapshotOfItsFrame) {
    Start();
    // SetPicture takes the height before the width, the reverse of NumberedFrame.
    web.SetPicture(NumberedFrame(320, 240, 7), 240, 320);
    StreamClient viewer(port, StreamLine(200, 100, digest));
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
    StreamClient viewer(port, StreamLine(160, 120, digest));
    ASSERT_FALSE(viewer.Head().empty());
    // No picture has been set yet, so the head is there but no part may come. A timed-out NextPart
    // keeps what it has received in the viewer's buffer, so the later call on the same viewer
    // loses nothing.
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
    // This returns once the server closes, so a HEAD request must not leave a stream open behind
    // it.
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
    // With a picture in place, a refusal below cannot come from having no frame to send.
    web.SetPicture(NumberedFrame(320, 240, 1), 240, 320);
    struct Case {
        const char* what;
        std::string requestLine;
        const char* statusLine;
        bool challenged;  // a login players can answer is asked for
    };
    // Only the request without a query expects a WWW-Authenticate header; the two that bring a
    // wrong login in the query get a plain 401. The first case sends a well-formed digest of
    // another password, so it is refused for its value and not its form.
    const Case cases[] = {
        {"wrong digest", StreamLine(160, 120, Digest("guess")), "HTTP/1.0 401 Unauthorized", false},
        {"other user",
         "GET /stream.mjpg?user=someone&digest=" + digest + "&width=160&height=120 HTTP/1.0",
         "HTTP/1.0 401 Unauthorized", false},
        {"no query", "GET /stream.mjpg HTTP/1.0", "HTTP/1.0 401 Unauthorized", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int client = ConnectLoopback(port);
        SendAll(client, c.requestLine + "\r\n\r\n");
        const std::string raw = ReadUntilClosed(client);
        close(client);
        EXPECT_EQ(raw.substr(0, raw.find("\r\n")), c.statusLine);
        EXPECT_EQ(raw.find("WWW-Authenticate") != std::string::npos, c.challenged);
        EXPECT_EQ(raw.find("multipart"), std::string::npos);
    }
}

// Start passes no digest when the user is empty. A request with a blank user and digest would then
// equal what is stored, and it must be refused all the same.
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
    auto first = std::make_unique<StreamClient>(port, StreamLine(160, 120, digest));
    StreamClient second(port, StreamLine(160, 120, digest));
    // Reading both heads proves that both streams were let in, so the two slots are taken before
    // the third viewer asks.
    ASSERT_EQ(first->Head().substr(0, 15), "HTTP/1.0 200 OK");
    ASSERT_EQ(second.Head().substr(0, 15), "HTTP/1.0 200 OK");

    StreamClient third(port, StreamLine(160, 120, digest));
    EXPECT_EQ(third.Head().substr(0, 24), "HTTP/1.0 503 Service Una");

    // The poller sees the close at once; a new viewer then fits.
    first->Close();
    // The server notices the close on a thread of its own, so the slot may come free a little
    // later. Each refused attempt is closed at the end of its pass, and the loop tries again every
    // 20 ms for up to three seconds.
    const auto until = Clock::now() + std::chrono::seconds(3);
    std::string head;
    while (Clock::now() < until) {
        StreamClient again(port, StreamLine(160, 120, digest));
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
    // The stalled viewer never reads, not even its head. Its small receive buffer and the
    // full-size 640 x 480 frames fill the connection sooner, which is what starts the write
    // time-out.
    StreamClient stalled(port, StreamLine(0, 0, digest), 4096);
    StreamClient reader(port, StreamLine(0, 0, digest));
    ASSERT_FALSE(reader.Head().empty());

    // The reader keeps reading until the server has ended the stalled viewer,
    // which writes that stream's log line (the reader's is still open). The
    // stalled socket stays unread meanwhile: reading would let the server
    // write to it again. Its time-out runs once the kernel's buffers towards
    // it are full, which takes a while: the limit allows for that.
    const auto until = Clock::now() + std::chrono::milliseconds(kTimeoutMs + 5000);
    // The gap is counted from before the first part, so a slow start counts as well.
    auto lastPart = Clock::now();
    auto longestGap = Clock::duration::zero();
    int parts = 0;
    while (StreamLogLines() == 0 && Clock::now() < until) {
        if (!reader.NextPart(kTimeoutMs * 3)) break;
        ++parts;
        longestGap = std::max(longestGap, Clock::now() - lastPart);
        lastPart = Clock::now();
    }
    // Exactly one line shows that the stalled stream has ended and that the reader's has not.
    EXPECT_EQ(StreamLogLines(), 1u);
    EXPECT_TRUE(EndsWithin(stalled.Fd(), 1000));
    // A server that waited on the stalled viewer would have held the reader
    // back for the whole time-out; a loaded machine delays a part a little.
    EXPECT_GT(parts, 5);
    // The bound is 500 ms, ten times the 50 ms between frames and half the time-out.
    EXPECT_LT(longestGap, std::chrono::milliseconds(kTimeoutMs / 2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()
        << " ms without a part, " << parts << " parts";
}

TEST_F(StreamEndpointServerTest, StopEndsEveryStreamWithinTwoSeconds) {
    Start();
    FeedFrames(320, 240, 40);
    std::vector<std::unique_ptr<StreamClient>> viewers;
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<StreamClient>(port, StreamLine(160, 120, digest)));
        ASSERT_FALSE(viewers.back()->Head().empty());
    }
    // The feeder stops first, so no new frame reaches the server while it shuts down.
    StopFrames();
    const auto stopAt = Clock::now();
    web.StopServer();
    for (auto& viewer : viewers) {
        // The viewers share one budget of two seconds that also covers StopServer: if that took
        // 600 ms, the first viewer has 1400 ms left. At 0, EndsWithin still looks at the
        // connection, so one already closed passes.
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
        StreamClient viewer(port, StreamLine(160, 120, digest));
        ASSERT_FALSE(viewer.Head().empty());
        ASSERT_TRUE(viewer.NextPart().has_value());
        ASSERT_TRUE(viewer.NextPart().has_value());
    }
    // The viewer is closed and the server stopped before the log is read, so the stream's line has
    // been written by then.
    StopFrames();
    web.StopServer();
    std::vector<LogItem> lines;
    for (const LogItem& item : log.Items()) {
        // Checked on every entry, so the digest may not show up in any other log line either.
        EXPECT_EQ(item.entry.find(digest), std::string::npos) << item.entry;
        if (item.entry.find("/stream.mjpg") != std::string::npos) lines.push_back(item);
    }
    ASSERT_EQ(lines.size(), 1u);
    // Filed like every other access line of the program's worker.
    EXPECT_EQ(lines[0].unit, "MyHttpClient");
    EXPECT_EQ(lines[0].function, "CHttpClient::PostLog");
    const std::string& line = lines[0].entry;
    // Only the digest's value is masked; the other parameters stay as they were sent.
    EXPECT_NE(line.find("\"GET /stream.mjpg?user=webuser&digest=***&width=160&height=120 "
                        "HTTP/1.0\" 200 "),
              std::string::npos)
        << line;
    // The byte count follows the status: a line holding "200 51234" gives 51234. The test read two
    // whole parts, so even a loose 100 bytes for each puts the count above 200.
    const long bytes = std::stol(line.substr(line.rfind("200 ") + 4));
    EXPECT_GT(bytes, 2 * 100);
}

}  // namespace
