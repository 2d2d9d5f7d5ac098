// The sample nginx site (dist/nginx/lookhaven.conf) in front of a running
// server: nginx on 127.0.0.1 terminates TLS and forwards to the server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "NginxReference.h"
#include "ProgramFolder.h"
#include "Tls.h"

namespace {

using namespace lhtest;

// The sample with what a user edits filled in for this run: every address
// and port on 127.0.0.1, and nginx's log where the test reads it.
std::string SampleSite(uint16_t nginxPort, uint16_t redirectPort, uint16_t serverPort,
                       const std::string& certificate, const std::string& key,
                       const std::string& accessLog) {
    std::ifstream file(LH_SOURCE_DIR "/dist/nginx/lookhaven.conf");
    std::ostringstream text;
    text << file.rdbuf();
    std::string site = text.str();
    const std::pair<std::string, std::string> edits[] = {
        {"server 127.0.0.1:8080;", "server 127.0.0.1:" + std::to_string(serverPort) + ";"},
        {"listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(nginxPort) + " ssl;"},
        {"listen 80;", "listen 127.0.0.1:" + std::to_string(redirectPort) + ";"},
        {"/etc/ssl/certs/lookhaven.crt", certificate},
        {"/etc/ssl/private/lookhaven.key", key},
        {"/var/log/nginx/access.log", accessLog},
    };
    for (const auto& [from, to] : edits) {
        EXPECT_NE(site.find(from), std::string::npos) << "the sample no longer has: " << from;
        for (std::size_t at = site.find(from); at != std::string::npos;
             at = site.find(from, at + to.size())) {
            site.replace(at, from.size(), to);
        }
    }
    return site;
}

// nginx hands the client the answer as it arrives, before the server has
// written the answer's line: wait for the line.
std::string AccessLineFor(TestLog& log, const std::string& path) {
    const std::optional<LogItem> line = log.Await([&](const LogItem& item) {
        return item.function == "CHttpClient::PostLog" &&
               item.entry.find("\"GET " + path + " ") != std::string::npos;
    });
    return line ? line->entry : std::string();
}

class NginxProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Have("curl")) << "curl is missing: scripts/install-deps --tests installs it";
        std::ofstream(program.Root() + "/a.txt") << "through the proxy\n";
        std::string error;
        ASSERT_TRUE(TlsMakeSelfSigned(certificate, key, {"localhost"}, {"127.0.0.1"}, &error))
            << error;
    }
    // nginx started from the sample in front of the running server.
    void StartProxy() {
        ASSERT_TRUE(nginx.StartWithSite(SampleSite(nginxPort, redirectPort, program.Port(),
                                                   certificate, key, NginxAccessLog())))
            << nginx.Error();
    }
    // Where nginx logs every request it has no other log for, as the
    // reference server sets it up: the sample's own log goes there too.
    std::string NginxAccessLog() const { return proxyFolder.Path() + "/nginx/access.log"; }
    std::string ReadNginxAccessLog() const {
        std::ifstream file(NginxAccessLog());
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string Curl(const std::string& arguments, int* status) {
        return RunCommand("curl -sS --fail --cacert " + certificate + " " + arguments, status);
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(nginxPort); }

    ProgramFolder program;
    TempFolder proxyFolder;
    const std::string certificate = proxyFolder.Path() + "/proxy.crt";
    const std::string key = proxyFolder.Path() + "/proxy.key";
    const uint16_t nginxPort = FreeLoopbackPort();
    const uint16_t redirectPort = FreeLoopbackPort();
    NginxReference nginx{proxyFolder.Path() + "/nginx", nginxPort, 1};
};

TEST_F(NginxProxyTest, PassesFilesAndImagesAndTheLogNamesTheForwardedClient) {
    program.Set("GENERAL", "TrustedProxies", "127.0.0.1");
    ASSERT_TRUE(program.Start());
    StartProxy();
    // Every client here connects from 127.0.0.1, nginx too: an address the
    // client claims shows whether the server read nginx's header. nginx adds
    // the client's own address after it, which the server passes over as the
    // trusted proxy's.
    int status = -1;
    EXPECT_EQ(Curl("-H 'X-Forwarded-For: 203.0.113.7' " + Base() + "/a.txt", &status),
              "through the proxy\n");
    EXPECT_EQ(status, 0);
    const std::string image =
        "/image%20?user=viewer%20digest=" + program.Digest() + "%20width=640%20height=480";
    EXPECT_EQ(RunCommand("curl -sS --fail --cacert " + certificate + " '" + Base() + image +
                             "' | djpeg -pnm 2>/dev/null | head -c 2",
                         &status),
              "P6");
    EXPECT_EQ(AccessLineFor(program.Log(), "/a.txt").rfind("203.0.113.7 - - [", 0), 0u)
        << AccessLineFor(program.Log(), "/a.txt");
    EXPECT_EQ(AccessLineFor(program.Log(), "/image%20?user=viewer%20digest=***%20width=640%20height=480")
                  .rfind("127.0.0.1 - ", 0),
              0u);
}

TEST_F(NginxProxyTest, PassesTheLiveStreamAsItComes) {
    ASSERT_TRUE(program.Start());
    StartProxy();
    // Small parts, a few frames, then none: a proxy that buffers holds the
    // last parts back until more would fill its buffer, which never happens.
    const std::string stream = "/stream.mjpg?user=viewer&digest=" + program.Digest() +
                               "&width=16&height=12";
    std::thread camera([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (unsigned n = 1; n <= 5; ++n) {
            program.ShowFrame(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // curl ends the endless answer after two seconds (status 28).
    int status = -1;
    const std::string received = RunCommand("curl -sS -N --max-time 2 --cacert " + certificate +
                                                " '" + Base() + stream + "' 2>/dev/null",
                                            &status);
    camera.join();
    std::size_t parts = 0;
    for (std::size_t at = received.find("Content-Type: image/jpeg\r\n"); at != std::string::npos;
         at = received.find("Content-Type: image/jpeg\r\n", at + 1)) {
        ++parts;
    }
    // The frame at the start and the five after it; a slow start may miss a
    // few, a buffering proxy passes none of these few bytes.
    EXPECT_GE(parts, 4u) << received.substr(0, 300);
    EXPECT_LE(parts, 6u);
}

TEST_F(NginxProxyTest, TheHeaderOfAProxyNotTrustedIsIgnored) {
    program.Set("GENERAL", "TrustedProxies", "192.0.2.1");
    ASSERT_TRUE(program.Start());
    StartProxy();
    int status = -1;
    EXPECT_EQ(Curl("-H 'X-Forwarded-For: 203.0.113.7' " + Base() + "/a.txt", &status),
              "through the proxy\n");
    EXPECT_EQ(AccessLineFor(program.Log(), "/a.txt").rfind("127.0.0.1 - - [", 0), 0u)
        << AccessLineFor(program.Log(), "/a.txt");
}

// A login that reaches nginx's log replays from there; plain HTTP is only
// sent on to HTTPS.
TEST_F(NginxProxyTest, NginxsLogKeepsNoLoginAndPlainHttpIsSentToHttps) {
    ASSERT_TRUE(program.Start());
    program.ShowFrame(1);
    StartProxy();
    const std::string login = "user=viewer&digest=" + program.Digest();
    int status = -1;
    for (const std::string& path :
         {"/image.png?" + login + "&width=16&height=12", "/snapshot.jpg?" + login + "&w=16&h=12",
          "/image%20?user=viewer%20digest=" + program.Digest() + "%20width=16%20height=12"}) {
        Curl("-o /dev/null '" + Base() + path + "'", &status);
        EXPECT_EQ(status, 0) << path;
    }
    RunCommand("curl -sS -N --max-time 1 --cacert " + certificate + " -o /dev/null '" + Base() +
                   "/stream.mjpg?" + login + "&width=16&height=12' 2>/dev/null",
               &status);
    // WHEP's POST and DELETE pass with their login. The offer in the body
    // reaches the server whole: this server runs no WebRTC and answers a
    // whole offer 503, a missing or cut one 400.
    const std::string offer = proxyFolder.Write(
        "offer.sdp", "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                     "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=recvonly\r\n");
    const std::string whep = "/whep?" + login + "&width=0&height=0";
    EXPECT_EQ(RunCommand("curl -sS -o /dev/null -w '%{http_code}' --cacert " + certificate +
                             " -H 'Content-Type: application/sdp' --data-binary @" + offer + " '" +
                             Base() + whep + "'",
                         &status),
              "503");
    EXPECT_EQ(RunCommand("curl -sS -o /dev/null -w '%{http_code}' --cacert " + certificate +
                             " -X DELETE '" + Base() + "/whep/nosuch?" + login +
                             "&width=0&height=0'",
                         &status),
              "404");
    const std::string redirect = RunCommand(
        "curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' 'http://127.0.0.1:" +
            std::to_string(redirectPort) + "/stream.mjpg?" + login + "&width=16&height=12'",
        &status);
    EXPECT_EQ(redirect.substr(0, 12), "301 https://") << redirect;
    EXPECT_NE(redirect.find("/stream.mjpg?"), std::string::npos) << redirect;

    // nginx logs the stream once it sees the viewer gone.
    std::string logged;
    for (int i = 0; i < 50 && logged.find("/stream.mjpg") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        logged = ReadNginxAccessLog();
    }
    for (const char* path : {"/image.png", "/snapshot.jpg", "/image ", "/stream.mjpg"}) {
        EXPECT_NE(logged.find(std::string("GET ") + path), std::string::npos) << path << "\n" << logged;
    }
    EXPECT_NE(logged.find("POST /whep HTTP"), std::string::npos) << logged;
    EXPECT_NE(logged.find("DELETE /whep/nosuch HTTP"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\" 301 "), std::string::npos) << logged;
    EXPECT_EQ(logged.find(program.Digest()), std::string::npos) << logged;
    EXPECT_EQ(logged.find("user="), std::string::npos) << logged;
}

}  // namespace
