#pragma once
// A running server with its live stream on 127.0.0.1, frames fed as a camera
// hands them, and a viewer that reads the stream part by part, each part
// checked whole (its declared length, then the boundary).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "WebServer.h"

namespace lhtest {

extern const char kStreamUser[];
extern const char kStreamPassword[];

std::string Digest(const std::string& text);
std::string StreamSettingsFile(int maxStreams, int writableTimeoutMs);
// A frame that differs from its neighbours everywhere: noise seeded by its
// number, so its JPEG is large and no two frames encode alike.
std::shared_ptr<const Image> NumberedFrame(int width, int height, unsigned number);
// Whether the server closes the connection within timeoutMs; what the
// viewer had not read yet stands before the end and is read away.
bool EndsWithin(int fd, int timeoutMs);
std::string HeaderValue(const std::string& head, const std::string& name);
// Seconds since the epoch on the wall clock, as X-Timestamp counts them.
double WallSeconds();

// One viewer: the request out, then the response head and the parts read
// as they come.
class StreamClient {
public:
    StreamClient(uint16_t port, const std::string& requestLine, int receiveBuffer = 0);
    ~StreamClient() { Close(); }
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;
    void Close();
    int Fd() const { return m_fd; }

    // The response head without its blank line; empty when none came.
    std::string Head(int timeoutMs = 3000);
    // The next part's JPEG; nullopt when none arrives within timeoutMs or the
    // part is malformed. A part counts once the delimiter after it is in:
    // until then a viewer could not tell it is whole.
    std::optional<std::vector<std::uint8_t>> NextPart(int timeoutMs = 3000);
    // The X-Timestamp of the last part NextPart gave, in seconds since the epoch.
    double LastCaptureTime() const { return m_lastCaptureTime; }
    // Parts read, by reading for the given time.
    int CountParts(std::chrono::milliseconds during);
    // From now on reads take at most bytesPerSecond, in small steps, as a
    // viewer on a slow link does.
    void ReadSlowly(std::size_t bytesPerSecond);

private:
    bool ReadSome(int timeoutMs);
    std::size_t ReadUntil(const std::string& token, int timeoutMs);
    bool ReadAtLeast(std::size_t bytes, int timeoutMs);

    int m_fd = -1;
    std::string m_buffer;
    double m_lastCaptureTime = 0;
    std::size_t m_bytesPerSecond = 0;  // 0: as fast as the bytes come
    std::chrono::steady_clock::time_point m_slowSince;
    std::size_t m_slowBytes = 0;
};

class StreamServerTest : public ::testing::Test {
protected:
    ~StreamServerTest() override;

    void Start(int maxStreams = 100, int writableTimeoutMs = 10000,
               const std::string& user = kStreamUser);
    // New frames every intervalMs on a thread of their own, as the window hands them.
    void FeedFrames(int width, int height, int intervalMs);
    void StopFrames();
    int FramesFed() const { return m_framesFed.load(); }
    // Access-log lines of streams that have ended.
    std::size_t StreamLogLines() const;
    std::string StreamLine(int width, int height, const std::string& digest) const;

    TempFolder folder;
    TestLog log;
    uint16_t port = FreeLoopbackPort();
    CWebServer web;
    const std::string digest = Digest(kStreamPassword);

private:
    std::thread m_feeder;
    std::atomic<bool> m_feeding{false};
    std::atomic<int> m_framesFed{0};
};

}  // namespace lhtest
