// The listener and server object: start, hand-over to the pool, stop, failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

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

// Each test gets its own log and settings, so it may change the settings freely. Resource
// overrides are global and are cleared even when a test ends early.
class HttpServerTest : public ::testing::Test {
protected:
    ~HttpServerTest() override { g_Resources.ClearOverrides(); }
    TestLog log;
    CHttpServerConfig settings = LoopbackSettings();
};

TEST_F(HttpServerTest, ServesConnectionsThroughThePoolUntilStopped) {
    for (bool iocp : {false, true}) {
        SCOPED_TRACE(iocp ? "completion-port queue" : "directed queue");
        // The settings object is shared by both rounds, but each round builds its own server, so
        // the second also shows that the port was given up by the first.
        settings.UseIOCPQueue = iocp;
        CMyHttpServer server(&log.Log());
        ASSERT_TRUE(server.Start(&settings));
        for (int i = 0; i < 5; ++i) {
            int client = ConnectWithRequest(settings.Port);
            ASSERT_GE(client, 0);
            // Closes only the sending direction: the server sees the end of the request while the
            // client can still read the answer.
            shutdown(client, SHUT_WR);
            EXPECT_EQ(ReadUntilClosed(client), "served\n");
            close(client);
        }
        EXPECT_TRUE(server.Stop());
        // A repeated Stop must succeed too, although nothing is left to stop.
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
    // Exactly one entry also proves that the early Stop, the Start and the second Stop logged
    // nothing.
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
    // Gives the watcher time to enter Wait. If Stop came first, Wait would find no running server
    // and return false, as in the test above.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(server.Stop());
    watcher.join();
}

TEST_F(HttpServerTest, StopWhileEveryWorkerIsBusyClosesThePendingConnections) {
    CMyHttpServer server(&log.Log());
    ASSERT_TRUE(server.Start(&settings));
    int busy[2];
    for (int& client : busy) {
        client = ConnectWithRequest(settings.Port);
        char line[7];
        // The seven bytes are "served\n". Receiving them proves that a worker has taken this
        // connection before the next one is opened.
        ASSERT_EQ(recv(client, line, sizeof line, MSG_WAITALL), 7);
    }
    int pending = ConnectWithRequest(settings.Port);
    std::this_thread::sleep_for(100ms);  // the poller posts it to the queue
    EXPECT_TRUE(server.Stop());
    // Closed without being served.
    EXPECT_TRUE(PeerClosed(pending, 1000));
    // An empty read separates a connection dropped from the queue from one that a worker still
    // answered during the stop.
    EXPECT_EQ(ReadUntilClosed(pending, 100), "");
    for (int client : busy) {
        EXPECT_TRUE(PeerClosed(client, 1000));
        close(client);
    }
    close(pending);
}

TEST_F(HttpServerTest, PortInUseShowsTheBoxOnTheWaitingUiThreadAndFails) {
    // A fixed text for the message makes the box comparable without depending on the program's
    // real resources.
    g_Resources.OverrideForTesting(ResourceKind::String, 167, Bytes("The port is in use."));
    // Address reuse on either side must not let a second listener share the port.
    for (bool occupantAllowsReuse : {false, true}) {
        SCOPED_TRACE(occupantAllowsReuse ? "occupant allows reuse" : "plain occupant");
        CTcpSocket occupant;
        occupant.Create();
        if (occupantAllowsReuse) occupant.AllowAddressReuse();
        occupant.Bind(settings.Port, "127.0.0.1");
        // The occupant must be listening, not just bound, to hold the port against a server that
        // allows address reuse itself.
        occupant.Listen(1);

        BoxRecorder boxes;
        // The thread is marked only around Start, and unmarked before the first assertion, so a
        // failed ASSERT cannot leave it marked for later tests.
        MarkUiThread();
        CMyHttpServer server(&log.Log());
        bool started = server.Start(&settings);
        UnmarkUiThread();

        EXPECT_FALSE(started);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "The port is in use.");
        EXPECT_EQ(boxes.boxes[0].caption, "ERROR");
        // 10048 is the Winsock number for an address already in use.
        EXPECT_TRUE(log.Contains(
            "Error: CHttpServer::ListenSocketFunction, Failed to bind server socket, "
            "GetLastError:10048\n"));
    }
}

// Answers and closes at once, so the server's side of each connection is
// the one that lingers in TIME_WAIT.
class ClosingWorker : public CHttpClient {
public:
    static CThreadPoolClient* CreateObject() { return new ClosingWorker; }
    // The length 7 leaves out the terminating zero. Returning without waiting for the client is
    // what makes the server the side that closes first.
    void HandleClient() override { m_Socket.SendWithTimeout("served\n", 7, 1000); }
};

TEST_F(HttpServerTest, RestartsOnThePortItJustServedOn) {
    settings.ClientClass = &ClosingWorker::CreateObject;
    // A bind failure would show a box, as the port test above expects, so an empty recorder after
    // the restart rules that out.
    BoxRecorder boxes;
    CMyHttpServer server(&log.Log());
    ASSERT_TRUE(server.Start(&settings));
    int client = ConnectWithRequest(settings.Port);
    ASSERT_GE(client, 0);
    ASSERT_EQ(ReadUntilClosed(client), "served\n");
    close(client);

    EXPECT_TRUE(server.Stop());
    // The same server object is started again, so this also checks that Stop leaves it fit for
    // another Start.
    ASSERT_TRUE(server.Start(&settings));
    EXPECT_TRUE(boxes.boxes.empty());
    client = ConnectWithRequest(settings.Port);
    ASSERT_GE(client, 0);
    EXPECT_EQ(ReadUntilClosed(client), "served\n");
    close(client);
}

// The process's descriptor limit lowered to what is open now plus `spare`,
// restored by the destructor.
class DescriptorLimit {
public:
    // The limit is one more than the highest number a descriptor may get. With 11 as the highest
    // open one and a spare of 8 it becomes 20, which leaves 12 to 19. Gaps below 11 are free as
    // well, so the spare is a minimum.
    explicit DescriptorLimit(rlim_t spare) {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = HighestOpenDescriptor() + 1 + spare;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() {
        // After Release the list is empty, so no descriptor is closed twice.
        for (int fd : m_filler) close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // Takes every descriptor still free.
    void Exhaust() {
        // Each dup takes the lowest free number; the loop ends when dup fails because the limit is
        // reached.
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) m_filler.push_back(fd);
    }
    // Needs at least one filler, so it may only follow an Exhaust that took something.
    void ReleaseOne() {
        close(m_filler.back());
        m_filler.pop_back();
    }
    void Release() {
        for (int fd : m_filler) close(fd);
        m_filler.clear();
    }

private:
    // Linux lists the open descriptors as entries named by their numbers. The listing includes the
    // one the iterator itself uses, which is closed again on return and may leave one more free
    // than asked for.
    static rlim_t HighestOpenDescriptor() {
        rlim_t highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()));
        }
        return highest;
    }

    rlimit m_saved{};
    std::vector<int> m_filler;
};

// Adds user and system time over all threads, so a server thread spinning on accept shows up even
// while the test thread sleeps.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(HttpServerTest, OutOfDescriptorsPausesAcceptingReportsOnceAndRecovers) {
    settings.UseIOCPQueue = true;
    CMyHttpServer server(&log.Log());
    ASSERT_TRUE(server.Start(&settings));
    // Created after Start, so the descriptors the server opened there are already counted. It is
    // also destroyed before the server, which therefore shuts down under the normal limit.
    DescriptorLimit limit(8);
    limit.Exhaust();
    limit.ReleaseOne();  // for the client; the server has none left to accept it
    // This takes the one free descriptor. The connection succeeds without an accept because the
    // kernel completes the handshake and keeps it in the listen backlog.
    int waiting = ConnectWithRequest(settings.Port);
    ASSERT_GE(waiting, 0);
    shutdown(waiting, SHUT_WR);
    double cpuBefore = ProcessCpuSeconds();
    // Over this one second, the bound of 0.05 CPU seconds below means about five percent of one
    // core.
    std::this_thread::sleep_for(1s);
    double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    limit.Release();

    // With descriptors free again, the connection that waited must be served, not dropped. Only
    // the beginning of the answer is compared.
    EXPECT_EQ(ReadUntilClosed(waiting, 1000).rfind("served\n", 0), 0u);
    close(waiting);
    // Paused, the listener costs next to nothing; retrying at once takes a
    // good share of a core even on a loaded machine.
    EXPECT_LT(cpuUsed, 0.05);
    std::vector<std::string> reports;
    for (const std::string& entry : log.Entries()) {
        // 10024 is the Winsock number for too many open sockets. Counting the entries shows that
        // repeated failures during the pause add no further reports.
        if (entry.find("An error occurred accepting a client connection, GetLastError:10024") !=
            std::string::npos) {
            reports.push_back(entry);
        }
    }
    EXPECT_EQ(reports.size(), 1u);
}

// The two options exclude each other: Start must fail and log the refused lifetime call. The error
// number at the end of the entry is left open.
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
        // Pairs of status and page number. 403 and 500 share page 1005, so the page does not
        // always tell the status.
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
    // Overriding with nullopt makes the page count as missing. The server below is a new one, so
    // it cannot hold the 1004 text the first server was given.
    g_Resources.OverrideForTesting(ResourceKind::Html, 1004, std::nullopt);
    CHttpServer server;
    // Starts at 99 so that the zero expected below must have been written by the call.
    std::size_t length = 99;
    EXPECT_EQ(server.GetErrorBody(404, &length), nullptr);
    EXPECT_EQ(length, 0u);
    g_Resources.ClearOverrides();
}

}  // namespace
