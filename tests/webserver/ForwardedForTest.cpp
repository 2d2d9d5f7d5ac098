// The client address of the access log behind a reverse proxy.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "ForwardedFor.h"
#include "HttpFixture.h"
#include "ProgramFolder.h"

namespace {

using namespace lhtest;

// inet_pton stores the address in network byte order, the form in which it is later compared with
// parsed list entries.
SocketAddress Peer(const char* dotted) {
    SocketAddress peer;
    peer.family = AF_INET;
    inet_pton(AF_INET, dotted, &peer.address);
    return peer;
}

// For lists meant to be valid: a bad entry fails the calling test and is named, but the test runs
// on with whatever was parsed.
std::vector<uint32_t> Addresses(const std::string& text) {
    std::vector<uint32_t> addresses;
    std::string bad;
    EXPECT_TRUE(ParseAddressList(text, &addresses, &bad)) << bad;
    return addresses;
}

TEST(ForwardedFor, TheLoggedAddressComesFromTheHeaderOnlyForATrustedPeer) {
    const std::vector<uint32_t> trusted = Addresses("127.0.0.1, 10.0.0.2");
    struct Case {
        const char* peer;
        const char* header;
        const char* logged;
    };
    const Case cases[] = {
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "", "127.0.0.1"},
        // From anyone else the header is the client's own word.
        {"192.0.2.9", "203.0.113.7", "192.0.2.9"},
        // Entries left of the proxy's own were sent by the client.
        {"127.0.0.1", "198.51.100.1, 203.0.113.7", "203.0.113.7"},
        // A chain of trusted proxies is passed over.
        {"127.0.0.1", "203.0.113.7, 10.0.0.2", "203.0.113.7"},
        {"127.0.0.1", " 203.0.113.7 ", "203.0.113.7"},
        {"127.0.0.1", "2001:db8::1", "2001:db8::1"},
        // Anything that is no address stays out of the log.
        {"127.0.0.1", "203.0.113.7\" 200 0\nforged", "127.0.0.1"},
        {"127.0.0.1", "unknown", "127.0.0.1"},
        {"127.0.0.1", "10.0.0.2", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " / " + c.header);
        EXPECT_EQ(LoggedClientAddress(Peer(c.peer), c.header, trusted), c.logged);
    }
    // With an empty list no peer is trusted, not even loopback, so the header has no effect.
    EXPECT_EQ(LoggedClientAddress(Peer("127.0.0.1"), "203.0.113.7", {}), "127.0.0.1");
}

TEST(ForwardedFor, TrustedProxiesListKeepsTheValidAndNamesTheFirstBadEntry) {
    std::vector<uint32_t> addresses;
    std::string bad;
    EXPECT_TRUE(ParseAddressList("", &addresses, &bad));
    EXPECT_TRUE(addresses.empty());
    // Parsing goes on past a bad entry, but the result is false and only the first bad one is
    // reported, not 300.1.1.1. The vector is still empty from the call above, so the size checked
    // below counts this list alone.
    EXPECT_FALSE(ParseAddressList("127.0.0.1,proxy.local, 300.1.1.1", &addresses, &bad));
    EXPECT_EQ(bad, "proxy.local");
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0], Peer("127.0.0.1").address);
}

TEST(ForwardedFor, TheSettingIsReadAndItsBadEntriesNamed) {
    ProgramFolder program;
    // Set before Start, because the messages checked below are already expected in the log once
    // Start has returned.
    program.Set("GENERAL", "TrustedProxies", "127.0.0.1, proxy.local");
    ASSERT_TRUE(program.Start());
    EXPECT_TRUE(program.Log().Contains(
        "TrustedProxies: \"proxy.local\" is no IPv4 address and is ignored\n"));
    EXPECT_TRUE(program.Log().Contains("X-Forwarded-For is trusted from 127.0.0.1\n"));
}

// SetUp prepares the folder and one file but leaves the server stopped, so that each test can fill
// in TrustedProxies before it calls StartServer.
class ForwardedForServerTest : public HttpFixture {
protected:
    void SetUp() override {
        AddDirectory("/");
        root.Write("a.txt", "a");
    }
};

TEST_F(ForwardedForServerTest, AccessLogShowsTheForwardedClientOfATrustedProxy) {
    settings.TrustedProxies = Addresses("127.0.0.1");
    StartServer();
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\nX-Forwarded-For: 203.0.113.7\r\n\r\n").StatusLine(),
              "HTTP/1.0 200 OK");
    const std::vector<std::string> lines = AccessLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // time after the bracket differs from run to run and is left out.
    EXPECT_EQ(lines[0].rfind("203.0.113.7 - - [", 0), 0u) << lines[0];
}

TEST_F(ForwardedForServerTest, AccessLogIgnoresTheHeaderFromAnUntrustedPeer) {
    settings.TrustedProxies = Addresses("10.0.0.2");
    StartServer();
    Exchange("GET /a.txt HTTP/1.0\r\nX-Forwarded-For: 203.0.113.7\r\n\r\n");
    const std::vector<std::string> lines = AccessLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("127.0.0.1 - - [", 0), 0u) << lines[0];
}

}  // namespace
