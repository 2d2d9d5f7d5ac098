// Everyday clients fetch files and listings from a running server.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "HttpFixture.h"

namespace {

using namespace lhtest;

class RealClientsTest : public HttpFixture {
protected:
    void SetUp() override {
        AddDirectory("/", true);
        root.Write("a.txt", "hello from lookhaven\n");
        root.Write("docs/read me.txt", std::string(5000, 'r'));
        StartServer();
        base = "http://127.0.0.1:" + std::to_string(settings.Port);
    }
    std::string base;
};

TEST_F(RealClientsTest, Curl) {
    ASSERT_TRUE(Have("curl")) << "curl is missing: scripts/install-deps --tests installs it";
    int status = -1;
    EXPECT_EQ(RunCommand("curl -sS --fail " + base + "/a.txt", &status), "hello from lookhaven\n");
    EXPECT_EQ(status, 0);
    std::string listing = RunCommand("curl -sS --fail " + base + "/docs/", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listing.find("<a href=/docs/read%20me.txt>read me.txt</a>"), std::string::npos)
        << listing;
    EXPECT_EQ(RunCommand("curl -sS --fail " + base + "/docs/read%20me.txt | wc -c", &status), "5000\n");
    std::string head = RunCommand("curl -sS -I " + base + "/a.txt", &status);
    EXPECT_NE(head.find("Content-Length: 21\r\n"), std::string::npos) << head;
    EXPECT_EQ(RunCommand("curl -s --path-as-is -o /dev/null -w '%{http_code}' " + base + "/a/../b", &status),
              "404");
}

TEST_F(RealClientsTest, Wget) {
    ASSERT_TRUE(Have("wget")) << "wget is missing: scripts/install-deps --tests installs it";
    int status = -1;
    EXPECT_EQ(RunCommand("wget -q -O - " + base + "/a.txt", &status), "hello from lookhaven\n");
    EXPECT_EQ(status, 0);
    std::string listing = RunCommand("wget -q -O - " + base + "/docs/", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listing.find("read me.txt"), std::string::npos);
}

TEST_F(RealClientsTest, PythonHttpClientKeepsTheConnection) {
    ASSERT_TRUE(Have("python3")) << "python3 is missing: scripts/install-deps --tests installs it";
    const std::string script =
        "import http.client\n"
        "c = http.client.HTTPConnection('127.0.0.1', " + std::to_string(settings.Port) + ")\n"
        "for path in ('/a.txt', '/docs/', '/a.txt'):\n"
        "    c.request('GET', path, headers={'Connection': 'Keep-Alive'})\n"
        "    r = c.getresponse()\n"
        "    body = r.read()\n"
        "    print(r.status, r.getheader('Content-Type'), len(body))\n"
        // http.client reconnects silently when the server closed: the local
        // port shows whether one connection served every request.
        "    print(c.sock.getsockname()[1] if c.sock else 'closed')\n";
    std::ofstream(config.Path() + "/client.py") << script;
    int status = -1;
    std::string output = RunCommand("python3 " + config.Path() + "/client.py", &status);
    EXPECT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string first, second, third, firstPort, secondPort, thirdPort;
    std::getline(lines, first);
    std::getline(lines, firstPort);
    std::getline(lines, second);
    std::getline(lines, secondPort);
    std::getline(lines, third);
    std::getline(lines, thirdPort);
    EXPECT_EQ(first, "200 text/plain 21");
    EXPECT_EQ(second.rfind("200 text/html ", 0), 0u) << second;
    EXPECT_EQ(third, "200 text/plain 21");
    EXPECT_NE(firstPort, "closed");
    EXPECT_EQ(secondPort, firstPort);
    EXPECT_EQ(thirdPort, firstPort);
}

}  // namespace
