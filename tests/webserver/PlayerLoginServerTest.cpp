// The players' addresses (/stream.mjpg, /snapshot.jpg) seen from a client on
// 127.0.0.1: the challenge, Basic credentials of the web login, the query
// form beside them, the lockout, and what the access log keeps of them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "HttpFixture.h"
#include "Image.h"

namespace {

using namespace lhtest;

// The web login: webuser and the MD5 of "secret".
const char kUser[] = "webuser";
const char kDigest[] = "5EBE2294ECD0E0F08EAB7690D2A6EE69";
const char kChallenge[] = "Basic realm=\"Lookhaven\"";

// "Authorization: Basic" lines.
const char kRightCredentials[] = "Authorization: Basic d2VidXNlcjpzZWNyZXQ=\r\n";  // webuser:secret
const char kWrongPassword[] = "Authorization: Basic d2VidXNlcjpndWVzcw==\r\n";     // webuser:guess
const char kOtherUser[] = "Authorization: Basic bm9ib2R5OnNlY3JldA==\r\n";         // nobody:secret
const char kNoColon[] = "Authorization: Basic d2VidXNlcg==\r\n";                   // webuser

const char* const kAddresses[] = {"/stream.mjpg", "/snapshot.jpg"};

std::string LockoutItem(const std::string& client) {
    return "Error: CHttpClient::HandleClient, 5 failed logons from " + client +
           " within 60 seconds, its logons are refused for the next 60 seconds\n";
}

int CountEntries(const std::vector<std::string>& entries, const std::string& part) {
    int count = 0;
    for (const std::string& entry : entries) count += entry.find(part) != std::string::npos;
    return count;
}

class PlayerLoginServerTest : public HttpFixture {
protected:
    void SetUp() override {
        AddDirectory("/");
        root.Write("a.txt", "hello");
    }
    void StartWithPicture() {
        StartServer();
        server->SetLogin(kUser, kDigest, false);
        server->SetPicture(std::make_shared<const Image>(16, 12), 12, 16);
    }
    static std::string Get(const std::string& target, const std::string& headers = "") {
        return "GET " + target + " HTTP/1.0\r\n" + headers + "\r\n";
    }
    // From another loopback source address, so its lockout is its own.
    HttpResponse ExchangeFrom(const char* source, const std::string& request) {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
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
        const std::string raw = ReadUntilClosed(client, 5000);
        close(client);
        return ParseResponse(raw);
    }
};

TEST_F(PlayerLoginServerTest, RefusalsChallengeUnlessTheQueryNamedTheLogin) {
    StartWithPicture();
    struct Case {
        const char* what;
        std::string query;
        std::string headers;
        const char* challenge;
    };
    const std::string wrongDigest = "user=webuser&digest=00000000000000000000000000000000";
    const Case cases[] = {
        {"no login", "", "", kChallenge},
        {"only a size", "?w=8&h=6", "", kChallenge},
        {"wrong password", "", kWrongPassword, kChallenge},
        {"other user", "", kOtherUser, kChallenge},
        {"credentials without a colon", "", kNoColon, kChallenge},
        {"another scheme", "", "Authorization: Bearer d2VidXNlcjpzZWNyZXQ=\r\n", kChallenge},
        // The query form is refused as the image endpoints refuse it, and
        // comes first: right Basic credentials do not rescue a wrong query.
        {"wrong query digest", "?" + wrongDigest, "", ""},
        {"wrong query digest beside Basic", "?" + wrongDigest, kRightCredentials, ""},
    };
    for (const char* address : kAddresses) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(address) + ": " + c.what);
            const HttpResponse refused = Exchange(Get(address + c.query, c.headers));
            EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 401 Unauthorized");
            EXPECT_EQ(refused.Header("WWW-Authenticate"), c.challenge);
            EXPECT_EQ(refused.raw.find("multipart"), std::string::npos);
            EXPECT_EQ(refused.raw.find("\xFF\xD8"), std::string::npos);
        }
    }
    // The image endpoints keep their unchallenged 401.
    const HttpResponse image = Exchange(Get("/image.png"));
    EXPECT_EQ(image.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(image.Header("WWW-Authenticate"), "");
}

TEST_F(PlayerLoginServerTest, TheWebLoginInABasicHeaderGetsThePicture) {
    StartWithPicture();
    const std::string targets[] = {"/snapshot.jpg", "/snapshot.jpg?w=8&h=6",
                                   "/snapshot.jpg?user=webuser&digest=" + std::string(kDigest) + "&w=8&h=6"};
    for (const std::string& target : targets) {
        const std::string headers = target.find("user=") == std::string::npos ? kRightCredentials : "";
        const HttpResponse served = Exchange(Get(target, headers));
        EXPECT_EQ(served.StatusLine(), "HTTP/1.0 200 OK") << target;
        EXPECT_EQ(served.body.substr(0, 2), "\xFF\xD8") << target;
    }
    // A lower-case scheme name is the same scheme.
    const HttpResponse lower =
        Exchange(Get("/snapshot.jpg", "Authorization: basic d2VidXNlcjpzZWNyZXQ=\r\n"));
    EXPECT_EQ(lower.StatusLine(), "HTTP/1.0 200 OK");
    // Without a stored login no credentials open it.
    server->SetLogin("", "", false);
    EXPECT_EQ(Exchange(Get("/snapshot.jpg", "Authorization: Basic Og==\r\n")).StatusLine(),
              "HTTP/1.0 401 Unauthorized");  // ":" - an empty user and password
}

TEST_F(PlayerLoginServerTest, WrongBasicPasswordsCountInTheLockoutAndAsksForLoginDoNot) {
    StartWithPicture();
    // Players first ask without a login to learn they need one: that is no
    // failed logon, however often.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Exchange(Get("/stream.mjpg")).Header("WWW-Authenticate"), kChallenge);
    EXPECT_EQ(CountEntries(log.Entries(), "failed logons from"), 0);
    EXPECT_EQ(Exchange(Get("/snapshot.jpg", kRightCredentials)).StatusLine(), "HTTP/1.0 200 OK");

    for (int i = 0; i < 5; ++i) {
        const char* address = kAddresses[i % 2];
        EXPECT_EQ(Exchange(Get(address, kWrongPassword)).StatusLine(), "HTTP/1.0 401 Unauthorized")
            << i;
    }
    EXPECT_EQ(CountEntries(log.Entries(), LockoutItem("127.0.0.1")), 1);
    // Locked out, the right password is refused unchecked, with the challenge ...
    const HttpResponse refused = Exchange(Get("/snapshot.jpg", kRightCredentials));
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(refused.Header("WWW-Authenticate"), kChallenge);
    // ... and so is the query form and the image endpoints' login.
    EXPECT_EQ(Exchange(Get("/image.png?user=webuser&digest=" + std::string(kDigest))).StatusLine(),
              "HTTP/1.0 401 Unauthorized");
    // Another address is not locked out.
    EXPECT_EQ(ExchangeFrom("127.0.0.2", Get("/snapshot.jpg", kRightCredentials)).StatusLine(),
              "HTTP/1.0 200 OK");
}

// The server's own Basic logon checks system accounts: the players'
// addresses must never hand their credentials to it, and need no anonymous
// access, since their own login guards them.
TEST_F(PlayerLoginServerTest, BasicCredentialsHereNeverReachTheSystemLogon) {
    settings.AllowAnonymous = false;
    settings.AllowBasicAuthentication = true;
    UseLogonRules("deny");
    StartWithPicture();
    const HttpResponse served = Exchange(Get("/snapshot.jpg", kRightCredentials));
    EXPECT_EQ(served.StatusLine(), "HTTP/1.0 200 OK");
    const HttpResponse refused = Exchange(Get("/stream.mjpg", kWrongPassword));
    EXPECT_EQ(refused.StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(refused.Header("WWW-Authenticate"), kChallenge);
    EXPECT_EQ(CountEntries(log.Entries(), "Failed to logon"), 0);
    // The files still need a system logon.
    EXPECT_EQ(Exchange(Get("/a.txt", kRightCredentials)).StatusLine(), "HTTP/1.0 401 Unauthorized");
    EXPECT_EQ(CountEntries(log.Entries(), "Failed to logon using user name: webuser"), 1);
}

TEST_F(PlayerLoginServerTest, TheAccessLogNamesTheWebUserAndNeverItsPassword) {
    // With the server's own Basic on, its parser reads the header too.
    for (const bool serverBasic : {true, false}) {
        SCOPED_TRACE(serverBasic ? "server Basic on" : "server Basic off");
        settings.AllowBasicAuthentication = serverBasic;
        StartWithPicture();
        const std::size_t before = AccessLines().size();
        Exchange(Get("/snapshot.jpg?w=8&h=6", kRightCredentials));
        Exchange(Get("/snapshot.jpg", kWrongPassword));
        const std::vector<std::string> lines = AccessLines();
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_NE(lines[before].find(" - webuser ["), std::string::npos) << lines[before];
        EXPECT_NE(lines[before].find("\"GET /snapshot.jpg?w=8&h=6 HTTP/1.0\" 200"),
                  std::string::npos)
            << lines[before];
        EXPECT_NE(lines[before + 1].find(" - webuser ["), std::string::npos) << lines[before + 1];
        for (const std::string& entry : log.Entries()) {
            for (const char* secret : {"secret", "guess", "d2VidXNlcjpzZWNyZXQ", "d2VidXNlcjpndWVzcw"}) {
                EXPECT_EQ(entry.find(secret), std::string::npos) << entry;
            }
        }
        server->Stop();
        server.reset();
    }
}

}  // namespace
