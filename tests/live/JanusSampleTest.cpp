// The Janus sample in dist/janus, run by the real Janus (Debian's package):
// a copy with only its ports and the login placeholders filled in, pulling
// our RTSP stream, asked through Janus's own HTTP API whether its mountpoint
// receives our video.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "RtspFixture.h"

namespace {

namespace fs = std::filesystem;

// Janus binds the UDP ports of its RTSP pull on every address (its rtspiface
// setting does not narrow them), so this test program and the Janus it starts
// run in a network namespace of their own whose only interface is the
// loopback: nothing is reachable from, or bound on, the machine's networks.
class LoopbackOnlyNetwork : public testing::Environment {
public:
    void SetUp() override {
        if (unshare(CLONE_NEWNET) != 0) {
            // Without root: a user namespace of our own may hold the network one.
            const uid_t uid = getuid();
            const gid_t gid = getgid();
            ASSERT_EQ(unshare(CLONE_NEWUSER | CLONE_NEWNET), 0)
                << "no network namespace of our own: " << std::strerror(errno);
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        ASSERT_EQ(ioctl(s, SIOCGIFFLAGS, &request), 0) << std::strerror(errno);
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ASSERT_EQ(ioctl(s, SIOCSIFFLAGS, &request), 0) << std::strerror(errno);
        close(s);
    }
};
testing::Environment* const kLoopbackOnly =
    testing::AddGlobalTestEnvironment(new LoopbackOnlyNetwork);

int FreeTcpPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample's file with each text replaced (the port, the placeholders a
// user fills in: everything else, the path and the keys included, stays as
// users get it); a text missing from the sample fails the test.
void CopyWith(const fs::path& from, const fs::path& to,
              const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::string text = ReadFile(from);
    ASSERT_FALSE(text.empty()) << from;
    for (const auto& [old, replacement] : replacements) {
        const std::size_t at = text.find(old);
        ASSERT_NE(at, std::string::npos) << "'" << old << "' is not in " << from;
        text.replace(at, old.size(), replacement);
    }
    std::ofstream(to) << text;
}

// One Janus API request over HTTP on 127.0.0.1; the answer's body, or empty.
std::string JanusCall(int port, const std::string& path, const std::string& json) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            (json.empty() ? "GET " : "POST ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
            "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(json.size()) + "\r\n\r\n" + json;
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[4096];
        pollfd ready{s, POLLIN, 0};
        while (poll(&ready, 1, 5000) > 0) {
            const ssize_t got = recv(s, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    close(s);
    const std::size_t body = answer.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

std::string Field(const std::string& json, const std::string& pattern) {
    std::smatch found;
    return std::regex_search(json, found, std::regex(pattern)) ? std::string(found[1]) : "";
}

class JanusSampleTest : public RtspServerTest {
protected:
    void TearDown() override {
        m_janus.reset();
        if (!m_folder.empty()) fs::remove_all(m_folder);
        RtspServerTest::TearDown();
    }

    // Starts Janus with the sample pulling our stream with this login.
    void StartJanus(const std::string& user, const std::string& password) {
        m_folder = TempPath("janus-sample-" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const fs::path sample = fs::path(LH_SOURCE_DIR) / "dist" / "janus";
        m_apiPort = FreeTcpPort();
        CopyWith(sample / "janus.jcfg", m_folder / "janus.jcfg", {});
        CopyWith(sample / "janus.transport.http.jcfg", m_folder / "janus.transport.http.jcfg",
                 {{"port = 8088", "port = " + std::to_string(m_apiPort)}});
        CopyWith(sample / "janus.plugin.streaming.jcfg", m_folder / "janus.plugin.streaming.jcfg",
                 {{"127.0.0.1:8554/", "127.0.0.1:" + std::to_string(m_server.Port()) + "/"},
                  {"\"USER\"", "\"" + user + "\""},
                  {"\"PASSWORD\"", "\"" + password + "\""}});
        if (HasFatalFailure()) return;
        m_janus = std::make_unique<ChildProcess>(
            std::vector<std::string>{"janus", "--configs-folder=" + m_folder.string(),
                                     "--disable-colors"},
            (m_folder / "janus.log").string());
        ASSERT_TRUE(m_janus->Started()) << "janus is not installed (scripts/install-deps --tests)";
        ASSERT_TRUE(WaitUntil([&] { return !JanusCall(m_apiPort, "/janus/info", "").empty(); }, 20s))
            << m_janus->Output();
    }

    // A session with a handle on the streaming plugin; the handle's path.
    std::string AttachToStreaming() {
        const std::string session = Field(
            JanusCall(m_apiPort, "/janus", R"({"janus":"create","transaction":"s"})"),
            R"("id"\s*:\s*(\d+))");
        if (session.empty()) return "";
        const std::string handle = Field(
            JanusCall(m_apiPort, "/janus/" + session,
                      R"({"janus":"attach","plugin":"janus.plugin.streaming","transaction":"a"})"),
            R"("id"\s*:\s*(\d+))");
        return handle.empty() ? "" : "/janus/" + session + "/" + handle;
    }

    std::string MountpointInfo(const std::string& handlePath) {
        return JanusCall(m_apiPort, handlePath,
                         R"({"janus":"message","transaction":"i","body":{"request":"info","id":1}})");
    }

    fs::path m_folder;
    int m_apiPort = 0;
    std::unique_ptr<ChildProcess> m_janus;
};

// Janus's info on mountpoint 1 says how long ago its video's last packet came
// ("age_ms"); fresh packets again and again mean our video flows into it.
bool VideoFlows(const std::string& info) {
    const std::string age = Field(info, R"("age_ms"\s*:\s*(\d+))");
    return !age.empty() && std::stol(age) < 1000 &&
           Field(info, R"x("codec"\s*:\s*"(\w+)")x") == "h264";
}

}  // namespace

TEST_F(JanusSampleTest, TheMountpointReceivesOurVideoWithTheWebLoginOnly) {
    struct Case {
        const char* what;
        std::string user, password;
        bool flows;
    };
    const Case cases[] = {
        {"the web login", "viewer", "secret", true},
        {"a wrong password", "viewer", "wrong", false},
    };
    Start(Settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartJanus(c.user, c.password);
        if (HasFatalFailure()) return;
        const std::string handle = AttachToStreaming();
        ASSERT_FALSE(handle.empty()) << m_janus->Output();
        std::string info;
        int freshAnswers = 0;  // in a row
        const auto until = std::chrono::steady_clock::now() + (c.flows ? 15s : 6s);
        while (freshAnswers < 3 && std::chrono::steady_clock::now() < until) {
            info = MountpointInfo(handle);
            freshAnswers = VideoFlows(info) ? freshAnswers + 1 : 0;
            std::this_thread::sleep_for(300ms);
        }
        EXPECT_EQ(freshAnswers >= 3, c.flows) << info << "\n" << m_janus->Output();
        m_janus.reset();
    }
}
