// Where one request ends and the next begins: the length a head declares,
// the deadlines of a request that trickles in, and requests sent one behind
// the other on a kept-alive connection.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "AcceptedConnection.h"
#include "HttpFixture.h"

namespace {

using namespace lhtest;
using namespace std::chrono;
using namespace std::chrono_literals;
using ReadStep = CPolledConnection::ReadStep;

long long MsSince(steady_clock::time_point start) {
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// The answers in what a connection sent until it closed, each a head and
// Content-Length bytes.
std::vector<HttpResponse> SplitResponses(std::string raw) {
    std::vector<HttpResponse> responses;
    for (;;) {
        const std::size_t headEnd = raw.find("\r\n\r\n");
        if (headEnd == std::string::npos) break;
        HttpResponse response = ParseResponse(raw.substr(0, headEnd + 4));
        const std::size_t length = std::stoul("0" + response.Header("Content-Length"));
        const std::size_t end = std::min(raw.size(), headEnd + 4 + length);
        response = ParseResponse(raw.substr(0, end));
        raw.erase(0, end);
        responses.push_back(response);
    }
    return responses;
}

// A connection record read directly, fed through a socket pair.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(fcntl(pair[0], F_SETFL, O_NONBLOCK), 0);
        connection.m_Socket.Attach(pair[0]);
        client = pair[1];
    }
    void TearDown() override { close(client); }
    // Sends `bytes` in pieces of `piece`, reading after each; the step of the last read.
    ReadStep Feed(const std::string& bytes, std::size_t piece) {
        ReadStep step = ReadStep::NeedMore;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            SendAll(client, bytes.substr(at, piece));
            step = connection.ReadAvailable();
            if (step != ReadStep::NeedMore) break;
        }
        return step;
    }

    CAcceptedConnection connection;
    int client = -1;
};

TEST_F(ReaderTest, BytesThatTrickleInAreLookedAtOnceAndTheBodyNever) {
    std::string body;
    while (body.size() < 60000) body += "Content-Length: 7\r\na:b\r\n";
    const std::string head = "POST /a.txt HTTP/1.0\r\nX-Pad: " + std::string(300, 'p') +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // The head a byte at a time, the body in small pieces.
    EXPECT_EQ(Feed(head, 1), ReadStep::NeedMore);
    EXPECT_TRUE(connection.HeadComplete());
    const std::size_t afterHead = connection.BytesExamined();
    // Each byte searched once (and the 3 before it again, where the blank
    // line may straddle two reads), then the head's lines read once.
    EXPECT_LE(afterHead, 4 * head.size() + head.size());
    EXPECT_EQ(Feed(body, 13), ReadStep::Complete);
    EXPECT_EQ(connection.BytesExamined(), afterHead) << "the body was looked at";
    EXPECT_EQ(connection.m_Request.RequestBytes, head.size() + body.size());
}

TEST_F(ReaderTest, WhatFollowsACompleteRequestStartsTheNext) {
    const std::string first = "POST /a.txt HTTP/1.0\r\nContent-Length: 4\r\n\r\nbody";
    const std::string second = "GET /b.txt HTTP/1.0\r\n\r\n";
    const std::string third = "GET /c.t";
    SendAll(client, first + second + third);
    ASSERT_EQ(connection.ReadAvailable(), ReadStep::Complete);
    EXPECT_EQ(std::string(connection.m_Request.RequestBuffer.data()), first);

    // Complete at once, with nothing more on the socket.
    connection.BeginNextRequest(CClientRequest());
    EXPECT_TRUE(connection.RequestStarted());
    ASSERT_EQ(connection.ReadAvailable(), ReadStep::Complete);
    EXPECT_EQ(std::string(connection.m_Request.RequestBuffer.data()), second);

    connection.BeginNextRequest(CClientRequest());
    EXPECT_EQ(connection.ReadAvailable(), ReadStep::NeedMore);
    SendAll(client, "xt HTTP/1.0\r\n\r\n");
    ASSERT_EQ(connection.ReadAvailable(), ReadStep::Complete);
    EXPECT_EQ(std::string(connection.m_Request.RequestBuffer.data()),
              "GET /c.txt HTTP/1.0\r\n\r\n");

    connection.BeginNextRequest(CClientRequest());
    EXPECT_FALSE(connection.RequestStarted());
}

TEST_F(ReaderTest, AReadThatFindsNothingLeavesTheConnectionWithoutABuffer) {
    // A worker looks for the next request of a kept-alive connection before
    // it gives the connection back; when none has come, the idle connection
    // must not keep the buffer that look took.
    SendAll(client, "GET /a.txt HTTP/1.0\r\n\r\n");
    ASSERT_EQ(connection.ReadAvailable(), ReadStep::Complete);
    connection.BeginNextRequest(CClientRequest());
    EXPECT_EQ(connection.ReadAvailable(), ReadStep::NeedMore);
    EXPECT_FALSE(connection.RequestStarted());
    EXPECT_EQ(connection.m_Request.RequestBuffer.capacity(), 0u);
    // And the next request still arrives whole.
    SendAll(client, "GET /b.txt HTTP/1.0\r\n\r\n");
    ASSERT_EQ(connection.ReadAvailable(), ReadStep::Complete);
    EXPECT_EQ(std::string(connection.m_Request.RequestBuffer.data()), "GET /b.txt HTTP/1.0\r\n\r\n");
}

class RequestFramingTest : public HttpFixture {
protected:
    void SetUp() override {
        int major = 0, minor = 0;
        NetStartup(&major, &minor);
        AddDirectory("/");
        root.Write("a.txt", "hello");
        root.Write("b.txt", "bee");
        root.Write("c.txt", "sea");
        settings.ThreadPoolSize = 2;
        settings.Timeout = 10000;  // longer than any answer here may take
    }
};

TEST_F(RequestFramingTest, AContentLengthLineInTheBodyIsBodyData) {
    StartServer();
    const std::string body = "Content-Length: 900000\r\nxxxxxxxxxxxxx\r\n";
    ASSERT_EQ(body.size(), 39u);
    const auto start = steady_clock::now();
    const HttpResponse response = Exchange(
        "POST /a.txt HTTP/1.0\r\nContent-Length: 39\r\n\r\n" + body);
    EXPECT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(response.body, "hello");
    EXPECT_LT(MsSince(start), 5000);
}

TEST_F(RequestFramingTest, ALengthNoBodyCanBeFramedByIsRefusedAndTheConnectionClosed) {
    StartServer();
    struct Case {
        const char* value;
        const char* why;
    } cases[] = {
        {"-5", "negative"},
        {"+5", "signed"},
        {"abc", "not a number"},
        {"", "empty"},
        {"99999999999999999999999", "beyond any integer"},
        {"4294967301", "5 once cut to 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // What follows would be a request of its own if the length were taken as 0 or 5.
        const HttpResponse response =
            Exchange(std::string("POST /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n") +
                     "Content-Length: " + c.value + "\r\n\r\nhelloGET /b.txt HTTP/1.0\r\n\r\n");
        EXPECT_EQ(response.StatusLine(), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(response.raw.find("bee"), std::string::npos);
    }
    // The line the parser takes the length from is the one the reader takes
    // it from, however the lines end: here a bare line feed.
    const std::vector<HttpResponse> answers = SplitResponses(
        Exchange("POST /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\nX: y\nContent-Length: 5\r\n\r\n"
                 "helloGET /b.txt HTTP/1.0\r\n\r\n")
            .raw);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].body, "hello");
    EXPECT_EQ(answers[1].body, "bee");
}

// Sends a head that declares a long body, then a body byte every 50 ms until
// the server closes the connection or `limit` passes; the milliseconds from
// the head to the close, or -1 when the server never closed it.
long long TrickleBodyUntilClosed(uint16_t port, milliseconds limit) {
    const int client = ConnectLoopback(port);
    SendAll(client, "POST /a.txt HTTP/1.0\r\nContent-Length: 100000\r\n\r\n");
    const auto start = steady_clock::now();
    long long closedAfter = -1;
    while (steady_clock::now() - start < limit) {
        if (send(client, "b", 1, MSG_NOSIGNAL) != 1 || PeerClosed(client, 50)) {
            closedAfter = MsSince(start);
            break;
        }
    }
    EXPECT_EQ(ReadUntilClosed(client, 100), "") << "a request cut short was answered";
    close(client);
    return closedAfter;
}

TEST_F(RequestFramingTest, ABodyMustArriveWithinTheIdleTimeOutFromItsHead) {
    settings.Timeout = 500;
    StartServer();
    // The server's deadline counts from its read of the head, after the
    // client's clock started: it cannot come early. The upper bound leaves
    // a loaded machine seconds; a deadline that moves never comes at all.
    const long long closedAfter = TrickleBodyUntilClosed(settings.Port, 8s);
    EXPECT_GE(closedAfter, 0) << "never cut: the deadline moved with every byte";
    EXPECT_GE(closedAfter, 450) << "cut before its deadline";
    EXPECT_LT(closedAfter, 5000) << "cut long after its deadline";
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

TEST_F(RequestFramingTest, RequestsSentTogetherAreAnsweredInOrder) {
    StartServer();
    const std::string keepAlive = " HTTP/1.0\r\nConnection: Keep-Alive\r\n";
    // Three in one write; the second has a body, the last is not kept alive.
    const std::vector<HttpResponse> answers = SplitResponses(
        Exchange("GET /a.txt" + keepAlive + "\r\n" + "POST /b.txt" + keepAlive +
                 "Content-Length: 6\r\n\r\nGET /x" + "GET /c.txt HTTP/1.0\r\n\r\n")
            .raw);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].body, "hello");
    EXPECT_EQ(answers[1].body, "bee");
    EXPECT_EQ(answers[2].body, "sea");
    for (const HttpResponse& answer : answers) EXPECT_EQ(answer.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(answers[2].Header("Connection"), "");

    // After an answer that ends the connection, nothing more is read.
    const std::vector<HttpResponse> one =
        SplitResponses(Exchange("GET /a.txt HTTP/1.0\r\n\r\nGET /b.txt" + keepAlive + "\r\n").raw);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].body, "hello");
}

TEST_F(RequestFramingTest, AClientWithManyRequestsWaitingDoesNotKeepTheOnlyWorkerToItself) {
    settings.ThreadPoolSize = 1;
    StartServer();
    // The worker answers a connection's next request itself when it is
    // already there; a client that always has one must still let the
    // others' requests through before all of its own are answered.
    constexpr int kRequests = 300;
    std::string burst;
    for (int i = 0; i < kRequests; ++i) burst += "GET /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
    const int busy = ConnectLoopback(settings.Port);
    const int other = ConnectLoopback(settings.Port);
    ASSERT_GE(busy, 0);
    ASSERT_GE(other, 0);
    SendAll(busy, burst);
    SendAll(other, "GET /b.txt HTTP/1.0\r\n\r\n");
    const HttpResponse answer = ParseResponse(ReadUntilClosed(other, 10000));
    EXPECT_EQ(answer.body, "bee");
    // What the busy client had been sent when the other's answer came.
    std::string sent;
    char buffer[65536];
    for (ssize_t got; (got = recv(busy, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        sent.append(buffer, static_cast<std::size_t>(got));
    }
    close(other);
    const std::size_t answered = SplitResponses(sent).size();
    EXPECT_LT(answered, static_cast<std::size_t>(kRequests));
    // The rest of its answers still come, all of them, in order.
    shutdown(busy, SHUT_WR);
    sent += ReadUntilClosed(busy, 10000);
    close(busy);
    const std::vector<HttpResponse> all = SplitResponses(sent);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kRequests));
    for (const HttpResponse& each : all) EXPECT_EQ(each.body, "hello");
}

}  // namespace
