// Reading and parsing requests, seen from a client on 127.0.0.1.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "HttpFixture.h"

namespace {

using namespace lhtest;
using namespace std::chrono;

class RequestTest : public HttpFixture {
protected:
    void SetUp() override {
        AddDirectory("/");
        root.Write("a.txt", "hello");
        root.Write("a b.htm", "spaced");
        root.Write("a", "just a");
        root.Write("100%", "percent");
        StartServer();
    }
};

TEST_F(RequestTest, Http09GetsTheBareFileAndOnlyGetIsAllowed) {
    EXPECT_EQ(Exchange("GET /a.txt\r\n\r\n").raw, "hello");
    // Refused without a header: a 0.9 client would not understand one.
    EXPECT_EQ(Exchange("POST /a.txt\r\n\r\n").raw, "page 1001");
    EXPECT_EQ(Exchange("GET /missing.txt\r\n\r\n").raw, "page 1004");
}

TEST_F(RequestTest, MalformedRequestLinesGetAFullBadRequest) {
    // Not HTTP/0.9 requests either: the refusal carries its status line.
    for (const char* line : {"GET /a.txt HTTP/1\r\n\r\n", "GET /a.txt HTTPS/1.0\r\n\r\n",
                             "GET /a.txt http/1.0\r\n\r\n", "FOO\r\n\r\n"}) {
        HttpResponse response = Exchange(line);
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request") << line;
        EXPECT_EQ(response.body, "page 1001") << line;
    }
    HttpResponse ok = Exchange("GET /a.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ok.StatusLine(), "HTTP/1.0 200 OK");
}

TEST_F(RequestTest, ADecodedNulInThePathIsABadRequest) {
    root.Write("index.html", "<html/>");
    for (const char* path : {"/index.html%00.png", "/a.txt%00", "/%00/a.txt"}) {
        HttpResponse response = Exchange(std::string("GET ") + path + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request") << path;
        EXPECT_EQ(response.body, "page 1001") << path;
    }
    // The query is not a file name: a NUL there is the page's business.
    EXPECT_EQ(Exchange("GET /a.txt?x=%00 HTTP/1.0\r\n\r\n").body, "hello");
    EXPECT_EQ(Exchange("GET /index.html%00.png\r\n\r\n").raw, "page 1001");
}

TEST_F(RequestTest, MethodsMatchInAnyCase) {
    HttpResponse response = Exchange("get /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.Header("Content-Type"), "text/plain");
}

TEST_F(RequestTest, PathsAreDecodedBeforeTheQueryIsSplitOff) {
    struct Case {
        const char* path;
        const char* status;
        const char* body;
    } cases[] = {
        {"/a%20b.htm?x=1", "HTTP/1.0 200 OK", "spaced"},
        {"/a%3Fb", "HTTP/1.0 200 OK", "just a"},  // %3F splits like "?"
        {"/100%", "HTTP/1.0 200 OK", "percent"},  // a lone % stays
        // %40 is user information in the "/user@path" form: user "u" logs on (and
        // fails, so the file is served anonymously), the path becomes "/a.txt".
        {"/u%40a.txt", "HTTP/1.0 200 OK", "hello"},
    };
    for (const Case& c : cases) {
        HttpResponse response = Exchange(std::string("GET ") + c.path + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(response.StatusLine(), c.status) << c.path;
        EXPECT_EQ(response.body, c.body) << c.path;
    }
}

TEST_F(RequestTest, ParentAndDriveReferencesAreRefused) {
    root.Write("inner/x.txt", "x");
    for (const char* path : {"/inner/../a.txt", "/..%2Fa.txt", "/c:/a.txt", "/inner/x.txt:s"}) {
        EXPECT_EQ(Exchange(std::string("GET ") + path + " HTTP/1.0\r\n\r\n").StatusLine(),
                  "HTTP/1.0 404 Not Found")
            << path;
    }
    EXPECT_EQ(Exchange("GET /inner\\x.txt HTTP/1.0\r\n\r\n").body, "x");
}

TEST_F(RequestTest, TheRequestEndsAtTheBlankLineUnlessABodyIsDeclared) {
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\nnot read").body, "hello");

    int client = ConnectLoopback(settings.Port);
    SendAll(client, "POST /a.txt HTTP/1.0\r\nContent-Length: 10\r\n\r\n1234");
    EXPECT_FALSE(PeerClosed(client, 200));  // still waiting for six bytes
    SendAll(client, "567890");
    HttpResponse response = ParseResponse(ReadUntilClosed(client));
    close(client);
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
}

TEST_F(RequestTest, AnIdleConnectionIsClosedWithoutAnswer) {
    server->Stop();
    settings.Timeout = 300;
    StartServer();
    int client = ConnectLoopback(settings.Port);
    SendAll(client, "GET /a.txt HTTP/1.0\r\n");
    auto start = steady_clock::now();
    EXPECT_EQ(ReadUntilClosed(client, 3000), "");
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2500);
    close(client);
}

TEST_F(RequestTest, BasicCredentials) {
    // No data after the scheme: a bad request.
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\nAuthorization: Basic\r\n\r\n").StatusLine(),
              "HTTP/1.0 400 Bad Request");
    // Data without a colon sets no credentials: served anonymously.
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\nAuthorization: Basic bm9jb2xvbg==\r\n\r\n").body,
              "hello");
    // Another scheme is ignored.
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\nAuthorization: Digest abc\r\n\r\n").body, "hello");
    auto lines = AccessLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(" - - ["), std::string::npos);
}

TEST_F(RequestTest, OversizedRequestsAreRefusedAndClosed) {
    std::string longHead = "GET /a.txt HTTP/1.0\r\nX-Fill: " + std::string(70 * 1024, 'x');
    HttpResponse response = Exchange(longHead);
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request");

    int client = ConnectLoopback(settings.Port);
    SendAll(client, "POST /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\nContent-Length: 2000000\r\n\r\nab");
    response = ParseResponse(ReadUntilClosed(client));
    close(client);
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request");
    EXPECT_EQ(response.Header("Connection"), "");
}

TEST_F(RequestTest, IfModifiedSinceIsIgnoredWhenItCannotBeParsed) {
    HttpResponse response =
        Exchange("GET /a.txt HTTP/1.0\r\nIf-Modified-Since: Xyz, 06 Nov 2094 08:49:37 GMT\r\n\r\n");
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
}

}  // namespace
