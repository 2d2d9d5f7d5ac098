// How the live stream flows to viewers that do not read at its pace: one that
// pauses gets whole parts afterwards, one that reads slowly skips frames and
// stays near live without being cut off, one that stalls is reset at the
// write time-out, and one that closes its end ends its stream at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "StreamFixture.h"

namespace {

using namespace lhtest;
using Clock = std::chrono::steady_clock;

using StreamFlowServerTest = StreamServerTest;

// Noise frames of this size encode to about 60 KB: a stream of about
// 1.5 MB/s at one frame every 40 ms.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kIntervalMs = 40;

// A viewer let in (its head read) within timeoutMs, trying again while the
// stream limit refuses it; null when none was.
std::unique_ptr<StreamClient> Admitted(uint16_t port, const std::string& requestLine,
                                       int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        auto viewer = std::make_unique<StreamClient>(port, requestLine);
        if (viewer->Head().rfind("HTTP/1.0 200 OK", 0) == 0) return viewer;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < until);
    return nullptr;
}

TEST_F(StreamFlowServerTest, AViewerThatPausedGetsEveryPartWhole) {
    Start();
    FeedFrames(kWidth, kHeight, kIntervalMs);
    // A small window: the server's socket is full long before a part is out,
    // and newer frames arrive while one is half sent.
    StreamClient viewer(port, StreamLine(0, 0, digest), 4096);
    ASSERT_EQ(viewer.Head().substr(0, 15), "HTTP/1.0 200 OK");
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kIntervalMs));
    int parts = 0;
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until && viewer.NextPart()) ++parts;
    // NextPart fails a part whose declared length is not followed by the boundary.
    EXPECT_GE(parts, 5);
    EXPECT_FALSE(HasFailure()) << parts << " whole parts first";
}

TEST_F(StreamFlowServerTest, AViewerReadingSlowlySkipsFramesAndStaysNearLive) {
    Start();
    FeedFrames(kWidth, kHeight, kIntervalMs);
    // A viewer on a slow link: it takes bytes as they come, so little waits
    // in its own socket.
    StreamClient viewer(port, StreamLine(0, 0, digest), 16 * 1024);
    ASSERT_EQ(viewer.Head().substr(0, 15), "HTTP/1.0 200 OK");
    // About a fifteenth of the stream's rate (still well below it where
    // sanitizers slow the encodes down), for long enough that frames the
    // kernel kept would put it seconds behind.
    viewer.ReadSlowly(100 * 1000);
    const int fedBefore = FramesFed();
    const auto readingSince = Clock::now();
    int parts = 0;
    double firstCapture = 0;
    while (Clock::now() < readingSince + std::chrono::seconds(4)) {
        ASSERT_TRUE(viewer.NextPart()) << "after " << parts << " parts";
        if (parts++ == 0) firstCapture = viewer.LastCaptureTime();
    }
    const double behind = WallSeconds() - viewer.LastCaptureTime();
    EXPECT_LT(behind, 1.5) << parts << " parts";
    // Skipping shows as capture times further apart than the frames came.
    const double frameSeconds = std::chrono::duration<double>(Clock::now() - readingSince).count() /
                                (FramesFed() - fedBefore);
    const double partSeconds = (viewer.LastCaptureTime() - firstCapture) / (parts - 1);
    EXPECT_GT(partSeconds, 1.5 * frameSeconds) << "no frame skipped";
}

TEST_F(StreamFlowServerTest, AViewerReadingSteadilyOutlivesTheWriteTimeout) {
    constexpr int kTimeoutMs = 600;
    Start(100, kTimeoutMs);
    FeedFrames(kWidth, kHeight, kIntervalMs);
    StreamClient viewer(port, StreamLine(0, 0, digest));
    ASSERT_EQ(viewer.Head().substr(0, 15), "HTTP/1.0 200 OK");
    // Slower than the stream, so the server's socket stays full, but never
    // stopping: each step takes a little.
    viewer.ReadSlowly(250 * 1000);
    int parts = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(5 * kTimeoutMs);
    while (Clock::now() < until) {
        ASSERT_TRUE(viewer.NextPart()) << "cut off after " << parts << " parts";
        ++parts;
    }
    EXPECT_EQ(StreamLogLines(), 0u);
}

TEST_F(StreamFlowServerTest, AStalledViewerIsResetAtTheWriteTimeoutAndItsSlotFreed) {
    constexpr int kTimeoutMs = 500;
    Start(1, kTimeoutMs);
    FeedFrames(kWidth, kHeight, kIntervalMs);
    StreamClient stalled(port, StreamLine(0, 0, digest), 4096);
    ASSERT_EQ(stalled.Head().substr(0, 15), "HTTP/1.0 200 OK");
    const auto stalledAt = Clock::now();
    // The one slot is taken until the server gives up on the stalled viewer.
    ASSERT_TRUE(log.Await(
        [](const LogItem& item) { return item.entry.find("/stream.mjpg") != std::string::npos; },
        std::chrono::milliseconds(kTimeoutMs + 1500)))
        << "not closed at the write time-out";
    EXPECT_GE(Clock::now() - stalledAt, std::chrono::milliseconds(kTimeoutMs));
    EXPECT_NE(Admitted(port, StreamLine(0, 0, digest), 1000), nullptr);
    // Reset, not closed in order: what the kernel still held for it is gone.
    EXPECT_EQ(ConnectionEnd(stalled.Fd(), 5000), ECONNRESET) << std::strerror(errno);
}

TEST_F(StreamFlowServerTest, AViewerClosingItsEndEndsItsStreamAtOnce) {
    Start(1);
    FeedFrames(kWidth, kHeight, kIntervalMs);
    struct Case {
        const char* what;
        bool reset;  // a reset after reading everything, else a half close
    };
    for (const Case& c : {Case{"half close", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.what);
        // The one slot: the stream before this one may still be ending.
        const auto viewer = Admitted(port, StreamLine(0, 0, digest), 2000);
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(viewer->NextPart());
        const std::size_t linesBefore = StreamLogLines();
        if (c.reset) {
            const linger abortive{1, 0};
            setsockopt(viewer->Fd(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            viewer->Close();
        } else {
            shutdown(viewer->Fd(), SHUT_WR);
            EXPECT_TRUE(EndsWithin(viewer->Fd(), 1000));
        }
        // A stream left running would hold the slot and never write its line.
        const auto until = Clock::now() + std::chrono::seconds(1);
        while (StreamLogLines() == linesBefore && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(StreamLogLines(), linesBefore + 1);
        EXPECT_NE(Admitted(port, StreamLine(0, 0, digest), 1000), nullptr);
    }
}

}  // namespace
