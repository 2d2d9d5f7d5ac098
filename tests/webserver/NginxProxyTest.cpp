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

// The sample with what a user edits filled in for this run.
std::string SampleSite(uint16_t nginxPort, uint16_t serverPort, const std::string& certificate,
                       const std::string& key) {
    std::ifstream file(LH_SOURCE_DIR "/dist/nginx/lookhaven.conf");
    std::ostringstream text;
    text << file.rdbuf();
    std::string site = text.str();
    const std::pair<std::string, std::string> edits[] = {
        {"server 127.0.0.1:8080;", "server 127.0.0.1:" + std::to_string(serverPort) + ";"},
        {"listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(nginxPort) + " ssl;"},
        {"/etc/ssl/certs/lookhaven.crt", certificate},
        {"/etc/ssl/private/lookhaven.key", key},
    };
    for (const auto& [from, to] : edits) {
        const std::size_t at = site.find(from);
        EXPECT_NE(at, std::string::npos) << "the sample no longer has: " << from;
        if (at != std::string::npos) site.replace(at, from.size(), to);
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
        ASSERT_TRUE(Have("curl")) << "curl is missing: scripts/install-deps installs it";
        std::ofstream(program.Root() + "/a.txt") << "through the proxy\n";
        std::string error;
        ASSERT_TRUE(TlsMakeSelfSigned(certificate, key, {"localhost"}, {"127.0.0.1"}, &error))
            << error;
    }
    // nginx started from the sample in front of the running server.
    void StartProxy() {
        ASSERT_TRUE(nginx.StartWithSite(SampleSite(nginxPort, program.Port(), certificate, key)))
            << nginx.Error();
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

}  // namespace
