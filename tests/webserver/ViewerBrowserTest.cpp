// The served viewer page in a real browser: headless Chromium opens it from a
// running server on 127.0.0.1 whose frames change (over HTTP, and over HTTPS
// with the certificate the server made), logs in with a wrong and then the
// right password, and the page's report comes back to a listener of this
// test. The page shows the live stream, or a picture a second when the server
// has no stream for it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "Md5.h"
#include "TestSupport.h"
#include "WebServer.h"

extern char** environ;

namespace {

using namespace lhtest;

// Not ASCII, so the page must digest the password's UTF-8 bytes as the server does.
const char kPassword[] = "p\xC3\xA4sswort";

std::string FindChromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return std::string();
}

// A browser run of our own: its own profile folder, no network but 127.0.0.1,
// none of the background services that would call out. Ended with its whole
// process group by the destructor.
class HeadlessChromium {
public:
    HeadlessChromium(const std::string& binary, const std::string& profile,
                     const std::string& url, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {
            binary,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-default-apps",
            "--disable-extensions",
            "--disable-sync",
            "--disable-breakpad",
            "--disable-client-side-phishing-detection",
            "--disable-domain-reliability",
            "--metrics-recording-only",
            "--no-first-run",
            "--no-default-browser-check",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--user-data-dir=" + profile,
        };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(url);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, binary.c_str(), &files, &attributes, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    ~HeadlessChromium() {
        if (m_pid <= 0) return;
        kill(-m_pid, SIGTERM);
        int status;
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) usleep(20000);
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// Listens on 127.0.0.1 for the page's one report request.
class ReportListener {
public:
    ReportListener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_fd, 4);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~ReportListener() { close(m_fd); }
    uint16_t Port() const { return m_port; }

    // The query of the first request line received, "" after the time-out.
    std::string WaitForReport(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return std::string();
        int client = accept(m_fd, nullptr, nullptr);
        std::string request;
        char buffer[4096];
        while (request.find("\r\n") == std::string::npos) {
            pollfd c{client, POLLIN, 0};
            if (poll(&c, 1, 5000) != 1) break;
            ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        SendAll(client, "HTTP/1.0 204 No Content\r\n\r\n");
        close(client);
        const std::size_t query = request.find('?');
        const std::size_t end = request.find(' ', query);
        return query == std::string::npos ? std::string()
                                          : request.substr(query + 1, end - query - 1);
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

std::string PercentDecode(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// "name=value" lines into a map.
std::map<std::string, std::string> ReportValues(const std::string& report) {
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// A reported value, "" when the page did not report it (its error is in the report).
std::string ValueOf(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

// A frame of one colour that changes with its number.
std::shared_ptr<const Image> ColouredFrame(unsigned number) {
    Image frame(640, 480);
    const BgrColor colour{static_cast<std::uint8_t>(number * 37), 120,
                          static_cast<std::uint8_t>(255 - number * 23)};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) frame.SetPixelColor(x, y, colour);
    }
    return std::make_shared<const Image>(std::move(frame));
}

struct BrowserRun {
    std::map<std::string, std::string> values;
    std::string report;
    std::vector<std::string> logEntries;
};

// The base64 SHA-256 of a certificate's public key: the browser trusts
// exactly that key for its run, with every other check of the certificate kept.
std::string PublicKeyPin(const std::string& certificate) {
    int status = -1;
    std::string pin = RunCommand("openssl x509 -noout -pubkey -in " + certificate +
                                     " | openssl pkey -pubin -outform der"
                                     " | openssl dgst -sha256 -binary | base64",
                                 &status);
    while (!pin.empty() && pin.back() == '\n') pin.pop_back();
    return status == 0 ? pin : std::string();
}

// Serves the installed pages with the settings file changed by `settings`,
// hands a new frame every 100 ms, and lets the check page drive the viewer.
// With https the server makes its certificate and the browser trusts it.
BrowserRun RunViewerPage(const std::string& digest,
                         const std::function<std::string(std::string)>& settings,
                         bool https = false) {
    BrowserRun run;
    const std::string chromium = FindChromium();
    EXPECT_FALSE(chromium.empty()) << "Chromium is missing: scripts/install-deps installs it";
    if (chromium.empty()) return run;
    TempFolder folder;
    std::ifstream config(LH_SOURCE_DIR "/dist/WebServer.config.xml");
    std::string text = settings(std::string(std::istreambuf_iterator<char>(config), {}));
    const std::string tlsOff = "<TLS>\n    <Enable>0</Enable>";
    EXPECT_NE(text.find(tlsOff), std::string::npos);
    if (https) text.replace(text.find(tlsOff), tlsOff.size(), "<TLS>\n    <Enable>1</Enable>");
    folder.Write("WebServer.config.xml", text);
    std::filesystem::copy(LH_SOURCE_DIR "/dist/root", folder.Path() + "/root",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(LH_SOURCE_DIR "/tests/webserver/fixtures/viewer-check.html",
                          folder.Path() + "/root");

    TestLog log;
    const uint16_t port = FreeLoopbackPort();
    CWebServer web;
    web.SetSettingsFolder(folder.Path());
    EXPECT_TRUE(web.InitServer(&log.Log(), "127.0.0.1", port, folder.Path() + "/root", "viewer",
                               digest, false));
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        for (unsigned n = 0; feeding; ++n) {
            web.SetPicture(ColouredFrame(n), 480, 640);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    ReportListener listener;
    const std::string url = (https ? "https" : "http") + std::string("://127.0.0.1:") +
                            std::to_string(port) +
                            "/viewer-check.html?user=viewer&password=p%C3%A4sswort&report=" +
                            std::to_string(listener.Port());
    std::vector<std::string> browserArguments;
    if (https) {
        const std::string pin = PublicKeyPin(folder.Path() + "/lookhaven.crt");
        EXPECT_FALSE(pin.empty());
        browserArguments.push_back("--ignore-certificate-errors-spki-list=" + pin);
    }
    {
        HeadlessChromium browser(chromium, folder.Path() + "/profile", url, browserArguments);
        EXPECT_TRUE(browser.Started());
        // Generous: a loaded machine takes long to start a browser.
        if (browser.Started()) run.report = PercentDecode(listener.WaitForReport(180000));
    }
    feeding = false;
    feeder.join();
    web.StopServer();
    run.values = ReportValues(run.report);
    run.logEntries = log.Entries();
    return run;
}

// What every run must show: the digest, the refused wrong password, and a
// decoded picture at the asked size that is refreshed.
void ExpectLoginAndChangingPicture(const BrowserRun& run, const std::string& digest) {
    ASSERT_FALSE(run.report.empty()) << "the page sent no report";
    SCOPED_TRACE(run.report);
    const auto& values = run.values;
    EXPECT_EQ(ValueOf(values, "md5abc"), "900150983CD24FB0D6963F7D28E17F72");
    // A wrong password: the server refuses it, no picture, the form is back.
    EXPECT_EQ(ValueOf(values, "wrongLoginAgain"), "true");
    EXPECT_EQ(ValueOf(values, "wrongWidth"), "0");
    EXPECT_EQ(ValueOf(values, "wrongStatus"), "Wrong user name or password.");
    // The right one: a decoded picture at the size the page asked for (its
    // frame is narrower than the 640 x 480 picture), refreshed.
    const int width = std::atoi(ValueOf(values, "rightWidth").c_str());
    const int height = std::atoi(ValueOf(values, "rightHeight").c_str());
    EXPECT_GT(width, 0);
    EXPECT_LT(width, 640);
    EXPECT_EQ(height, (width * 3 + 2) / 4);
    EXPECT_EQ(ValueOf(values, "refreshed"), "true");
    EXPECT_EQ(ValueOf(values, "passwordCleared"), "true");
    // What the page sent travelled as a digest, and the log hides it.
    for (const std::string& entry : run.logEntries) {
        EXPECT_EQ(entry.find(digest), std::string::npos) << entry;
    }
}

bool Logged(const BrowserRun& run, const std::string& text) {
    for (const std::string& entry : run.logEntries) {
        if (entry.find(text) != std::string::npos) return true;
    }
    return false;
}

std::string PasswordDigest() {
    std::string digest;
    EXPECT_TRUE(Md5HexDigest(kPassword, digest));
    return digest;
}

// The page showed the live stream: pictures a second apart differ, and the
// rate it shows is about that of the frames (handed every 100 ms).
void ExpectLiveStream(const BrowserRun& run, const std::string& digest) {
    ExpectLoginAndChangingPicture(run, digest);
    SCOPED_TRACE(run.report);
    const std::string rate = ValueOf(run.values, "rate");
    EXPECT_EQ(rate.find("snapshots"), std::string::npos);
    EXPECT_EQ(ValueOf(run.values, "pixelsChanged"), "true");
    EXPECT_GE(std::atof(rate.c_str()), 3.0) << rate;
    EXPECT_TRUE(Logged(run, "\"GET /stream.mjpg?user=viewer&digest=***&width="));
}

TEST(ViewerBrowser, ShowsTheLiveStreamWithItsFrameRate) {
    const std::string digest = PasswordDigest();
    const BrowserRun run = RunViewerPage(digest, [](std::string text) { return text; });
    ExpectLiveStream(run, digest);
}

TEST(ViewerBrowser, ShowsTheLiveStreamOverHttpsWithTheMadeCertificate) {
    const std::string digest = PasswordDigest();
    const BrowserRun run = RunViewerPage(
        digest, [](std::string text) { return text; }, true);
    ExpectLiveStream(run, digest);
    // The browser accepted the certificate: no handshake of its failed.
    EXPECT_FALSE(Logged(run, "TLS handshake failed"));
}

TEST(ViewerBrowser, FallsBackToASnapshotASecondWithoutAStream) {
    const std::string digest = PasswordDigest();
    // No stream is admitted: every stream request is answered 503.
    const BrowserRun run = RunViewerPage(digest, [](std::string text) {
        const std::string setting = "<MaxStreams>100</MaxStreams>";
        const std::size_t at = text.find(setting);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) text.replace(at, setting.size(), "<MaxStreams>0</MaxStreams>");
        return text;
    });
    ExpectLoginAndChangingPicture(run, digest);
    SCOPED_TRACE(run.report);
    const std::string rate = ValueOf(run.values, "rate");
    EXPECT_NE(rate.find("snapshots"), std::string::npos) << rate;
    EXPECT_LE(std::atof(rate.c_str()), 1.5) << rate;
    EXPECT_TRUE(Logged(run, "\"GET /image.png?user=viewer&digest=***&width="));
}

}  // namespace
