// Clients that ask for a big file and do not read it cost a record in the
// poller, not a worker: the rest of a blocked answer goes out as the client
// takes it, a client that takes nothing for the write time-out is reset,
// and one that reads slowly but steadily gets everything, then its next
// answer on the same connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "HttpFixture.h"
#include "Net.h"
#include "WinsockExtensions.h"

namespace {

using namespace lhtest;

constexpr std::size_t kBigFileSize = 8 * 1024 * 1024;
constexpr int kSmallReceiveBuffer = 16 * 1024;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i / 4093) % 26);
    return bytes;
}

class BlockedAnswerTest : public HttpFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // As the program at start: sendfile has no flag against SIGPIPE, and
        // Stop cuts connections that a send may still be writing to.
        int major = 0, minor = 0;
        ASSERT_TRUE(NetStartup(&major, &minor));
        g_WinsockExtensions.SetKernelSend(GetParam());
        settings.ThreadPoolSize = 2;
        settings.Timeout = 30000;
        AddDirectory("\\");
        root.Write("big.bin", Pattern(kBigFileSize));
        root.Write("small.txt", "small answer\n");
    }
    void TearDown() override { g_WinsockExtensions.SetKernelSend(true); }

    // A client with a small window that asks for the big file and reads nothing.
    int AskAndNeverRead() {
        const int client = ConnectLoopback(settings.Port, kSmallReceiveBuffer);
        EXPECT_GE(client, 0);
        SendAll(client, "GET /big.bin HTTP/1.0\r\n\r\n");
        return client;
    }
};

TEST_P(BlockedAnswerTest, ClientsThatNeverReadLeaveTheWorkersFree) {
    // Long enough that a worker waiting on them would outlast every wait below.
    settings.WritableTimeout = 60000;
    StartServer();
    std::vector<int> stalled;
    for (int i = 0; i < 5; ++i) stalled.push_back(AskAndNeverRead());
    // Each of them has its head out before the page is asked for, so each has
    // been through a worker.
    for (int client : stalled) {
        pollfd p{client, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 10000), 1);
    }
    for (int round = 0; round < 3; ++round) {
        const HttpResponse page = Exchange("GET /small.txt HTTP/1.0\r\n\r\n");
        EXPECT_EQ(page.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(page.body, "small answer\n");
    }
    for (int client : stalled) close(client);
}

TEST_P(BlockedAnswerTest, AClientThatTakesNothingIsResetAtTheWriteTimeout) {
    settings.WritableTimeout = 1000;
    StartServer();
    const int client = AskAndNeverRead();
    // Well past the time-out; then everything the connection still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * settings.WritableTimeout));
    std::string got;
    // Reset, not closed in order: the server keeps nothing queued for it.
    EXPECT_EQ(ConnectionEnd(client, 5000, &got), ECONNRESET);
    close(client);
    EXPECT_EQ(got.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << got.substr(0, 80);
    EXPECT_LT(got.size(), kBigFileSize) << "the whole file went to a client that took nothing";
}

TEST_P(BlockedAnswerTest, ASlowSteadyReaderGetsTheWholeFileAndItsNextAnswer) {
    // Shorter than the whole transfer, longer than any pause between reads.
    settings.WritableTimeout = 700;
    StartServer();
    const int client = ConnectLoopback(settings.Port, kSmallReceiveBuffer);
    ASSERT_GE(client, 0);
    SendAll(client, "GET /big.bin HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    std::string got;
    const std::size_t wanted = kBigFileSize + 200;  // the head is shorter than 200 bytes
    const auto start = std::chrono::steady_clock::now();
    std::size_t headEnd = std::string::npos;
    char buffer[64 * 1024];
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) break;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos) headEnd = got.find("\r\n\r\n");
        if (headEnd != std::string::npos && got.size() >= headEnd + 4 + kBigFileSize) break;
        ASSERT_LT(got.size(), wanted);
    }
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_GT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(settings.WritableTimeout))
        << "the file went out faster than the time-out: nothing was checked";
    ASSERT_EQ(got.size(), headEnd + 4 + kBigFileSize) << "the answer was cut";
    EXPECT_TRUE(got.compare(headEnd + 4, kBigFileSize, Pattern(kBigFileSize)) == 0);

    // The poller gave the connection back to the waiting ones.
    SendAll(client, "GET /small.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    std::string next;
    while (next.find("small answer\n") == std::string::npos) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) break;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        next.append(buffer, static_cast<std::size_t>(n));
    }
    close(client);
    EXPECT_EQ(next.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << next.substr(0, 80);
    EXPECT_NE(next.find("\r\n\r\nsmall answer\n"), std::string::npos) << next.substr(0, 200);
}

TEST_P(BlockedAnswerTest, StopClosesTheAnswersThePollerHolds) {
    settings.WritableTimeout = 60000;
    StartServer();
    const int client = AskAndNeverRead();
    pollfd p{client, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    server->Stop();
    const std::string got = ReadUntilClosed(client, 5000);
    EXPECT_TRUE(PeerClosed(client, 0));
    close(client);
    EXPECT_LT(got.size(), kBigFileSize);
}

INSTANTIATE_TEST_SUITE_P(Sends, BlockedAnswerTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "Sendfile" : "WrapperSends");
                         });

}  // namespace
