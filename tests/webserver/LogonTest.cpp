// Logon through Linux-PAM with test services (never the system's rules), and
// the listener's logon with the settings' account.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <chrono>

#include "Logon.h"
#include "ServerFixture.h"

namespace {

using namespace lhtest;

class LogonTest : public ::testing::Test {
protected:
    LogonTest() {
        folder.Write("lh-permit", "auth required pam_permit.so\naccount required pam_permit.so\n");
        folder.Write("lh-deny", "auth required pam_deny.so\naccount required pam_deny.so\n");
        // A wrong password makes PAM ask for three seconds of delay.
        folder.Write("lh-delay",
                     "auth optional pam_faildelay.so delay=3000000\nauth required pam_deny.so\n"
                     "account required pam_deny.so\n");
    }
    ~LogonTest() override { SetLogonService("lookhaven", ""); }
    void Use(const char* service) { SetLogonService(service, folder.Path()); }
    TempFolder folder;
};

TEST_F(LogonTest, AnAcceptedAccountCanBePutInForceOnTheThread) {
    Use("lh-permit");
    int error = -1;
    LogonTokenPtr token = AuthenticateAccount("nobody", "secret", &error);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(token->user, "nobody");
    if (geteuid() != 0) GTEST_SKIP() << "taking another identity needs root";
    ASSERT_TRUE(AccessFilesAs(*token));
    EXPECT_EQ(static_cast<unsigned>(setfsuid(static_cast<uid_t>(-1))), token->uid);
    AccessFilesAsProcess();
    EXPECT_EQ(static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))), geteuid());
}

TEST_F(LogonTest, RefusedAccountsAndUnknownUsersFail) {
    struct Case {
        const char* service;
        const char* user;
    } cases[] = {{"lh-deny", "nobody"}, {"lh-permit", "no-such-user-lh"}, {"lh-permit", "root"}};
    for (const Case& c : cases) {
        Use(c.service);
        int error = 0;
        EXPECT_EQ(AuthenticateAccount(c.user, "secret", &error), nullptr)
            << c.service << " " << c.user;
        EXPECT_NE(error, 0);
    }
}

TEST_F(LogonTest, AWrongPasswordDoesNotWaitForTheFailureDelay) {
    Use("lh-delay");
    int error = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AuthenticateAccount("nobody", "wrong", &error), nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(error, 0);
    // PAM would hold the caller for at least 2.25 s (the delay varies by a quarter).
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST_F(LogonTest, TheListenerReportsAFailedLogonAndEmptiesThePassword) {
    Use("lh-deny");
    TestLog log;
    CHttpServerConfig settings = LoopbackSettings();
    settings.Username = "nobody";
    settings.Password = "secret-password";
    CMyHttpServer server(&log.Log());
    EXPECT_FALSE(server.Start(&settings));
    EXPECT_EQ(settings.Password, "");
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind("Error: CHttpServer::ListenSocketFunction, Failed to logon using "
                               "user name: nobody, GetLastError:",
                               0),
              0u);
    EXPECT_EQ(entries[1],
              "Error: CHttpServer::ListenSocketFunction, Failed to impersonate using supplied user "
              "credentials\n");
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find("secret-password"), std::string::npos);
    }
}

TEST_F(LogonTest, TheListenerRunsAsTheSettingsAccount) {
    if (geteuid() != 0) GTEST_SKIP() << "taking another identity needs root";
    Use("lh-permit");
    TestLog log;
    CHttpServerConfig settings = LoopbackSettings();
    settings.Username = "nobody";
    settings.Password = "secret";
    CMyHttpServer server(&log.Log());
    ASSERT_TRUE(server.Start(&settings));
    EXPECT_EQ(settings.Password, "");
    ASSERT_NE(server.GetImpersonationToken(), nullptr);
    EXPECT_EQ(server.GetImpersonationToken()->user, "nobody");
    EXPECT_TRUE(log.Entries().empty());
    server.Stop();
}

}  // namespace
