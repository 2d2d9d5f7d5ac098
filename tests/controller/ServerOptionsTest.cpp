#include <gtest/gtest.h>

#include "ServerOptions.h"
#include "TempConfig.h"

namespace {

class ServerOptionsTest : public TempConfigTest {
protected:
    // A recognisable stand-in for the MD5 digest that counts its calls.
    PasswordDigestFn digest = [this](const std::string& password) {
        ++digestCalls;
        return failDigest ? std::string() : "DIGEST(" + password + ")";
    };
    int digestCalls = 0;
    bool failDigest = false;

    CServerOptions Loaded(std::vector<std::string> addresses = {"127.0.0.1", "192.168.1.5"}) {
        CServerOptions options;
        options.addresses = std::move(addresses);
        options.LoadSettings(config, "/opt/lh");
        return options;
    }
};

TEST_F(ServerOptionsTest, MissingFileGivesDefaultsAndCreatesNothing) {
    CServerOptions options = Loaded();
    EXPECT_EQ(options.SelectedAddressText(), "127.0.0.1");
    EXPECT_EQ(options.portText, "8080");
    EXPECT_EQ(options.virtualDirectory, "/opt/lh/root");
    EXPECT_EQ(options.directoryText, "/opt/lh/root");
    EXPECT_EQ(options.userText, "");
    EXPECT_EQ(options.passwordText, "");
    EXPECT_FALSE(options.wapEnabled);
    EXPECT_FALSE(options.IsPasswordChanged());
    EXPECT_FALSE(options.IsDirectoryChanged());
    EXPECT_FALSE(FileExists());
}

TEST_F(ServerOptionsTest, ConfiguredAddressIsSelectedOnlyWhenStillLocal) {
    config.SetString("SERVER", "IP", "192.168.1.5");
    EXPECT_EQ(Loaded().SelectedAddressText(), "192.168.1.5");
    config.SetString("SERVER", "IP", "10.9.9.9");
    EXPECT_EQ(Loaded().SelectedAddressText(), "127.0.0.1");
    EXPECT_EQ(Loaded({}).SelectedAddressText(), "");
}

TEST_F(ServerOptionsTest, AnythingButFalseTurnsWapOn) {
    struct Case {
        const char* stored;
        bool on;
    };
    for (const Case& c : {Case{"FALSE", false}, Case{"TRUE", true}, Case{"false", true},
                          Case{"", true}, Case{"0", true}}) {
        config.SetString("SERVER", "ENABLEWAP", c.stored);
        EXPECT_EQ(Loaded().wapEnabled, c.on) << '"' << c.stored << '"';
    }
}

TEST_F(ServerOptionsTest, SaveWritesEveryKeyAndKeepsTheStoredDigest) {
    config.SetString("SERVER", "PASS", "0123456789ABCDEF0123456789ABCDEF");
    CServerOptions options = Loaded();
    options.SelectAddress("192.168.1.5");
    options.portText = "80abc";  // written as typed
    options.OnDirectoryEdited("/srv/cam");
    options.userText = "ana";
    options.wapEnabled = true;
    EXPECT_TRUE(options.SaveSettings(config, digest));

    EXPECT_EQ(digestCalls, 0);
    EXPECT_EQ(config.GetString("SERVER", "IP", "?"), "192.168.1.5");
    EXPECT_EQ(config.GetString("SERVER", "PORT", "?"), "80abc");
    EXPECT_EQ(config.GetString("SERVER", "VIRTDIR", "?"), "/srv/cam");
    EXPECT_EQ(config.GetString("SERVER", "ENABLEWAP", "?"), "TRUE");
    EXPECT_EQ(config.GetString("SERVER", "USER", "?"), "ana");
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_TRUE(options.IsDirectoryChanged());
}

TEST_F(ServerOptionsTest, ShortPasswordRefusedOnEnterButStoredAtClose) {
    CServerOptions options = Loaded();
    options.OnPasswordEdited("1234567");
    const CServerOptions::EnterResult enter = options.ApplyEnter(config, digest);
    EXPECT_TRUE(enter.portValid);
    EXPECT_TRUE(enter.passwordTooShort);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "none"), "none");
    EXPECT_TRUE(options.IsPasswordChanged());

    EXPECT_TRUE(options.SaveSettings(config, digest));
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(1234567)");
}

TEST_F(ServerOptionsTest, EnterStoresTheDigestAtOnceAndNeverHashesItAgain) {
    CServerOptions options = Loaded();
    options.OnPasswordEdited("contraseña");  // ten characters, eleven bytes
    EXPECT_FALSE(options.ApplyEnter(config, digest).passwordTooShort);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(contraseña)");
    EXPECT_EQ(options.passwordText, "DIGEST(contraseña)");
    EXPECT_FALSE(options.IsPasswordChanged());

    EXPECT_TRUE(options.SaveSettings(config, digest));
    EXPECT_EQ(digestCalls, 1);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(contraseña)");
}

TEST_F(ServerOptionsTest, EnterWithBadPortAppliesNothing) {
    CServerOptions options = Loaded();
    options.OnPasswordEdited("long enough");
    for (const char* port : {"0", "65536", "-1", "abc", ""}) {
        options.portText = port;
        EXPECT_FALSE(options.ApplyEnter(config, digest).portValid) << port;
    }
    EXPECT_EQ(digestCalls, 0);
    options.portText = "65535";
    EXPECT_TRUE(options.ApplyEnter(config, digest).portValid);
}

TEST_F(ServerOptionsTest, FailedDigestKeepsTheStoredPassword) {
    config.SetString("SERVER", "PASS", "OLD");
    CServerOptions options = Loaded();
    options.OnPasswordEdited("long enough");
    failDigest = true;
    options.ApplyEnter(config, digest);
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "OLD");
    EXPECT_TRUE(options.IsPasswordChanged());
    EXPECT_FALSE(options.SaveSettings(config, digest));
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "OLD");
}

TEST_F(ServerOptionsTest, EmptyPasswordFieldStoresNothing) {
    config.SetString("SERVER", "PASS", "OLD");
    CServerOptions options = Loaded();
    options.OnPasswordEdited("");
    EXPECT_TRUE(options.SaveSettings(config, digest));
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "OLD");
}

TEST_F(ServerOptionsTest, StoreLoginWritesOnlyUserAndDigest) {
    EXPECT_FALSE(CServerOptions::StoreLogin(config, "ana", "short", digest));
    EXPECT_FALSE(FileExists());

    EXPECT_TRUE(CServerOptions::StoreLogin(config, "ana", "s3cret-pass", digest));
    EXPECT_EQ(config.GetString("SERVER", "USER", "?"), "ana");
    EXPECT_EQ(config.GetString("SERVER", "PASS", "?"), "DIGEST(s3cret-pass)");
    EXPECT_EQ(config.GetString("SERVER", "IP", "none"), "none");
    EXPECT_EQ(FileText().find("s3cret-pass</PASS>"), std::string::npos);
}

}  // namespace
