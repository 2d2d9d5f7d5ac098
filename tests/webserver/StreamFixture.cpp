/*
 * Runs a web server from settings written to a temporary folder, feeds it generated frames from a
 * thread and takes its multipart stream apart as a viewer would. StreamClient gathers received
 * bytes in one buffer, and Head and NextPart cut finished pieces off its front, so Head has to
 * come before the first NextPart. Waits run against a deadline, and bytes that arrived before a
 * time-out stay buffered for the next call. The feeder thread uses the server, so it is joined
 * before the server stops.
 */
#include "StreamFixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "Md5.h"

namespace lhtest {

using Clock = std::chrono::steady_clock;

const char kStreamUser[] = "webuser";
const char kStreamPassword[] = "secret";

namespace {

// The Content-Type header names the boundary without the two leading dashes that the stream itself
// carries.
const char kBoundary[] = "--lookhavenframe\r\n";

}  // namespace

std::string Digest(const std::string& text) {
    std::string digest;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(Md5HexDigest(text, digest));
    return digest;
}

std::string StreamSettingsFile(int maxStreams, int writableTimeoutMs) {
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<WebServer><GENERAL>"
           "<Directories>1</Directories><ThreadPoolSize>2</ThreadPoolSize>"
           "<MaxStreams>" +
           std::to_string(maxStreams) + "</MaxStreams><WritableTimeout>" +
           std::to_string(writableTimeoutMs) +
           "</WritableTimeout><MimeRegistred>1</MimeRegistred></GENERAL>"
           "<DIR0><Alias>/</Alias><DefaultFile>index.html</DefaultFile></DIR0>"
           "<MIME><MIME1><KEY>JPG</KEY><VALUE>image/jpeg</VALUE></MIME1></MIME></WebServer>\n";
}

std::shared_ptr<const Image> NumberedFrame(int width, int height, unsigned number) {
    Image frame(width, height);
    // The same number always gives the same picture. Unsigned arithmetic wraps, so no number
    // overflows: frame 0 starts from 1, frame 1 from 2654435762.
    std::uint32_t state = number * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Two channels take the high bits of the state, as the low bits of such a generator
            // repeat quickly. The third is a gradient that moves by 40 per frame and wraps at 256:
            // x 200, y 100, number 1 gives 341 - 1 = 340, stored as 84.
            frame.SetPixelColor(x, y,
                                BgrColor{static_cast<std::uint8_t>(state >> 24),
                                         static_cast<std::uint8_t>(state >> 16),
                                         static_cast<std::uint8_t>(x + y + number * 40)});
        }
    }
    return std::make_shared<const Image>(std::move(frame));
}

bool EndsWithin(int fd, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char block[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        // A negative time-out would make poll wait without end, hence the floor of 0.
        if (poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
        // An orderly close (0) and a reset (-1) both count as the end.
        if (recv(fd, block, sizeof block, 0) <= 0) return true;
    }
}

std::string HeaderValue(const std::string& head, const std::string& name) {
    // The line break in front keeps a name from matching inside another line, so the first line is
    // never taken for a header.
    const std::size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 4 covers the line break and the ": ". For the last header no line break follows, and
    // substr then runs to the end of the head.
    const std::size_t begin = at + name.size() + 4;
    return head.substr(begin, head.find("\r\n", begin) - begin);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

StreamClient::StreamClient(uint16_t port, const std::string& requestLine, int receiveBuffer) {
    m_fd = ConnectLoopback(port, receiveBuffer);
    EXPECT_GE(m_fd, 0);
    SendAll(m_fd, requestLine + "\r\n\r\n");
}

void StreamClient::Close() {
    // Setting m_fd to -1 lets the destructor call this again without closing a descriptor that has
    // been reused since.
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

std::string StreamClient::Head(int timeoutMs) {
    const std::size_t end = ReadUntil("\r\n\r\n", timeoutMs);
    if (end == std::string::npos) return {};
    std::string head = m_buffer.substr(0, end);
    // Bytes behind the blank line may already belong to the first part, so they stay in the
    // buffer.
    m_buffer.erase(0, end + 4);
    return head;
}

// Nothing leaves the buffer until the part is complete, so a call after a time-out resumes the
// same part. A malformed part is also recorded as a test failure, which a time-out is not.
std::optional<std::vector<std::uint8_t>> StreamClient::NextPart(int timeoutMs) {
    const std::size_t headEnd = ReadUntil("\r\n\r\n", timeoutMs);
    if (headEnd == std::string::npos) return std::nullopt;
    const std::string head = m_buffer.substr(0, headEnd);
    if (head.rfind(kBoundary, 0) != 0 ||
        head.find("\r\nContent-Type: image/jpeg\r\n") == std::string::npos) {
        ADD_FAILURE() << "part head: " << head.substr(0, 200);
        return std::nullopt;
    }
    const std::string timestamp = HeaderValue(head, "X-Timestamp");
    if (!std::regex_match(timestamp, std::regex("[0-9]+\\.[0-9]{3}"))) {
        ADD_FAILURE() << "part head: " << head;
        return std::nullopt;
    }
    const std::size_t lengthAt = head.find("Content-Length: ");
    if (lengthAt == std::string::npos) return std::nullopt;
    const std::size_t length = std::stoul(head.substr(lengthAt + 16));
    const std::size_t bodyAt = headEnd + 4;
    // The delimiter is a line break and the 18-byte boundary line, 20 bytes. With the head ending
    // at 100 and a length of 5000, the body starts at 104 and 5124 bytes are needed.
    const std::size_t delimiterLength = 2 + std::strlen(kBoundary);
    // The body gets a fresh timeoutMs, apart from the one spent on the head.
    if (!ReadAtLeast(bodyAt + length + delimiterLength, timeoutMs)) return std::nullopt;
    std::vector<std::uint8_t> body(m_buffer.begin() + static_cast<long>(bodyAt),
                                   m_buffer.begin() + static_cast<long>(bodyAt + length));
    if (m_buffer.compare(bodyAt + length, delimiterLength, std::string("\r\n") + kBoundary) != 0) {
        ADD_FAILURE() << "no boundary after the part's " << length << " bytes";
        return std::nullopt;
    }
    // Only the line break goes; the boundary stays as the start of the next part's head.
    m_buffer.erase(0, bodyAt + length + 2);
    m_lastCaptureTime = std::stod(timestamp);
    return body;
}

int StreamClient::CountParts(std::chrono::milliseconds during) {
    const auto end = Clock::now() + during;
    int parts = 0;
    while (Clock::now() < end) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        // The remaining time rounds down to 0 in the last millisecond, and ReadUntil would not
        // read at all with that.
        if (!NextPart(std::max(left, 1))) break;
        ++parts;
    }
    return parts;
}

void StreamClient::ReadSlowly(std::size_t bytesPerSecond) {
    m_bytesPerSecond = bytesPerSecond;
    // The rate counts from here, so bytes read earlier are not charged to it.
    m_slowSince = Clock::now();
    m_slowBytes = 0;
}

bool StreamClient::ReadSome(int timeoutMs) {
    std::size_t step = 65536;
    if (m_bytesPerSecond > 0) {
        // Each step waits until the bytes taken so far fit the rate.
        step = std::max<std::size_t>(m_bytesPerSecond / 50, 1);
        std::this_thread::sleep_until(
            m_slowSince + std::chrono::microseconds(m_slowBytes * 1'000'000 / m_bytesPerSecond));
    }
    pollfd ready{m_fd, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char block[65536];
    const ssize_t got = recv(m_fd, block, std::min(sizeof block, step), 0);
    // A close, an error and a time-out all look alike to the callers; EndsWithin is the one that
    // tells an end apart.
    if (got <= 0) return false;
    m_buffer.append(block, static_cast<std::size_t>(got));
    m_slowBytes += static_cast<std::size_t>(got);
    return true;
}

std::size_t StreamClient::ReadUntil(const std::string& token, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The whole buffer is searched after each read, since the token may be split across two. A
        // token already buffered is found even when no time is left.
        const std::size_t at = m_buffer.find(token);
        if (at != std::string::npos) return at;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
            return std::string::npos;
    }
}

bool StreamClient::ReadAtLeast(std::size_t bytes, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_buffer.size() < bytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
}

// Runs after a failed ASSERT too. Destroying a thread that is still joinable would terminate the
// whole test program.
StreamServerTest::~StreamServerTest() {
    StopFrames();
    web.StopServer();
}

// The settings file has to be in place before InitServer. A failed ASSERT here leaves only Start,
// not the test that called it.
void StreamServerTest::Start(int maxStreams, int writableTimeoutMs, const std::string& user) {
    folder.Write("WebServer.config.xml", StreamSettingsFile(maxStreams, writableTimeoutMs));
    folder.Write("root/index.html", "<html></html>\n");
    web.SetSettingsFolder(folder.Path());
    ASSERT_TRUE(web.InitServer(&log.Log(), "127.0.0.1", port, folder.Path() + "/root", user,
                               user.empty() ? std::string() : Digest(kStreamPassword), false));
}

void StreamServerTest::FeedFrames(int width, int height, int intervalMs) {
    // Set before the thread starts, or its loop could end at once. One feeder runs at a time: call
    // StopFrames before feeding again, as assigning over a running thread terminates the program.
    m_feeding = true;
    m_feeder = std::thread([=, this] {
        for (unsigned n = 0; m_feeding; ++n) {
            web.SetPicture(NumberedFrame(width, height, n), height, width);
            // Counted after the hand-over, so FramesFed never includes a frame the server has not
            // been given.
            m_framesFed = static_cast<int>(n + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

void StreamServerTest::StopFrames() {
    m_feeding = false;
    // The feeder sees the flag after its sleep, so this can take about one interval. Without a
    // feeder it does nothing.
    if (m_feeder.joinable()) m_feeder.join();
}

std::size_t StreamServerTest::StreamLogLines() const {
    std::size_t lines = 0;
    for (const std::string& entry : log.Entries()) {
        if (entry.find("/stream.mjpg") != std::string::npos) ++lines;
    }
    return lines;
}

// The digest is a parameter that hides the fixture's own, so a test can send a wrong one.
std::string StreamServerTest::StreamLine(int width, int height, const std::string& digest) const {
    return "GET /stream.mjpg?user=webuser&digest=" + digest + "&width=" + std::to_string(width) +
           "&height=" + std::to_string(height) + " HTTP/1.0";
}

}  // namespace lhtest
