// The served viewer page in a real browser: headless Chromium opens it from a
// running server on 127.0.0.1 whose frames change (over HTTP, and over HTTPS
// with the certificate the server made), logs in with a wrong and then the
// right password, and the page's report comes back to a listener of this
// test. The page shows the live stream, or a picture a second when the server
// has no stream for it; it is live again soon after a path that went quiet or
// a restarted server is back, or a stream that brings bytes but no frame is
// opened again, and it tries the stream again from snapshots; it asks for
// the camera's shape at the window's size in device pixels, and saves the
// full frame.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "ExternalDecoder.h"
#include "HeadlessChromium.h"
#include "HoldingProxy.h"
#include "Md5.h"
#include "TestSupport.h"
#include "TricklingServer.h"
#include "WebServer.h"

extern char** environ;

namespace {

using namespace lhtest;

// Not ASCII, so the page must digest the password's UTF-8 bytes as the server does.
const char kPassword[] = "p\xC3\xA4sswort";

// Listens on 127.0.0.1 for the page's requests: checkpoints, answered when
// the test has done what the check waits for, and the closing report.
class ReportListener {
public:
    struct Request {
        std::string path;
        std::string query;
        int fd = -1;
    };

    ReportListener() {
        m_fd = ListenOnLoopback(&m_port, 4);
    }
    ~ReportListener() { close(m_fd); }
    uint16_t Port() const { return m_port; }

    // The next request with its path and query; fd -1 after the time-out.
    // The caller answers it.
    Request Next(int timeoutMs) {
        Request received;
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return received;
        received.fd = accept(m_fd, nullptr, nullptr);
        std::string request;
        char buffer[65536];
        while (request.find("\r\n") == std::string::npos) {
            pollfd c{received.fd, POLLIN, 0};
            if (poll(&c, 1, 5000) != 1) break;
            ssize_t got = recv(received.fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t start = request.find(' ') + 1;
        const std::size_t end = request.find(' ', start);
        const std::string target = request.substr(start, end - start);
        const std::size_t query = target.find('?');
        received.path = target.substr(0, query);
        received.query = query == std::string::npos ? std::string() : target.substr(query + 1);
        return received;
    }

    static void Answer(const Request& request) {
        SendAll(request.fd,
                "HTTP/1.0 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n\r\n");
        close(request.fd);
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
std::shared_ptr<const Image> ColouredFrame(unsigned number, int width, int height) {
    Image frame(width, height);
    const BgrColor colour{static_cast<std::uint8_t>(number * 37), 120,
                          static_cast<std::uint8_t>(255 - number * 23)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) frame.SetPixelColor(x, y, colour);
    }
    return std::make_shared<const Image>(std::move(frame));
}

struct BrowserRun {
    std::map<std::string, std::string> values;
    std::string report;
    std::vector<std::string> logEntries;
    int trickledStreams = 0;  // stream requests the trickling server had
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

// The server of a run, handed a new frame every 100 ms; it can be stopped
// and started again on its port as a restarted program would be.
class FedServer {
public:
    FedServer(LogXML& log, std::string root, std::string digest, int width, int height)
        : m_log(log), m_root(std::move(root)), m_digest(std::move(digest)), m_width(width),
          m_height(height), m_port(FreeLoopbackPort()) {}
    ~FedServer() { Stop(); }

    uint16_t Port() const { return m_port; }

    bool Start() {
        m_web = std::make_unique<CWebServer>();
        m_web->SetSettingsFolder(std::filesystem::path(m_root).parent_path().string());
        if (!m_web->InitServer(&m_log, "127.0.0.1", m_port, m_root, "viewer", m_digest, false)) {
            return false;
        }
        m_feeding = true;
        m_feeder = std::thread([this] {
            for (unsigned n = 0; m_feeding; ++n) {
                m_web->SetPicture(ColouredFrame(n, m_width, m_height), m_height, m_width);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        return true;
    }

    void Stop() {
        if (!m_web) return;
        m_feeding = false;
        if (m_feeder.joinable()) m_feeder.join();
        m_web->StopServer();
        m_web.reset();
    }

private:
    LogXML& m_log;
    std::string m_root;
    std::string m_digest;
    int m_width;
    int m_height;
    uint16_t m_port;
    std::unique_ptr<CWebServer> m_web;
    std::atomic<bool> m_feeding{false};
    std::thread m_feeder;
};

struct RunOptions {
    std::function<std::string(std::string)> settings = [](std::string text) { return text; };
    bool https = false;
    // The check of viewer-check.html and its further query parameters.
    std::string check = "login";
    std::string checkQuery;
    int frameWidth = 640;
    int frameHeight = 480;
    std::vector<std::string> browserArguments;
    // The browser reaches the server through a HoldingProxy.
    bool viaProxy = false;
    // The browser gets the same pages from a TricklingServer instead.
    bool trickle = false;
    // Called at each checkpoint of the check, before the page gets its answer.
    std::function<void(const std::string& name, FedServer&, HoldingProxy*)> onCheckpoint;
};

// Serves the installed pages with the settings file changed by the options
// and lets the check page drive the viewer. With https the server makes its
// certificate and the browser trusts it.
BrowserRun RunViewerPage(const std::string& digest, const RunOptions& options) {
    BrowserRun run;
    const std::string chromium = FindChromium();
    EXPECT_FALSE(chromium.empty()) << "Chromium is missing: scripts/install-deps --tests installs it";
    if (chromium.empty()) return run;
    TempFolder folder;
    std::ifstream config(LH_SOURCE_DIR "/dist/WebServer.config.xml");
    std::string text = options.settings(std::string(std::istreambuf_iterator<char>(config), {}));
    const std::string tlsOff = "<TLS>\n    <Enable>0</Enable>";
    EXPECT_NE(text.find(tlsOff), std::string::npos);
    if (options.https) {
        text.replace(text.find(tlsOff), tlsOff.size(), "<TLS>\n    <Enable>1</Enable>");
    }
    folder.Write("WebServer.config.xml", text);
    std::filesystem::copy(LH_SOURCE_DIR "/dist/root", folder.Path() + "/root",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(LH_SOURCE_DIR "/tests/webserver/fixtures/viewer-check.html",
                          folder.Path() + "/root");

    TestLog log;
    FedServer server(log.Log(), folder.Path() + "/root", digest, options.frameWidth,
                     options.frameHeight);
    EXPECT_TRUE(server.Start());
    std::unique_ptr<HoldingProxy> proxy;
    if (options.viaProxy) proxy = std::make_unique<HoldingProxy>(server.Port());
    std::unique_ptr<TricklingServer> trickling;
    if (options.trickle) trickling = std::make_unique<TricklingServer>(folder.Path() + "/root");
    const uint16_t port = trickling ? trickling->Port() : proxy ? proxy->Port() : server.Port();

    ReportListener listener;
    const std::string url =
        (options.https ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port) +
        "/viewer-check.html?user=viewer&password=p%C3%A4sswort&report=" +
        std::to_string(listener.Port()) + "&check=" + options.check + options.checkQuery;
    std::vector<std::string> browserArguments = options.browserArguments;
    if (options.https) {
        const std::string pin = PublicKeyPin(folder.Path() + "/lookhaven.crt");
        EXPECT_FALSE(pin.empty());
        browserArguments.push_back("--ignore-certificate-errors-spki-list=" + pin);
    }
    {
        HeadlessChromium browser(chromium, folder.Path() + "/profile", url, browserArguments);
        EXPECT_TRUE(browser.Started());
        // Generous: a loaded machine takes long to start a browser. A page
        // that hangs fails its test here instead of using up the suite's time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (bool reported = !browser.Started(); !reported;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            const ReportListener::Request request =
                listener.Next(static_cast<int>(std::max<long long>(left.count(), 0)));
            if (request.fd < 0) {
                ADD_FAILURE() << "the page sent no report within 120 s";
                break;
            }
            if (request.path == "/checkpoint" && options.onCheckpoint) {
                options.onCheckpoint(request.query, server, proxy.get());
            }
            if (request.path == "/result") {
                run.report = PercentDecode(request.query);
                reported = true;
            }
            ReportListener::Answer(request);
        }
    }
    if (trickling) run.trickledStreams = trickling->StreamRequests();
    trickling.reset();
    proxy.reset();
    server.Stop();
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
    // The status line also shows the picture's size, how long ago the newest
    // frame was taken (the same clock here, so little) and the state.
    const std::string size = ValueOf(run.values, "rightWidth") + " x " +
                             ValueOf(run.values, "rightHeight");
    EXPECT_NE(rate.find(", " + size + ", "), std::string::npos) << rate;
    std::smatch behind;
    ASSERT_TRUE(std::regex_search(rate, behind, std::regex(", (-?[0-9.]+) s behind live, live$")))
        << rate;
    EXPECT_GE(std::atof(behind[1].str().c_str()), 0.0) << rate;
    EXPECT_LT(std::atof(behind[1].str().c_str()), 1.0) << rate;
    EXPECT_TRUE(Logged(run, "\"GET /stream.mjpg?user=viewer&digest=***&width="));
    // This server runs no WebRTC: the page offered it first, was refused
    // with 503 and fell back to MJPEG, which the status line names.
    EXPECT_NE(rate.find(", MJPEG, "), std::string::npos) << rate;
    EXPECT_TRUE(Logged(
        run, "\"POST /whep?user=viewer&digest=***&width=0&height=0 HTTP/1.1\" 503 "));
}

TEST(ViewerBrowser, ShowsTheLiveStreamWithItsFrameRate) {
    const std::string digest = PasswordDigest();
    const BrowserRun run = RunViewerPage(digest, RunOptions());
    ExpectLiveStream(run, digest);
}

TEST(ViewerBrowser, ShowsTheLiveStreamOverHttpsWithTheMadeCertificate) {
    const std::string digest = PasswordDigest();
    RunOptions options;
    options.https = true;
    const BrowserRun run = RunViewerPage(digest, options);
    ExpectLiveStream(run, digest);
    // The browser accepted the certificate: no handshake of its failed.
    EXPECT_FALSE(Logged(run, "TLS handshake failed"));
}

// The installed settings with another number of stream places.
std::function<std::string(std::string)> WithMaxStreams(int places) {
    return [places](std::string text) {
        const std::string setting = "<MaxStreams>100</MaxStreams>";
        const std::size_t at = text.find(setting);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) {
            text.replace(at, setting.size(),
                         "<MaxStreams>" + std::to_string(places) + "</MaxStreams>");
        }
        return text;
    };
}

TEST(ViewerBrowser, FallsBackToASnapshotASecondWithoutAStream) {
    const std::string digest = PasswordDigest();
    // No stream is admitted: every stream request is answered 503.
    RunOptions options;
    options.settings = WithMaxStreams(0);
    const BrowserRun run = RunViewerPage(digest, options);
    ExpectLoginAndChangingPicture(run, digest);
    SCOPED_TRACE(run.report);
    const std::string rate = ValueOf(run.values, "rate");
    EXPECT_NE(rate.find("snapshots"), std::string::npos) << rate;
    EXPECT_LE(std::atof(rate.c_str()), 1.5) << rate;
    EXPECT_TRUE(Logged(run, "\"GET /image.png?user=viewer&digest=***&width="));
}

// A quiet path (bytes held, nothing closed) for 10 s, then a restarted
// server: each time the page says it is reconnecting, is live again soon
// after the path or server is back, and takes no snapshots meanwhile.
TEST(ViewerBrowser, IsLiveAgainAfterASilentPathAndAServerRestart) {
    const std::string digest = PasswordDigest();
    RunOptions options;
    options.check = "recover";
    options.viaProxy = true;
    options.onCheckpoint = [](const std::string& name, FedServer& server, HoldingProxy* proxy) {
        if (name == "silence") {
            proxy->Hold();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            proxy->Resume();
        } else if (name == "restart") {
            server.Stop();
            std::this_thread::sleep_for(std::chrono::seconds(4));
            EXPECT_TRUE(server.Start());
        }
    };
    const BrowserRun run = RunViewerPage(digest, options);
    ASSERT_FALSE(run.report.empty()) << "the page sent no report";
    SCOPED_TRACE(run.report);
    EXPECT_EQ(ValueOf(run.values, "liveAtStart"), "true");
    const struct {
        const char* fault;
        int limitMs;
    } faults[] = {{"silence", 5000}, {"restart", 3000}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.fault);
        const std::string name = fault.fault;
        EXPECT_EQ(ValueOf(run.values, name + "Reconnecting"), "true");
        const int liveAfter = std::atoi(ValueOf(run.values, name + "LiveAfterMs").c_str());
        EXPECT_GE(liveAfter, 0);
        EXPECT_LT(liveAfter, fault.limitMs);
        EXPECT_EQ(ValueOf(run.values, name + "PixelsChanged"), "true");
    }
    EXPECT_EQ(CountContaining(run.logEntries, "GET /image.png"), 0);
}

// A viewer of the test's own on the one stream place, reading all it is sent
// so that the server never times it out, until it is let go.
class StreamPlaceHolder {
public:
    StreamPlaceHolder(uint16_t port, const std::string& digest) : m_fd(ConnectLoopback(port)) {
        SendAll(m_fd, "GET /stream.mjpg?user=viewer&digest=" + digest +
                          "&width=0&height=0 HTTP/1.0\r\n\r\n");
        std::string start;
        char buffer[65536];
        while (start.size() < 15) {
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, 5000) != 1) break;
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            start.append(buffer, static_cast<std::size_t>(got));
        }
        m_admitted = start.rfind("HTTP/1.0 200 OK", 0) == 0;
        m_reader = std::thread([this] {
            char block[65536];
            while (m_reading) {
                pollfd ready{m_fd, POLLIN, 0};
                if (poll(&ready, 1, 50) == 1 && recv(m_fd, block, sizeof block, 0) <= 0) return;
            }
        });
    }
    ~StreamPlaceHolder() {
        m_reading = false;
        m_reader.join();
        close(m_fd);
    }
    StreamPlaceHolder(const StreamPlaceHolder&) = delete;
    StreamPlaceHolder& operator=(const StreamPlaceHolder&) = delete;
    bool Admitted() const { return m_admitted; }

private:
    int m_fd;
    bool m_admitted = false;
    std::atomic<bool> m_reading{true};
    std::thread m_reader;
};

// The only stream place taken when the page logs in: it shows snapshots.
// Once the place is free again, the page is back on the live stream within
// about the time it waits between tries of the stream.
TEST(ViewerBrowser, TriesTheStreamAgainFromSnapshotsOnceAPlaceIsFree) {
    const std::string digest = PasswordDigest();
    std::unique_ptr<StreamPlaceHolder> holder;
    RunOptions options;
    options.check = "retry";
    options.settings = WithMaxStreams(1);
    options.onCheckpoint = [&](const std::string& name, FedServer& server, HoldingProxy*) {
        if (name == "hold") {
            holder = std::make_unique<StreamPlaceHolder>(server.Port(), digest);
            EXPECT_TRUE(holder->Admitted());
        } else if (name == "free") {
            holder.reset();
        }
    };
    const BrowserRun run = RunViewerPage(digest, options);
    ASSERT_FALSE(run.report.empty()) << "the page sent no report";
    SCOPED_TRACE(run.report);
    EXPECT_EQ(ValueOf(run.values, "snapshotsWhileHeld"), "true");
    const int liveAfter = std::atoi(ValueOf(run.values, "mjpegAfterMs").c_str());
    EXPECT_GE(liveAfter, 0) << "never live again";
    // The page tries the stream every 5 s while on snapshots; a snapshot may
    // be under way then.
    EXPECT_LT(liveAfter, 7500);
    EXPECT_TRUE(Logged(run, "\"GET /image.png?user=viewer&digest=***&width="));
}

// A stream that brings a byte now and then but never a whole frame is as
// dead as a silent one: the page reconnects once its stall limit (3 s) has
// passed without a frame, and opens the stream again.
TEST(ViewerBrowser, ReconnectsWhenTheStreamBringsBytesButNoFrame) {
    const std::string digest = PasswordDigest();
    RunOptions options;
    options.check = "stall";
    options.trickle = true;
    const BrowserRun run = RunViewerPage(digest, options);
    ASSERT_FALSE(run.report.empty()) << "the page sent no report";
    SCOPED_TRACE(run.report);
    EXPECT_EQ(ValueOf(run.values, "stallReconnecting"), "true");
    EXPECT_GE(std::atoi(ValueOf(run.values, "stallReconnectAfterMs").c_str()), 3000);
    EXPECT_GE(run.trickledStreams, 2) << "the stream was not opened again";
}

std::vector<std::uint8_t> Base64Decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return bytes;
}

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

std::pair<int, int> SizeOf(const std::string& text) {
    return {std::atoi(text.c_str()), std::atoi(text.substr(text.find('x') + 1).c_str())};
}

// A 1280 x 720 camera seen in windows of a desktop, a phone upright and a
// phone turned, at the device pixel ratio `ratio`: the stream is asked at
// the camera's shape, as large as the window allows in device pixels, and
// the picture lies wholly inside the window without scrolling. Then the
// snapshot button saves the full frame as a JPEG.
void ExpectShapeAndSnapshot(double ratio) {
    const std::string digest = PasswordDigest();
    RunOptions options;
    options.check = "shape";
    const char* const sizes[] = {"1024x768", "390x844", "844x390"};
    options.checkQuery = "&sizes=1024x768,390x844,844x390";
    options.frameWidth = 1280;
    options.frameHeight = 720;
    options.browserArguments = {"--window-size=1100,900",
                                "--force-device-scale-factor=" + std::to_string(ratio)};
    const BrowserRun run = RunViewerPage(digest, options);
    ASSERT_FALSE(run.report.empty()) << "the page sent no report";
    SCOPED_TRACE(run.report);
    EXPECT_EQ(std::atof(ValueOf(run.values, "ratio").c_str()), ratio);
    for (const std::string size : sizes) {
        SCOPED_TRACE(size);
        const auto [windowWidth, windowHeight] = SizeOf(size);
        EXPECT_EQ(ValueOf(run.values, size + ".viewport"), size);
        const auto [width, height] = SizeOf(ValueOf(run.values, size + ".picture"));
        ASSERT_GT(height, 0);
        EXPECT_NEAR(static_cast<double>(width) / height, 16.0 / 9.0, 16.0 / 9.0 * 0.03);
        Box box;
        std::sscanf(ValueOf(run.values, size + ".box").c_str(), "%lf,%lf,%lf,%lf", &box.left,
                    &box.top, &box.right, &box.bottom);
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.right, windowWidth);
        EXPECT_LE(box.bottom, windowHeight);
        EXPECT_EQ(ValueOf(run.values, size + ".scrolls"), "false");
        // Sharp: a device pixel for each of the picture's, up to the frame.
        const double shownWidth = box.right - box.left;
        EXPECT_LE(width, 1280);
        EXPECT_NEAR(width, std::min(1280.0, shownWidth * ratio), 1.0);
        // As large as fits: the picture fills the window's width or most of
        // its height (the controls below it take the rest).
        if (width < 1280) {
            EXPECT_TRUE(shownWidth >= windowWidth - 20 || box.bottom - box.top >= windowHeight - 120)
                << shownWidth;
        }
    }
    // The button, a double click and a double tap each ask for the viewer
    // (picture and controls) to fill the screen.
    EXPECT_EQ(ValueOf(run.values, "fullscreenRequests"), "viewer,viewer,viewer");
    // The saved picture: named by its time, a JPEG of the full frame.
    EXPECT_TRUE(std::regex_match(ValueOf(run.values, "snapshotName"),
                                 std::regex("lookhaven-\\d{8}-\\d{6}\\.jpg")))
        << ValueOf(run.values, "snapshotName");
    const std::optional<DecodedImage> saved =
        DecodeWith("djpeg", Base64Decode(ValueOf(run.values, "snapshotBase64")));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->width, 1280);
    EXPECT_EQ(saved->height, 720);
}

TEST(ViewerBrowser, AsksForTheCameraShapeThatFitsTheWindowAndSavesTheFullFrame) {
    ExpectShapeAndSnapshot(1.0);
}

TEST(ViewerBrowser, AsksForDevicePixelsAtAPixelRatioOfTwo) {
    ExpectShapeAndSnapshot(2.0);
}

}  // namespace
