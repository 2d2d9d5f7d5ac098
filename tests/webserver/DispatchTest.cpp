// Admission, logon, methods and keep-alive, seen from a client on 127.0.0.1.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HttpFixture.h"
#include "LocalFiles.h"

namespace {

using namespace lhtest;

// "Authorization: Basic" for nobody:secret.
const char kNobodyCredentials[] = "Authorization: Basic bm9ib2R5OnNlY3JldA==\r\n";

bool CanTakeOtherIdentities() { return geteuid() == 0; }

class DispatchTest : public HttpFixture {
protected:
    void SetUp() override {
        AddDirectory("/");
        root.Write("a.txt", "hello");
        root.Write("index.wml", "<wml/>");
    }
    // Reads one response of a kept connection by its Content-Length.
    HttpResponse ReadOne(int client) {
        std::string raw;
        char c;
        while (raw.find("\r\n\r\n") == std::string::npos && recv(client, &c, 1, 0) == 1) raw += c;
        HttpResponse response = ParseResponse(raw);
        std::size_t length = std::stoul("0" + response.Header("Content-Length"));
        std::string body(length, '\0');
        if (length > 0) recv(client, body.data(), length, MSG_WAITALL);
        response.body = body;
        return response;
    }
};

TEST_F(DispatchTest, MethodsWithoutAHandlerAre501) {
    StartServer();
    for (const char* request : {"PUT /a.txt HTTP/1.0\r\n\r\n", "DELETE /a.txt HTTP/1.0\r\n\r\n",
                                "LINK /a.txt HTTP/1.0\r\n\r\n", "BREW /a.txt HTTP/1.0\r\n\r\n"}) {
        EXPECT_EQ(Exchange(request).StatusLine(), "HTTP/1.0 501 Not Implemented") << request;
    }
    EXPECT_EQ(Exchange("POST /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

TEST_F(DispatchTest, TheWapIndexNeedsTheWapSwitchHoweverItsPathIsSpelt) {
    ASSERT_EQ(symlink("index.wml", (root.Path() + "/other.wml").c_str()), 0);
    StartServer();
    const char* spellings[] = {"/index.wml", "//index.wml", "/./index.wml", "/%5cindex.wml",
                               "/\\index.wml", "/other.wml", "/index.wml/extra"};
    for (const char* path : spellings) {
        HttpResponse refused = Exchange(std::string("GET ") + path + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 401 Unauthorized") << path;
        EXPECT_EQ(refused.Header("WWW-Authenticate"), "") << path;
        EXPECT_EQ(refused.body, "page 1003") << path;
    }
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
    server->SetLogin("", "", true);
    for (const char* path : spellings) {
        EXPECT_EQ(Exchange(std::string("GET ") + path + " HTTP/1.0\r\n\r\n").body, "<wml/>")
            << path;
    }
}

TEST_F(DispatchTest, WithoutAnonymousAccessCredentialsMustLogOn) {
    settings.AllowAnonymous = false;
    StartServer();
    HttpResponse challenge = Exchange("GET /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(challenge.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(challenge.Header("WWW-Authenticate"), "Basic realm=\"/a.txt\"");

    UseLogonRules("deny");
    HttpResponse refused = Exchange(std::string("GET /a.txt HTTP/1.0\r\n") + kNobodyCredentials + "\r\n");
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_TRUE(log.Entries().size() >= 1);
    bool reported = false;
    for (const std::string& entry : log.Entries()) {
        reported = reported || entry.rfind("Error: CHttpClient::HandleClient, Failed to logon using "
                                           "user name: nobody, GetLastError:",
                                           0) == 0;
        EXPECT_EQ(entry.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(reported);

    if (!CanTakeOtherIdentities()) GTEST_SKIP() << "logging on as another user needs root";
    UseLogonRules("permit");
    HttpResponse served = Exchange(std::string("GET /a.txt HTTP/1.0\r\n") + kNobodyCredentials + "\r\n");
    EXPECT_EQ(served.body, "hello");
    EXPECT_NE(AccessLines().back().find(" - nobody ["), std::string::npos);
}

TEST_F(DispatchTest, AnAddressThatKeepsFailingToLogOnIsLockedOut) {
    UseLogonRules("deny");
    StartServer();
    const std::string request = std::string("GET /a.txt HTTP/1.0\r\n") + kNobodyCredentials + "\r\n";
    auto logonReports = [&] {
        int count = 0;
        for (const std::string& entry : log.Entries()) {
            count += entry.find("Failed to logon using user name: nobody") != std::string::npos;
        }
        return count;
    };
    // Refused logons are served as anonymous requests until the lockout starts.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Exchange(request).body, "hello") << i;
    EXPECT_EQ(logonReports(), 5);
    const std::string lockoutItem =
        "Error: CHttpClient::HandleClient, 5 failed logons from 127.0.0.1 within 60 seconds, its "
        "logons are refused for the next 60 seconds\n";
    EXPECT_TRUE(log.Contains(lockoutItem));

    for (int i = 0; i < 3; ++i) {
        HttpResponse locked = Exchange(request);
        EXPECT_EQ(locked.StatusLine(), "HTTP/1.0 401 Unauthorized");
        EXPECT_EQ(locked.Header("WWW-Authenticate"), "Basic realm=\"/a.txt\"");
    }
    EXPECT_EQ(logonReports(), 5);  // PAM was not asked again
    int lockoutItems = 0;
    for (const std::string& entry : log.Entries()) lockoutItems += entry == lockoutItem;
    EXPECT_EQ(lockoutItems, 1);
    // Requests without credentials are not logons and are served as before.
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

TEST_F(DispatchTest, WithoutAnyWayInEveryRequestIs500) {
    settings.AllowAnonymous = false;
    settings.AllowBasicAuthentication = false;
    StartServer();
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").StatusLine(),
              "HTTP/1.0 500 Internal Server Error");
    EXPECT_TRUE(log.Contains(
        "Error: CHttpClient::HandleClient, Anonymous access is disabled in addition to all "
        "authentication mechanisms, All requests will Fail!!\n"));
}

TEST_F(DispatchTest, BothChallengesInTheirOrder) {
    settings.AllowAnonymous = false;
    settings.AllowNTLMAuthentication = true;
    StartServer();
    HttpResponse challenge = Exchange("GET /a.txt HTTP/1.0\r\n\r\n");
    EXPECT_NE(challenge.head.find("WWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=\"/a.txt\""),
              std::string::npos)
        << challenge.head;
}

TEST_F(DispatchTest, DeleteNeedsALogonAndAWritableDirectory) {
    // Every directory serves the root folder; only "/del" may delete in it.
    settings.AllowDeletes = true;
    AddDirectory("/del").SetWritable(true);
    root.Write("gone.txt", "bye");
    chmod(root.Path().c_str(), 0777);
    StartServer();

    HttpResponse challenge = Exchange("DELETE /del/gone.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(challenge.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(challenge.Header("WWW-Authenticate"), "Basic realm=\"/del/gone.txt\"");

    if (!CanTakeOtherIdentities()) GTEST_SKIP() << "logging on as another user needs root";
    UseLogonRules("permit");
    const std::string credentials = kNobodyCredentials;
    EXPECT_EQ(Exchange("DELETE /gone.txt HTTP/1.0\r\n" + credentials + "\r\n").StatusLine(),
              "HTTP/1.0 404 Not Found");  // "/" is not writable
    HttpResponse deleted = Exchange("DELETE /del/gone.txt HTTP/1.0\r\n" + credentials + "\r\n");
    EXPECT_EQ(deleted.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(deleted.Header("Allow"), "GET, POST, HEAD, DELETE");
    EXPECT_EQ(deleted.body, "page 1000");
    EXPECT_FALSE(GetLocalFileInfo(root.Path() + "/gone.txt").exists);
    // The logged-on account may not delete where it has no right to.
    root.Write("kept.txt", "stay");
    chmod(root.Path().c_str(), 0755);
    EXPECT_EQ(Exchange("DELETE /del/kept.txt HTTP/1.0\r\n" + credentials + "\r\n").StatusLine(),
              "HTTP/1.0 401 Unauthorized");
    EXPECT_TRUE(GetLocalFileInfo(root.Path() + "/kept.txt").exists);
    auto lines = AccessLines();
    EXPECT_NE(lines[2].find(" - nobody ["), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"DELETE /del/gone.txt HTTP/1.0\" 200 9\n"), std::string::npos)
        << lines[2];
}

// DELETE reaches nothing outside the served folder, whatever link the path
// passes through; through a link that stays inside it deletes as usual.
TEST_F(DispatchTest, DeleteDoesNotReachOutOfTheFolderThroughALink) {
    if (!CanTakeOtherIdentities()) GTEST_SKIP() << "logging on as another user needs root";
    settings.AllowDeletes = true;
    AddDirectory("/del").SetWritable(true);
    const TempFolder outside;
    const std::string victim = outside.Write("victim.txt", "keep me");
    chmod(outside.Path().c_str(), 0777);
    root.Write("inner/gone.txt", "bye");
    chmod((root.Path() + "/inner").c_str(), 0777);
    ASSERT_EQ(symlink(outside.Path().c_str(), (root.Path() + "/out").c_str()), 0);
    ASSERT_EQ(symlink("inner", (root.Path() + "/in").c_str()), 0);
    UseLogonRules("permit");
    StartServer();

    const std::string credentials = kNobodyCredentials;
    EXPECT_EQ(Exchange("DELETE /del/out/victim.txt HTTP/1.0\r\n" + credentials + "\r\n")
                  .StatusLine(),
              "HTTP/1.0 404 Not Found");
    EXPECT_TRUE(GetLocalFileInfo(victim).exists);
    EXPECT_EQ(Exchange("DELETE /del/in/gone.txt HTTP/1.0\r\n" + credentials + "\r\n")
                  .StatusLine(),
              "HTTP/1.0 200 OK");
    EXPECT_FALSE(GetLocalFileInfo(root.Path() + "/inner/gone.txt").exists);
}

TEST_F(DispatchTest, KeepAliveServesRequestAfterRequestWithoutCarryingCredentials) {
    settings.AllowAnonymous = false;
    if (CanTakeOtherIdentities()) UseLogonRules("permit");
    StartServer();
    int client = ConnectLoopback(settings.Port);
    const std::string keep = "Connection: keep-alive\r\n";
    SendAll(client, "GET /a.txt HTTP/1.0\r\n" + keep + kNobodyCredentials + "\r\n");
    HttpResponse first = ReadOne(client);
    EXPECT_EQ(first.Header("Connection"), "Keep-Alive");
    if (CanTakeOtherIdentities()) {
        EXPECT_EQ(first.body, "hello");
    }
    SendAll(client, "GET /a.txt HTTP/1.0\r\n" + keep + "\r\n");
    HttpResponse second = ReadOne(client);
    EXPECT_EQ(second.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(second.Header("Connection"), "Keep-Alive");
    SendAll(client, "GET /a.txt HTTP/1.0\r\n\r\n");
    HttpResponse third = ParseResponse(ReadUntilClosed(client));
    EXPECT_EQ(third.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(third.Header("Connection"), "");
    close(client);
    EXPECT_EQ(AccessLines().size(), 3u);
}

TEST_F(DispatchTest, KeepAlivesOffCloseAfterEachResponse) {
    settings.KeepAlives = false;
    StartServer();
    HttpResponse response = Exchange("GET /a.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.Header("Connection"), "");
}

TEST_F(DispatchTest, TheAccessLogLine) {
    StartServer();
    Exchange("GET /a.txt HTTP/1.0\r\n\r\n");
    Exchange("GET /nobody:secret@/a.txt HTTP/1.0\r\n\r\n");
    auto lines = AccessLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.rfind("127.0.0.1 - - [", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 30), "] \"GET /a.txt HTTP/1.0\" 200 5\n") << line;
    // Password in the path: logged as ***.
    EXPECT_NE(lines[1].find("\"GET /nobody:***@/a.txt HTTP/1.0\""), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("secret"), std::string::npos);
}

TEST_F(DispatchTest, RefusedImageRequestsAreLoggedWithoutThePassword) {
    settings.AllowAnonymous = false;
    StartServer();
    const struct {
        const char* request;
        const char* logged;
    } cases[] = {
        // refused before the image is reached: no credentials
        {"GET /image.png?user=bob&digest=0123ABCD&w=1 HTTP/1.0",
         "\"GET /image.png?user=bob&digest=***&w=1 HTTP/1.0\" 401 "},
        {"GET /image.wml?user=bob&password=hidden%26more HTTP/1.0",
         "\"GET /image.wml?user=bob&password=*** HTTP/1.0\" 401 "},
        // a malformed line and an unknown method
        {"GET /image%20?user=bob%20digest=0123ABCD HTTP/1",
         "\"GET /image%20?user=bob%20digest=*** HTTP/1\" 400 "},
        {"BREW /image.chtml?user=bob&password=hidden&go HTTP/1.0",
         "\"BREW /image.chtml?user=bob&password=***&go HTTP/1.0\" 401 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        Exchange(std::string(c.request) + "\r\n\r\n");
        const std::string line = AccessLines().back();
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        EXPECT_EQ(line.find("0123ABCD"), std::string::npos) << line;
        EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
    }
}

}  // namespace
