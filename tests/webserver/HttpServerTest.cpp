// The listener and server object: start, hand-over to the pool, stop, failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "Resources.h"
#include "ServerFixture.h"
#include "TcpSocket.h"

namespace {

using namespace lhtest;
using namespace std::chrono_literals;

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

class HttpServerTest : public ::testing::Test {
protected:
    ~HttpServerTest() override { g_Resources.ClearOverrides(); }
    TestLog log;
    CHttpServerConfig settings = LoopbackSettings();
};

TEST_F(HttpServerTest, ServesConnectionsThroughThePoolUntilStopped) {
    for (bool iocp : {false, true}) {
        SCOPED_TRACE(iocp ? "completion-port queue" : "directed queue");
        settings.UseIOCPQueue = iocp;
        CMyHttpServer server(&log.Log());
        ASSERT_TRUE(server.Start(&settings));
        for (int i = 0; i < 5; ++i) {
            int client = ConnectLoopback(settings.Port);
            ASSERT_GE(client, 0);
            shutdown(client, SHUT_WR);
            EXPECT_EQ(ReadUntilClosed(client), "served\n");
            close(client);
        }
        EXPECT_TRUE(server.Stop());
        EXPECT_TRUE(server.Stop());
        EXPECT_LT(ConnectLoopback(settings.Port), 0);
    }
}

TEST_F(HttpServerTest, StopBeforeStartDoesNothingAndWaitAfterStopIsReported) {
    CMyHttpServer server(&log.Log());
    EXPECT_TRUE(server.Stop());
    ASSERT_TRUE(server.Start(&settings));
    EXPECT_TRUE(server.Stop());
    EXPECT_FALSE(server.Wait());
    auto items = log.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].entry,
              "Error: CHttpServer::Wait, Http server is not running, so no need to wait\n");
    EXPECT_EQ(items[0].unit, "MyHttpServer");
    EXPECT_EQ(items[0].function, "CMyHttpServer");
}

TEST_F(HttpServerTest, WaitReturnsWhenAnotherThreadStopsTheServer) {
    CMyHttpServer server(&log.Log());
    ASSERT_TRUE(server.Start(&settings));
    std::thread watcher([&] { EXPECT_TRUE(server.Wait()); });
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(server.Stop());
    watcher.join();
}

TEST_F(HttpServerTest, StopWhileEveryWorkerIsBusyClosesThePendingConnections) {
    CMyHttpServer server(&log.Log());
    ASSERT_TRUE(server.Start(&settings));
    int busy[2];
    for (int& client : busy) {
        client = ConnectLoopback(settings.Port);
        char line[7];
        ASSERT_EQ(recv(client, line, sizeof line, MSG_WAITALL), 7);
    }
    int pending = ConnectLoopback(settings.Port);
    std::this_thread::sleep_for(100ms);  // the listener posts it to the queue
    EXPECT_TRUE(server.Stop());
    // Closed without being served.
    EXPECT_TRUE(PeerClosed(pending, 1000));
    EXPECT_EQ(ReadUntilClosed(pending, 100), "");
    for (int client : busy) {
        EXPECT_TRUE(PeerClosed(client, 1000));
        close(client);
    }
    close(pending);
}

TEST_F(HttpServerTest, PortInUseShowsTheBoxOnTheWaitingUiThreadAndFails) {
    g_Resources.OverrideForTesting(ResourceKind::String, 167, Bytes("The port is in use."));
    CTcpSocket occupant;
    occupant.Create();
    occupant.Bind(settings.Port, "127.0.0.1");
    occupant.Listen(1);

    BoxRecorder boxes;
    MarkUiThread();
    CMyHttpServer server(&log.Log());
    bool started = server.Start(&settings);
    UnmarkUiThread();

    EXPECT_FALSE(started);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The port is in use.");
    EXPECT_EQ(boxes.boxes[0].caption, "ERROR");
    EXPECT_TRUE(log.Contains(
        "Error: CHttpServer::ListenSocketFunction, Failed to bind server socket, "
        "GetLastError:10048\n"));
}

TEST_F(HttpServerTest, ThreadLifetimeWithTheCompletionPortQueueNeverStarts) {
    settings.UseIOCPQueue = true;
    settings.EnableThreadLifetime = true;
    CMyHttpServer server(&log.Log());
    EXPECT_FALSE(server.Start(&settings));
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind("Error: CHttpServer::ListenSocketFunction, Failed in call to "
                               "m_ThreadPool.SetMaxThreadClientLifetime, GetLastError:",
                               0),
              0u);
}

TEST_F(HttpServerTest, AnEmptyPoolIsAFailedStart) {
    settings.ThreadPoolSize = 0;
    CMyHttpServer server(&log.Log());
    EXPECT_FALSE(server.Start(&settings));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].rfind(
                  "Error: CHttpServer::ListenSocketFunction, Failed to create thread pool", 0),
              0u);
}

TEST(HttpServerBodies, EachStatusGetsItsPageAndMissingPagesAreEmpty) {
    const int pages[] = {1008, 1001, 1003, 1004, 1005, 1000};
    for (int id : pages) {
        g_Resources.OverrideForTesting(ResourceKind::Html, id, Bytes("page " + std::to_string(id)));
    }
    {
        CHttpServer server;
        const std::pair<int, int> cases[] = {{302, 1008}, {400, 1001}, {401, 1003},
                                             {404, 1004}, {403, 1005}, {500, 1005}};
        for (auto [status, id] : cases) {
            std::size_t length = 0;
            const char* body = server.GetErrorBody(status, &length);
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(std::string(body, length), "page " + std::to_string(id)) << status;
        }
        std::size_t length = 0;
        const char* deleted = server.GetDeletedBody(&length);
        EXPECT_EQ(std::string(deleted, length), "page 1000");
    }
    g_Resources.OverrideForTesting(ResourceKind::Html, 1004, std::nullopt);
    CHttpServer server;
    std::size_t length = 99;
    EXPECT_EQ(server.GetErrorBody(404, &length), nullptr);
    EXPECT_EQ(length, 0u);
    g_Resources.ClearOverrides();
}

}  // namespace
