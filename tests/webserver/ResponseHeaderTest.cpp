// Status lines and header lines.
#include <gtest/gtest.h>

#include "HttpText.h"
#include "ResponseHeader.h"

namespace {

TEST(ResponseHeader, StatusLines) {
    const std::pair<int, const char*> cases[] = {
        {200, "HTTP/1.0 200 OK\r\n"},
        {201, "HTTP/1.0 201 Created\r\n"},
        {202, "HTTP/1.0 202 Accepted\r\n"},
        {204, "HTTP/1.0 204 No Content\r\n"},
        {300, "HTTP/1.0 300 Multiple Choices\r\n"},
        {301, "HTTP/1.0 301 Moved Permanently\r\n"},
        {302, "HTTP/1.0 302 Moved Temporarily\r\n"},
        {304, "HTTP/1.0 304 Not Modified\r\n"},
        {400, "HTTP/1.0 400 Bad Request\r\n"},
        {401, "HTTP/1.0 401 Unauthorized\r\n"},
        {403, "HTTP/1.0 403 Forbidden\r\n"},
        {404, "HTTP/1.0 404 Not Found\r\n"},
        {500, "HTTP/1.0 500 Internal Server Error\r\n"},
        {501, "HTTP/1.0 501 Not Implemented\r\n"},
        {502, "HTTP/1.0 502 Bad Gateway\r\n"},
        {503, "HTTP/1.0 503 Service Unavailable\r\n"},
        {418, "HTTP/1.0 418\r\n"},
    };
    for (auto [code, line] : cases) {
        CResponseHeader header;
        header.SetStatusCode(code);
        header.SetAddSeparator(false);
        EXPECT_EQ(header.GetData(), line);
    }
}

TEST(ResponseHeader, HeaderLinesInCallOrderWithTheBlankLine) {
    SystemTime date;
    ASSERT_TRUE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", &date));
    CResponseHeader header;
    header.SetStatusCode(200);
    header.AddDate(date);
    header.AddServer("Vemla/1.62");
    header.AddAllow(false);
    header.AddAllow(true);
    header.AddExpires(date);
    header.AddLastModified(date);
    header.AddKeepAlive();
    header.AddLocation("/moved");
    header.AddNtlmChallenge("");
    header.AddNtlmChallenge("abc");
    header.AddContentLength(12);
    header.AddContentType("text/html");
    EXPECT_EQ(header.GetData(),
              "HTTP/1.0 200 OK\r\n"
              "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Server: Vemla/1.62\r\n"
              "Allow: GET, POST, HEAD\r\n"
              "Allow: GET, POST, HEAD, DELETE\r\n"
              "Expires: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Connection: Keep-Alive\r\n"
              "Location: /moved\r\n"
              "WWW-Authenticate: NTLM\r\n"
              "WWW-Authenticate: NTLM abc\r\n"
              "Content-Length: 12\r\n"
              "Content-Type: text/html\r\n"
              "\r\n");
}

TEST(ResponseHeader, TheRealmCannotAddHeaderLines) {
    CResponseHeader header;
    header.SetAddSeparator(false);
    header.AddBasicChallenge("/a\"b\r\nSet-Cookie: x=1");
    EXPECT_EQ(header.GetData(), "WWW-Authenticate: Basic realm=\"/abSet-Cookie: x=1\"\r\n");
}

}  // namespace
