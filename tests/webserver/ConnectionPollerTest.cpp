// Connections that wait (for their request, or between kept-alive requests)
// are held by the poller, not by workers: seen from clients on 127.0.0.1.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "HttpFixture.h"

namespace {

using namespace lhtest;
using namespace std::chrono;
using namespace std::chrono_literals;

long long MsSince(steady_clock::time_point start) {
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// Sends a request head that never ends, one byte every 50 ms, until the
// server closes the connection or `limit` passes; the milliseconds from the
// first byte to the close, or -1 when the server never closed it.
long long TrickleUntilClosed(uint16_t port, milliseconds limit) {
    int client = ConnectLoopback(port);
    const std::string head = "GET /a.txt HTTP/1.0\r\nX-Slow: " + std::string(1000, 'a');
    const auto start = steady_clock::now();
    long long closedAfter = -1;
    for (std::size_t i = 0; steady_clock::now() - start < limit; ++i) {
        if (send(client, &head[i % head.size()], 1, MSG_NOSIGNAL) != 1 || PeerClosed(client, 50)) {
            closedAfter = MsSince(start);
            break;
        }
    }
    close(client);
    return closedAfter;
}

class ConnectionPollerTest : public HttpFixture {
protected:
    void SetUp() override {
        // As the program does at start-up: a send to a closed connection fails
        // instead of ending the process.
        int major = 0, minor = 0;
        NetStartup(&major, &minor);
        AddDirectory("/");
        root.Write("a.txt", "hello");
        settings.ThreadPoolSize = 2;
    }
};

TEST_F(ConnectionPollerTest, MoreWaitingClientsThanWorkersDoNotHoldBackARequest) {
    settings.Timeout = 5000;
    StartServer();
    std::vector<int> waiting;
    for (int i = 0; i < 3 * settings.ThreadPoolSize; ++i) {
        waiting.push_back(ConnectLoopback(settings.Port));
        // Half of them idle, half of them in the middle of their request head.
        if (i % 2 == 1) SendAll(waiting.back(), "GET /a.txt HT");
    }
    std::this_thread::sleep_for(100ms);  // all of them accepted and waiting

    const auto start = steady_clock::now();
    const HttpResponse response = Exchange("GET /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_LT(MsSince(start), 1000) << "a waiting connection held a worker";
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(response.body, "hello");
    for (int fd : waiting) close(fd);
}

TEST_F(ConnectionPollerTest, KeptAliveConnectionsAreServedRequestAfterRequestAndClosedWhenIdle) {
    settings.ThreadPoolSize = 1;
    settings.Timeout = 400;
    StartServer();
    int kept = ConnectLoopback(settings.Port);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SendAll(kept, "GET /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
        const HttpResponse response = ReadAnswer(kept);
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(response.Header("Connection"), "Keep-Alive");
        EXPECT_EQ(response.body, "hello");
    }
    // The only worker is free while the kept connection waits.
    const auto start = steady_clock::now();
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
    EXPECT_LT(MsSince(start), 300);
    // The idle time-out still ends the kept connection, without an answer.
    EXPECT_TRUE(PeerClosed(kept, 2000));
    EXPECT_EQ(ReadUntilClosed(kept, 100), "");
    close(kept);
}

// A kept-alive connection handed back while the poller sleeps until an
// earlier deadline does not wake it: the connection's next request, or that
// deadline, brings it in, and its own idle time-out still counts from when
// its answer ended.
TEST_F(ConnectionPollerTest, AConnectionHandedBackToASleepingPollerIsServedAndClosedWhenIdle) {
    settings.Timeout = 600;
    StartServer();
    const int earlier = ConnectLoopback(settings.Port);  // idle: its deadline comes first
    const int kept = ConnectLoopback(settings.Port);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto start = steady_clock::now();
        SendAll(kept, "GET /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
        EXPECT_EQ(ReadAnswer(kept).body, "hello");
        EXPECT_LT(MsSince(start), 300) << "a request waited for another connection's deadline";
    }
    // Its time-out counts from here, not from when the earlier deadline
    // woke the poller.
    const auto idleSince = steady_clock::now();
    EXPECT_TRUE(PeerClosed(earlier, 2000));
    EXPECT_TRUE(PeerClosed(kept, 2000));
    EXPECT_GE(MsSince(idleSince), 500) << "closed before its idle time-out";
    EXPECT_LT(MsSince(idleSince), 950) << "closed long after its idle time-out";
    close(earlier);
    close(kept);
}

TEST_F(ConnectionPollerTest, ARequestHeadMustArriveWithinTheIdleTimeOutFromItsFirstByte) {
    settings.ThreadPoolSize = 1;
    settings.Timeout = 500;
    StartServer();
    // More slow clients than workers, each sending faster than the time-out.
    std::vector<long long> closedAfter(3);
    std::vector<std::thread> clients;
    for (long long& after : closedAfter) {
        clients.emplace_back([&] { after = TrickleUntilClosed(settings.Port, 4s); });
    }
    for (std::thread& client : clients) client.join();
    for (long long after : closedAfter) {
        EXPECT_GE(after, 400) << "cut before its deadline";
        EXPECT_GE(after, 0) << "never cut: the deadline moved with every byte";
        EXPECT_LT(after, 1500) << "cut long after its deadline";
    }
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

// With the one worker busy and the queue's one slot taken, a further
// complete request waits in the poller; the worker taking the queued one
// frees the room that brings it on.
TEST_F(ConnectionPollerTest, ARequestBeyondTheQueuesRoomIsAnsweredOnceAWorkerFreesRoom) {
    settings.ThreadPoolSize = 1;
    settings.Timeout = 10000;
    // More than the socket buffers hold: its answer waits for a reader.
    const std::string big(32 << 20, 'b');
    root.Write("big.bin", big);
    StartServer();
    const int busy = ConnectLoopback(settings.Port);
    SendAll(busy, "GET /big.bin HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(200ms);
    const int queued = ConnectLoopback(settings.Port);
    SendAll(queued, "GET /a.txt HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(100ms);
    const int waiting = ConnectLoopback(settings.Port);  // no room left in the queue
    SendAll(waiting, "GET /a.txt HTTP/1.0\r\n\r\n");
    std::this_thread::sleep_for(100ms);

    // Read through, the big answer frees the worker.
    EXPECT_GT(ReadUntilClosed(busy, 10000).size(), big.size());
    const auto start = steady_clock::now();
    EXPECT_EQ(ParseResponse(ReadUntilClosed(queued, 2000)).body, "hello");
    EXPECT_EQ(ParseResponse(ReadUntilClosed(waiting, 2000)).body, "hello");
    EXPECT_LT(MsSince(start), 2000);
    close(busy);
    close(queued);
    close(waiting);
}

TEST_F(ConnectionPollerTest, StopClosesEveryConnectionWithinTwoSecondsWhateverTheClientsDo) {
    settings.ThreadPoolSize = 1;
    settings.Timeout = 30000;
    settings.WritableTimeout = 30000;
    // Far more than the socket buffers hold: its answer waits for a reader.
    root.Write("big.bin", std::string(64 << 20, 'b'));
    StartServer();
    std::vector<int> clients;
    auto connect = [&](const std::string& sent) {
        clients.push_back(ConnectLoopback(settings.Port));
        SendAll(clients.back(), sent);
    };
    connect("GET /big.bin HTTP/1.0\r\n\r\n");  // the worker sends to a client that does not read
    std::this_thread::sleep_for(200ms);
    connect("GET /a.txt HTTP/1.0\r\n\r\n");  // complete, waiting for the busy worker
    connect("");                              // idle
    connect("GET /a.txt HTTP/1.0\r\nX: ");  // half a head
    std::this_thread::sleep_for(100ms);

    const auto start = steady_clock::now();
    server->Stop();
    EXPECT_LT(MsSince(start), 2000);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ReadUntilClosed(clients[i], 1000);  // what was on its way before the close
        EXPECT_TRUE(PeerClosed(clients[i], 0)) << "client " << i;
        close(clients[i]);
    }
}

}  // namespace
