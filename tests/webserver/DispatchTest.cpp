// Admission, logon, methods and keep-alive, seen from a client on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "ForwardedFor.h"
#include "HttpFixture.h"
#include "Image.h"
#include "LocalFiles.h"
#include "LogonLockout.h"

namespace {

using namespace lhtest;

// "Authorization: Basic" for nobody:secret.
const char kNobodyCredentials[] = "Authorization: Basic bm9ib2R5OnNlY3JldA==\r\n";

bool CanTakeOtherIdentities() { return geteuid() == 0; }

// The image login the lockout tests set: webuser and the MD5 of "secret".
const char kImageUser[] = "webuser";
const char kImageDigest[] = "5EBE2294ECD0E0F08EAB7690D2A6EE69";
const char kWrongDigest[] = "00000000000000000000000000000000";

std::string PngRequest(const std::string& digest, const std::string& extraHeaders = "") {
    return "GET /image.png?user=webuser&digest=" + digest + "&width=16&height=12 HTTP/1.0\r\n" +
           extraHeaders + "\r\n";
}

int CountEntries(const std::vector<std::string>& entries, const std::string& part) {
    int count = 0;
    for (const std::string& entry : entries) count += entry.find(part) != std::string::npos;
    return count;
}

class DispatchTest : public HttpFixture {
protected:
    void SetUp() override {
        AddDirectory("/");
        root.Write("a.txt", "hello");
        root.Write("index.wml", "<wml/>");
    }
    // Exchange from another loopback source address (127.0.0.2).
    HttpResponse ExchangeFrom(const char* source, const std::string& request) {
        int client = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_GE(client, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        EXPECT_EQ(bind(client, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(settings.Port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        SendAll(client, request);
        std::string raw = ReadUntilClosed(client, 5000);
        close(client);
        return ParseResponse(raw);
    }
    void StartWithPicture() {
        StartServer();
        server->SetLogin(kImageUser, kImageDigest, false);
        server->SetPicture(std::make_shared<const Image>(16, 12), 12, 16);
    }
    std::string LockoutItem(const std::string& client) const {
        return "Error: CHttpClient::HandleClient, 5 failed logons from " + client +
               " within 60 seconds, its logons are refused for the next 60 seconds\n";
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
    HttpResponse first = ReadAnswer(client);
    EXPECT_EQ(first.Header("Connection"), "Keep-Alive");
    if (CanTakeOtherIdentities()) {
        EXPECT_EQ(first.body, "hello");
    }
    SendAll(client, "GET /a.txt HTTP/1.0\r\n" + keep + "\r\n");
    HttpResponse second = ReadAnswer(client);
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

// Issue 30 item 4: digest guessing counts in the lockout, and a client
// locked out writes one log item for the whole lockout.
TEST_F(DispatchTest, WrongDigestsLockTheAddressOutAndTheGuessingCannotFillTheLog) {
    StartWithPicture();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Exchange(PngRequest(kWrongDigest)).StatusLine(), "HTTP/1.0 401 Unauthorized") << i;
    }
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("127.0.0.1")), 1);
    const std::size_t linesBefore = AccessLines().size();
    const std::size_t itemsBefore = log.Entries().size();

    // The right digest from the locked-out address is refused unchecked ...
    HttpResponse refused = Exchange(PngRequest(kImageDigest));
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(refused.Header("WWW-Authenticate"), "");
    // ... while another address gets the picture.
    HttpResponse served = ExchangeFrom("127.0.0.2", PngRequest(kImageDigest));
    EXPECT_EQ(served.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(served.body.substr(1, 3), "PNG");
    EXPECT_EQ(AccessLines().size(), linesBefore + 1);

    // Guessing on during the lockout adds nothing to the log.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(Exchange(PngRequest(i % 2 ? kWrongDigest : kImageDigest)).StatusLine(),
                  "HTTP/1.0 401 Unauthorized")
            << i;
    }
    EXPECT_EQ(log.Entries().size(), itemsBefore + 1);  // the other address's picture only
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("127.0.0.1")), 1);
    // A file without credentials is no logon, and is served as before.
    EXPECT_EQ(Exchange("GET /a.txt HTTP/1.0\r\n\r\n").body, "hello");
}

TEST_F(DispatchTest, WrongStreamAndWapLoginsCountLikeImageLogins) {
    StartWithPicture();
    server->SetLogin(kImageUser, kImageDigest, true);
    const std::string wrong[] = {
        "GET /stream.mjpg?user=webuser&digest=" + std::string(kWrongDigest) + "&w=16&h=12 HTTP/1.0",
        "GET /image.wml?user=webuser&password=wrong HTTP/1.0",
        "GET /image.xhtml?user=webuser&password=wrong&go=1 HTTP/1.0",
        "GET /image.chtml?user=webuser&password=wrong&go=1 HTTP/1.0",
        "GET /image%20?user=webuser%20digest=" + std::string(kWrongDigest) +
            "%20width=16%20height=12 HTTP/1.0",
    };
    for (const std::string& request : wrong) {
        EXPECT_EQ(Exchange(request + "\r\n\r\n").StatusLine(), "HTTP/1.0 401 Unauthorized")
            << request;
    }
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("127.0.0.1")), 1);
    EXPECT_EQ(Exchange("GET /image.wml?user=webuser&password=secret HTTP/1.0\r\n\r\n").StatusLine(),
              "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(ExchangeFrom("127.0.0.2", "GET /image.wml?user=webuser&password=secret HTTP/1.0\r\n\r\n")
                  .StatusLine(),
              "HTTP/1.0 200 OK");
}

// A page that sends the older addresses a query their rules read no user
// or password out of is refused, as those addresses always were, but tried
// no logon: its viewer keeps getting the picture.
TEST_F(DispatchTest, MalformedImageQueriesWithTheRightLoginAreNoFailedLogons) {
    StartWithPicture();
    const std::string digest = kImageDigest;
    const std::string malformed[] = {
        "/image.png?user=webuser&digest=" + digest,   // no separator after the digest
        "/image%20?user=webuser%20digest=" + digest,  // the same with spaces
        "/image.chtml?user=webuser&password=secret",  // nothing after the password
        "/image.xhtml?user=webuser&password=secret",
        "/image.wml?user=webuser",             // no user before a separator
        "/snapshot.jpg?user=webuser&digest=",  // an empty digest
    };
    for (const std::string& target : malformed) {
        SCOPED_TRACE(target);
        for (int i = 0; i < CLogonLockout::kMaxFailures; ++i) {
            EXPECT_EQ(Exchange("GET " + target + " HTTP/1.0\r\n\r\n").StatusLine(),
                      "HTTP/1.0 401 Unauthorized");
        }
        const HttpResponse served = Exchange(PngRequest(kImageDigest));
        EXPECT_EQ(served.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(served.body.substr(1, 3), "PNG");
    }
    EXPECT_EQ(CountEntries(log.Entries(), "failed logons from"), 0);
    // A wrong login that was given still counts: four of them and the
    // malformed ones between lock nobody out, the fifth does.
    for (int i = 0; i < 4; ++i) {
        Exchange(PngRequest(kWrongDigest));
        Exchange("GET " + malformed[i] + " HTTP/1.0\r\n\r\n");
    }
    EXPECT_EQ(Exchange(PngRequest(kImageDigest)).StatusLine(), "HTTP/1.0 200 OK");
    Exchange(PngRequest(kWrongDigest));
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("127.0.0.1")), 1);
    EXPECT_EQ(Exchange(PngRequest(kImageDigest)).StatusLine(), "HTTP/1.0 401 Unauthorized");
}

// The gap a fault-planting run found: a lockout that counted successes
// passed every other test.
TEST_F(DispatchTest, SixCorrectLogonsWithinAMinuteAreAllServed) {
    StartWithPicture();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Exchange(PngRequest(kImageDigest)).StatusLine(), "HTTP/1.0 200 OK") << i;
    }
    EXPECT_EQ(CountEntries(log.Entries(), "failed logons from"), 0);

    if (!CanTakeOtherIdentities()) GTEST_SKIP() << "logging on as another user needs root";
    UseLogonRules("permit");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Exchange(std::string("GET /a.txt HTTP/1.0\r\n") + kNobodyCredentials + "\r\n").body,
                  "hello")
            << i;
    }
    EXPECT_EQ(Exchange(PngRequest(kImageDigest)).StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(CountEntries(log.Entries(), "failed logons from"), 0);
}

// Issue 30 item 5: behind a trusted proxy the lockout is the forwarded client's.
TEST_F(DispatchTest, BehindATrustedProxyTheLockoutIsTheForwardedClients) {
    std::vector<uint32_t> trusted;
    std::string bad;
    ASSERT_TRUE(ParseAddressList("127.0.0.1", &trusted, &bad));
    settings.TrustedProxies = trusted;
    StartWithPicture();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Exchange(PngRequest(kWrongDigest, "X-Forwarded-For: 6.6.6.6\r\n")).StatusLine(),
                  "HTTP/1.0 401 Unauthorized");
    }
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("6.6.6.6")), 1);
    EXPECT_EQ(Exchange(PngRequest(kImageDigest, "X-Forwarded-For: 6.6.6.6\r\n")).StatusLine(),
              "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(Exchange(PngRequest(kImageDigest, "X-Forwarded-For: 7.7.7.7\r\n")).StatusLine(),
              "HTTP/1.0 200 OK");
    EXPECT_EQ(Exchange(PngRequest(kImageDigest)).StatusLine(), "HTTP/1.0 200 OK");  // the proxy's own
    // An untrusted peer's header names nobody: 127.0.0.2 is counted as itself.
    for (int i = 0; i < 5; ++i) {
        ExchangeFrom("127.0.0.2", PngRequest(kWrongDigest, "X-Forwarded-For: 7.7.7.7\r\n"));
    }
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("127.0.0.2")), 1);
    EXPECT_EQ(Exchange(PngRequest(kImageDigest, "X-Forwarded-For: 7.7.7.7\r\n")).StatusLine(),
              "HTTP/1.0 200 OK");
}

// Issue 30 item 7: "/user:password@path" logs on as "user:password@/path" does.
TEST_F(DispatchTest, BothFormsOfCredentialsInThePathLogOn) {
    if (!CanTakeOtherIdentities()) GTEST_SKIP() << "logging on as another user needs root";
    settings.AllowAnonymous = false;
    UseLogonRules("permit");
    StartServer();
    for (const char* target : {"/nobody:secret@a.txt", "nobody:secret@/a.txt"}) {
        SCOPED_TRACE(target);
        HttpResponse served = Exchange(std::string("GET ") + target + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(served.StatusLine(), "HTTP/1.0 200 OK");
        EXPECT_EQ(served.body, "hello");
        const std::string line = AccessLines().back();
        EXPECT_NE(line.find(" - nobody ["), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    EXPECT_EQ(CountEntries(log.Entries(), "Failed to logon"), 0);
}

// Issue 30 item 3, against the server: every odd request line, whatever it
// was answered, leaves neither the password nor the digest in the log.
TEST_F(DispatchTest, OddRequestLinesLeaveNoPasswordOrDigestInTheLog) {
    StartWithPicture();
    const std::string digest = kImageDigest;
    const std::string lines[] = {
        " GET nobody:PASSWORD@/a.txt HTTP/1.0",
        "GET\tnobody:PASSWORD@/a.txt HTTP/1.0",
        "GET\t/image.png?user=webuser&pass=" + digest + "&w=0&h=0 HTTP/1.0",
        "GET /a?b@/image.png?user=webuser&pass=" + digest + "&w=0&h=0 HTTP/1.0",
        "GET /image.png?user=webuser&pass=" + digest + "@x&w=0&h=0 HTTP/1.0",
        "GET /IMAGE.PNG?user=webuser&pass=" + digest + "&w=0&h=0 HTTP/1.0",
        "GET /stream.mjpgX?user=webuser&digest=" + digest + "&w=0&h=0 HTTP/1.0",
        "GET /image.png?user=webuser&digest=" + digest + "&w=0&h=0 HTTP/1.0",
        "GET /a.txt nobody:PASSWORD@/a.txt",
    };
    for (const std::string& line : lines) Exchange(line + "\r\n\r\n");
    server->Stop();
    const std::vector<std::string> entries = log.Entries();
    EXPECT_GE(AccessLines().size(), std::size(lines));
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find("PASSWORD"), std::string::npos) << entry;
        EXPECT_EQ(entry.find(digest), std::string::npos) << entry;
    }
    EXPECT_EQ(CountEntries(AccessLines(), "\"GET /image.png?user=webuser&digest=***&w=0&h=0 HTTP/1.0\" 200 "),
              1);
}

}  // namespace
