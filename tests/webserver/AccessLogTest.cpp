// The access-log line.
#include <gtest/gtest.h>

#include "AccessLog.h"

namespace {

// Checks the exact text of an access-log line. The client address is built byte by byte in memory
// order, so it reads the same on any byte order, and the time is a hand-filled std::tm, so no
// clock or time zone affects the result.
SocketAddress Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    SocketAddress address;
    auto* bytes = reinterpret_cast<unsigned char*>(&address.address);
    bytes[0] = a;
    bytes[1] = b;
    bytes[2] = c;
    bytes[3] = d;
    return address;
}

TEST(AccessLog, LineFormatWithAFixedTimeAndBias) {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 94 and 10 print as Nov 1994.
    local.tm_year = 94;
    local.tm_mon = 10;
    local.tm_mday = 6;
    local.tm_hour = 8;
    local.tm_min = 49;
    local.tm_sec = 37;
    const SocketAddress client = Address(192, 168, 0, 5);
    EXPECT_EQ(
        FormatAccessLogLine(DottedAddress(client), "", local, 0, "GET /x.htm HTTP/1.0", 404, 0),
        "192.168.0.5 - - [06/Nov/1994:08:49:37 0000] \"GET /x.htm HTTP/1.0\" 404 0\n");
    // The sign takes one of the bias's four places, and quotes inside the request stay unescaped.
    EXPECT_EQ(FormatAccessLogLine(DottedAddress(client), "alice", local, -60, "GET /\"q\" HTTP/1.0",
                                  200, 512),
              "192.168.0.5 - alice [06/Nov/1994:08:49:37 -060] \"GET /\"q\" HTTP/1.0\" 200 512\n");
    EXPECT_EQ(FormatAccessLogLine(DottedAddress(client), "", local, 300, "GET /", 200, 1),
              "192.168.0.5 - - [06/Nov/1994:08:49:37 0300] \"GET /\" 200 1\n");
}

}  // namespace
