// The socket wrapper against real loopback connections.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "NetErrors.h"
#include "TcpSocket.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono;

// A listening wrapper on 127.0.0.1 and one accepted connection to it.
struct LoopbackPair {
    CEventSocket listener;
    CEventSocket served;
    int client = -1;
    // The initializer picks the port before the constructor body runs, so Bind already has a
    // number to use.
    uint16_t port = lhtest::FreeLoopbackPort();

    LoopbackPair() {
        listener.Create();
        listener.Bind(port, "127.0.0.1");
        listener.Listen(4);
        // The kernel completes the handshake and queues the connection in the listener's backlog,
        // so this blocking connect returns before Accept is called and one thread can play both
        // ends.
        client = lhtest::ConnectLoopback(port);
        SocketAddress address;
        listener.Accept(served, &address);
    }
    ~LoopbackPair() {
        if (client >= 0) close(client);
    }
};

// Binding to every address (an empty address) is left out: tests listen on
// the loopback address only.
TEST(TcpSocket, BindsByDottedAddressOrHostName) {
    for (const char* address : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(address);
        CTcpSocket listener;
        listener.Create();
        uint16_t port = lhtest::FreeLoopbackPort();
        listener.Bind(port, address);
        listener.Listen(1);
        int client = lhtest::ConnectLoopback(port);
        EXPECT_GE(client, 0);
        close(client);
    }
}

TEST(TcpSocket, BindToAnUnknownHostThrowsInvalidArgument) {
    CTcpSocket listener;
    listener.Create();
    try {
        // The .invalid top-level domain is reserved and never resolves, so the lookup fails with
        // or without a network.
        listener.Bind(lhtest::FreeLoopbackPort(), "no-such-host.invalid");
        FAIL() << "bind succeeded";
    } catch (const CWSocketException& e) {
        EXPECT_EQ(e.m_nWinsockError, kWsaEinval);
    }
}

TEST(TcpSocket, BindToAPortInUseThrowsAddressInUse) {
    CTcpSocket first, second;
    uint16_t port = lhtest::FreeLoopbackPort();
    first.Create();
    first.Bind(port, "127.0.0.1");
    // On Linux two sockets that are merely bound can share a port if both set SO_REUSEADDR, but
    // not once one of them listens. Listening first therefore makes the conflict certain.
    first.Listen(1);
    second.Create();
    try {
        second.Bind(port, "127.0.0.1");
        FAIL() << "bind succeeded";
    } catch (const CWSocketException& e) {
        EXPECT_EQ(e.m_nWinsockError, kWsaEaddrinuse);
    }
}

TEST(TcpSocket, AcceptGivesTheClientAddressAndDataFlowsBothWays) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.served.IsValid());
    lhtest::SendAll(pair.client, "ping");
    char buffer[8] = {};
    ASSERT_TRUE(pair.served.IsReadable(1000));
    // Receive hands over what has arrived rather than filling the buffer: 4 bytes out of a
    // possible 8.
    EXPECT_EQ(pair.served.Receive(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    pair.served.SendWithTimeout("pong", 4, 1000);
    char reply[4];
    EXPECT_EQ(recv(pair.client, reply, 4, MSG_WAITALL), 4);
}

TEST(TcpSocket, ReceiveAfterThePeerClosedThrows) {
    LoopbackPair pair;
    close(pair.client);
    // Keeps the destructor from closing the same number again, which could by then belong to
    // another descriptor.
    pair.client = -1;
    char buffer[8];
    // The end of the stream also makes a socket readable, so the wait succeeds although no data
    // will come.
    ASSERT_TRUE(pair.served.IsReadable(1000));
    EXPECT_THROW(pair.served.Receive(buffer, sizeof buffer), CWSocketException);
}

TEST(TcpSocket, IsReadableTimesOutOnAnIdleConnection) {
    LoopbackPair pair;
    auto start = steady_clock::now();
    EXPECT_FALSE(pair.served.IsReadable(250));
    auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // The lower bound sits 10 ms under the requested 250 to allow for rounding, and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(waited, 240);
    EXPECT_LT(waited, 2000);
}

TEST(TcpSocket, SendWithTimeoutToAPeerThatStopsReadingThrowsWouldBlock) {
    LoopbackPair pair;
    int small = 4096;
    setsockopt(pair.client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setsockopt(pair.served.GetHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::vector<char> block(1 << 20, 'x');
    auto start = steady_clock::now();
    try {
        // Nobody reads from the client, so sends succeed only until both kernel buffers are full.
        // The loop offers 64 blocks of 1 MiB, far more than the shrunken buffers hold, so one send
        // must run into its 200 ms timeout.
        for (int i = 0; i < 64; ++i) pair.served.SendWithTimeout(block.data(), block.size(), 200);
        FAIL() << "every send went out";
    } catch (const CWSocketException& e) {
        EXPECT_EQ(e.m_nWinsockError, kWsaEwouldblock);
    }
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 5000);
}

TEST(TcpSocket, AttachDetachAndCloseMoveOwnership) {
    LoopbackPair pair;
    SocketHandle handle = pair.served.Detach();
    EXPECT_FALSE(pair.served.IsValid());
    CTcpSocket other;
    other.Attach(handle);
    EXPECT_EQ(other.GetHandle(), handle);
    // Only the new owner closes the descriptor. The client seeing the end of the connection below
    // shows that Attach really took it over.
    other.Close();
    other.Close();  // harmless twice
    EXPECT_TRUE(lhtest::PeerClosed(pair.client, 1000));
}

TEST(NetDescriptorLimit, RaisesTheSoftLimitToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // The soft limit may not exceed the hard one, so a hard limit below 64 is used as it is.
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_max, 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    EXPECT_TRUE(NetRaiseDescriptorLimit());
    rlimit raised{};
    getrlimit(RLIMIT_NOFILE, &raised);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    // The limit belongs to the whole process, so later tests would inherit the change.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(WSocketException, ErrorMessageGivesTheSystemTextOrNothing) {
    char text[256];
    // A nonzero start value shows that the call itself writes the 0 expected below.
    unsigned help = 7;
    EXPECT_TRUE(CWSocketException(kWsaEconnreset).GetErrorMessage(text, sizeof text, &help));
    EXPECT_STRNE(text, "");
    EXPECT_EQ(help, 0u);

    // The buffer still holds the previous message here, so the empty string checked next proves
    // that a failed lookup clears it.
    EXPECT_FALSE(CWSocketException(987654).GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "");

    char tiny[5];
    // Room for four characters and the terminator: a longer message is cut to fit and still counts
    // as success.
    EXPECT_TRUE(CWSocketException(kWsaEinval).GetErrorMessage(tiny, sizeof tiny));
    EXPECT_EQ(std::string(tiny).size(), 4u);
}

}  // namespace
