// What the head of every kind of answer says of its body, seen from a client
// on 127.0.0.1: one Content-Type whatever answered (error pages, challenges,
// redirects, files, listings, pictures, the stream's head, the HTTPS port's
// answer to plain HTTP), and the access log's body bytes of HEAD answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <memory>

#include "HttpFixture.h"
#include "Image.h"
#include "ProgramFolder.h"
#include "StreamPart.h"

namespace {

using namespace lhtest;

// Checks the heads of the web server's answers by sending raw requests over loopback and comparing
// the status line, the Content-Type and how many Content-Type lines there are. The cases sit in
// AnswerCase values that ExpectOneContentType judges one at a time. The fixture's SetUp only
// prepares settings and files; a test starts the server through StartWithPicture, which also hands
// it the login and the picture, and Restart repeats that with altered settings. The last test
// compares GET and HEAD answers for the same target with the two newest access-log lines.
const char kUser[] = "webuser";
const char kDigest[] = "5EF50BDFAEBA5BE9DABDC9804099A663";  // MD5 of "secret"
// Repeats kUser and kDigest, which StartWithPicture gives the server; change all three together or
// the picture and stream cases turn into 401 answers.
const char kLogin[] = "user=webuser&digest=5EF50BDFAEBA5BE9DABDC9804099A663";

// The program's worker with two more addresses, for the canned answers no
// plain request reaches: the redirect, which no address of the program
// sends today, and the page after a DELETE, which needs a system account.
class CannedAnswerWorker : public CMyHttpClient {
public:
    static CThreadPoolClient* CreateObject() { return new CannedAnswerWorker; }

protected:
    // True means the request has been answered here; other paths fall through to the base class,
    // so the program's own pages keep working under this worker.
    bool ServeProgramPage() override {
        if (m_Request.Path == "/moved") {
            ReturnRedirect("/a.txt");
            return true;
        }
        if (m_Request.Path == "/deleted") {
            ReturnDeletedPage("a.txt");
            return true;
        }
        return CMyHttpClient::ServeProgramPage();
    }
};

// The header lines named `name`, in any case.
int CountHeaderLines(const std::string& head, const std::string& name) {
    int count = 0;
    std::size_t line = 0;
    // The first search finds the end of the status line, so that line is never counted as a
    // header.
    while ((line = head.find("\r\n", line)) != std::string::npos) {
        line += 2;
        // Takes the name plus one character for the colon, 13 characters for "Content-Type". After
        // the last line break the piece comes out shorter, and the size check rejects it; substr
        // cannot throw, as line is at most head.size().
        const std::string start = head.substr(line, name.size() + 1);
        bool same = start.size() == name.size() + 1 && start.back() == ':';
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            // tolower is undefined for negative values, which a plain char can hold, hence the
            // casts.
            same = std::tolower(static_cast<unsigned char>(start[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        }
        count += same;
    }
    return count;
}

class CannedAnswersTest : public HttpFixture {
protected:
    // Leaves the server stopped, so that a test can still change settings before it starts.
    void SetUp() override {
        settings.ClientClass = &CannedAnswerWorker::CreateObject;
        AddDirectory("/");
        AddDirectory("/list", true);
        root.Write("a.txt", "hello");
        // The file exists, so the 401 expected for it cannot be the answer to a missing file.
        root.Write("index.wml", "<wml/>");
    }
    void StartWithPicture() {
        StartServer();
        server->SetLogin(kUser, kDigest, false);
        server->SetPicture(std::make_shared<const Image>(16, 12), 12, 16);
    }
    // Changes add up, because each one edits the same settings object: what an earlier Restart
    // switched off stays off in later ones. The old server is stopped and destroyed before the
    // settings change, and the new one needs its login and picture set again.
    void Restart(const std::function<void(CHttpServerConfig&)>& change) {
        server->Stop();
        server.reset();
        change(settings);
        StartWithPicture();
    }
};

struct AnswerCase {
    // The const char* members own nothing; the strings they point to must outlive the case.
    const char* what;
    std::string request;
    const char* statusLine;
    const char* contentType;
};

// Counts the lines as well as comparing the value, since a lookup by name yields a single value
// and would not reveal a second line.
void ExpectOneContentType(const AnswerCase& c, const HttpResponse& answer) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(answer.StatusLine(), c.statusLine) << answer.head;
    EXPECT_EQ(CountHeaderLines(answer.head, "Content-Type"), 1) << answer.head;
    EXPECT_EQ(answer.Header("Content-Type"), c.contentType) << answer.head;
}

TEST_F(CannedAnswersTest, EveryAnswerCarriesOneContentType) {
    settings.MaxStreams = 0;  // every stream and WebRTC offer finds no room
    StartWithPicture();
    // The tail of a request without extra headers; the HEAD and PUT cases use it too.
    const std::string get = " HTTP/1.0\r\n\r\n";
    const AnswerCase open[] = {
        {"file", "GET /a.txt" + get, "HTTP/1.0 200 OK", "text/plain"},
        {"file, HEAD", "HEAD /a.txt" + get, "HTTP/1.0 200 OK", "text/plain"},
        {"not modified",
         "GET /a.txt HTTP/1.0\r\nIf-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n\r\n",
         "HTTP/1.0 304 Not Modified", "text/html"},
        {"listing", "GET /list/" + get, "HTTP/1.0 200 OK", "text/html"},
        {"picture", "GET /image.png?" + std::string(kLogin) + "&w=8&h=6" + get, "HTTP/1.0 200 OK",
         "application/octet-stream"},  // the fixture's MIME map has no PNG
        {"snapshot, HEAD", "HEAD /snapshot.jpg?" + std::string(kLogin) + get, "HTTP/1.0 200 OK",
         "application/octet-stream"},
        {"redirect", "GET /moved" + get, "HTTP/1.0 302 Moved Temporarily", "text/html"},
        {"deleted page", "GET /deleted" + get, "HTTP/1.0 200 OK", "text/html"},
        {"bad request", "GET /a.txt HTTP/x\r\n\r\n", "HTTP/1.0 400 Bad Request", "text/html"},
        {"request too large",
         "GET /a.txt HTTP/1.0\r\nX-Padding: " + std::string(80 * 1024, 'p') + "\r\n\r\n",
         "HTTP/1.0 400 Bad Request", "text/html"},
        {"wrong image login", "GET /image.png?user=webuser&digest=00&w=8&h=6" + get,
         "HTTP/1.0 401 Unauthorized", "text/html"},
        {"the player's challenge", "GET /snapshot.jpg" + get, "HTTP/1.0 401 Unauthorized",
         "text/html"},
        {"WAP index while WAP is off", "GET /index.wml" + get, "HTTP/1.0 401 Unauthorized",
         "text/html"},
        {"not found", "GET /missing.txt" + get, "HTTP/1.0 404 Not Found", "text/html"},
        {"not implemented", "PUT /a.txt" + get, "HTTP/1.0 501 Not Implemented", "text/html"},
        {"no room for a stream", "GET /stream.mjpg?" + std::string(kLogin) + get,
         "HTTP/1.0 503 Service Unavailable", "text/html"},
        {"no WebRTC",
         "POST /whep?" + std::string(kLogin) +
             " HTTP/1.0\r\nContent-Type: application/sdp\r\nContent-Length: 11\r\n\r\n"
             "v=0\r\nm=vi\r\n",
         "HTTP/1.0 503 Service Unavailable", "text/html"},
    };
    for (const AnswerCase& c : open) ExpectOneContentType(c, Exchange(c.request));

    // With room for one stream the same address answers 200 instead of the 503 above. HEAD is used
    // because it gets the head alone, without a stream to read.
    Restart([](CHttpServerConfig& s) { s.MaxStreams = 1; });
    // Kept in a named string because the case stores only its c_str(), which would dangle if taken
    // from a temporary.
    const std::string streamType = StreamContentType();
    const AnswerCase stream = {"the stream's head",
                               "HEAD /stream.mjpg?" + std::string(kLogin) + get, "HTTP/1.0 200 OK",
                               streamType.c_str()};
    ExpectOneContentType(stream, Exchange(stream.request));

    // The same file that was served with 200 in the first table now needs a login.
    Restart([](CHttpServerConfig& s) { s.AllowAnonymous = false; });
    const AnswerCase challenge = {"the server's challenge", "GET /a.txt" + get,
                                  "HTTP/1.0 401 Unauthorized", "text/html"};
    ExpectOneContentType(challenge, Exchange(challenge.request));

    // AllowAnonymous is still false from the restart before, so with Basic switched off too the
    // expected answer is 500 rather than a challenge.
    Restart([](CHttpServerConfig& s) { s.AllowBasicAuthentication = false; });
    const AnswerCase noWayIn = {"no way in", "GET /a.txt" + get,
                                "HTTP/1.0 500 Internal Server Error", "text/html"};
    ExpectOneContentType(noWayIn, Exchange(noWayIn.request));
}

// The TLS port's answers to a client that spoke plain HTTP to it.
TEST(CannedAnswersOverTheTlsPort, PlainRequestsGetOneContentType) {
    ProgramFolder program;
    program.Set("TLS", "Enable", "1");
    ASSERT_TRUE(program.Start());
    // The port goes into the Host header of the second case, which gives the server an address to
    // redirect to; the first case has no Host and gets 400.
    const std::string port = std::to_string(program.Port());
    const AnswerCase cases[] = {
        {"no Host to send it to", "GET /a.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request",
         "text/plain"},
        {"sent to https", "GET /a.txt HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
         "HTTP/1.0 301 Moved Permanently", "text/html"},
    };
    for (const AnswerCase& c : cases) {
        // A fresh plain socket for each case, since the answer is read until the server closes the
        // connection.
        const int plain = ConnectLoopback(program.Port());
        ASSERT_GE(plain, 0);
        SendAll(plain, c.request);
        const HttpResponse answer = ParseResponse(ReadUntilClosed(plain, 10000));
        close(plain);
        ExpectOneContentType(c, answer);
    }
}

// HEAD sends the head alone: its access-log line names no body bytes,
// whatever length the head announced; GET names the body it sent.
TEST_F(CannedAnswersTest, HeadAnswersAreLoggedWithoutBodyBytes) {
    StartWithPicture();
    const std::string targets[] = {
        "/a.txt",                                          // a file
        "/list/",                                          // a listing
        "/image.png?" + std::string(kLogin) + "&w=8&h=6",  // a picture
        "/snapshot.jpg?" + std::string(kLogin),            // a player's picture
        "/missing.txt",                                    // an error page
        "/moved",                                          // a redirect
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // GET must come first and nothing may be requested in between: the log lines are picked by
        // position, second to last for GET and last for HEAD.
        const HttpResponse got = Exchange("GET " + target + " HTTP/1.0\r\n\r\n");
        const HttpResponse headed = Exchange("HEAD " + target + " HTTP/1.0\r\n\r\n");
        // With an empty body both log lines would end in 0, and the comparison would prove
        // nothing.
        ASSERT_FALSE(got.body.empty());
        EXPECT_EQ(headed.body, "");
        EXPECT_EQ(headed.Header("Content-Length"), std::to_string(got.body.size()));
        const std::vector<std::string> lines = AccessLines();
        // Stops the test before size() - 2 below can wrap around on a log that is too short.
        ASSERT_GE(lines.size(), 2u);
        // "HTTP/1.0 " is nine characters long, so in "HTTP/1.0 404 Not Found" the three from index
        // 9 are "404".
        const std::string status = got.StatusLine().substr(9, 3);
        const std::string& getLine = lines[lines.size() - 2];
        const std::string& headLine = lines.back();
        // Matches from the request's closing quote to the line's end; for /a.txt, whose body is
        // "hello", that is a quote followed by " 200 5". The space before the number and the
        // newline after it keep 5 from matching 15 or 50.
        EXPECT_NE(getLine.find("\" " + status + " " + std::to_string(got.body.size()) + "\n"),
                  std::string::npos)
            << getLine;
        EXPECT_NE(headLine.find("\"HEAD "), std::string::npos) << headLine;
        EXPECT_NE(headLine.find("\" " + status + " 0\n"), std::string::npos) << headLine;
    }
}

}  // namespace
