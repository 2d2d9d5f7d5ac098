// WebRTC in headless Chromium: the program's web server and its live video
// (RTSP off: WebRTC runs without it) on 127.0.0.1, fed frames as the window
// feeds them. A check page of the test's own, served by the server, does the
// WHEP exchange and measures what Chromium decodes against the frames fed in
// the same span; then the served viewer page chooses WebRTC, and gives way to
// MJPEG when the WHEP address refuses it or the connection cannot form.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "Image.h"
#include "LiveVideo.h"
#include "HeadlessChromium.h"
#include "Md5.h"
#include "TestSupport.h"
#include "WebServer.h"
#include "WhepSessions.h"

namespace {

using namespace lhtest;

// The server and the check page are both given these, the server as a digest; they have to agree
// for the page to be let in.
const char kUser[] = "viewer";
const char kPassword[] = "secret7";
// The live video is told 1000 / 66, about 15.15 frames a second, so that its rate matches what the
// feeder thread does.
constexpr int kFrameIntervalMs = 66;  // 15 frames a second

// System time and not the steady clock, because it is compared with times taken by the page in
// another process.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Undoes percent-encoding, so %0A in the report becomes the line break RunCheck splits on. A
// percent sign with fewer than two characters after it is copied as it stands; otherwise std::stoi
// needs hex digits there and throws when it finds none.
std::string Decode(const std::string& text) {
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

// Opens the check page in a headless Chromium of its own (own profile, no
// network but 127.0.0.1) and returns the page's report as "name=value" lines.
std::map<std::string, std::string> RunCheck(const std::string& chromium, uint16_t port,
                                            const std::string& query,
                                            const std::vector<std::string>& extra = {}) {
    // The listener is open before the browser starts, so the report cannot come too early. Port 0
    // in the zeroed address lets the system pick a free one; getsockname reads it back for the
    // page's report parameter.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 4);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    TempFolder profile;
    std::string digest;
    Md5HexDigest(kPassword, digest);
    std::vector<std::string> arguments = {
        "--autoplay-policy=no-user-gesture-required",
        // The browser's candidates as addresses, not mDNS names the server
        // could not resolve.
        "--disable-features=WebRtcHideLocalIpsWithMdns"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    HeadlessChromium browser(chromium, profile.Path(),
                             "http://127.0.0.1:" + std::to_string(port) +
                                 "/webrtc-check.html?user=" + kUser + "&digest=" + digest +
                                 "&password=" + kPassword + "&report=" +
                                 std::to_string(ntohs(address.sin_port)) + "&" + query,
                             arguments);

    std::string report;
    // Generous: a loaded machine takes long to start a browser.
    for (pollfd ready{listener, POLLIN, 0}; browser.Started() && poll(&ready, 1, 120000) == 1;) {
        const int client = accept(listener, nullptr, nullptr);
        std::string request;
        char buffer[65536];
        // A request may arrive in pieces. Reading stops at the first line end, since the request
        // line carries the whole report.
        for (pollfd in{client, POLLIN, 0};
             request.find("\r\n") == std::string::npos && poll(&in, 1, 5000) == 1;) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The page comes from the web server's port, which is another origin than this listener;
        // the header allows it to have the reply.
        SendAll(client, "HTTP/1.0 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n\r\n");
        close(client);
        const std::size_t at = request.find("GET /result?");
        if (at != std::string::npos) {
            // 12 is the length of the text searched for, and the query ends at the next space. GET
            // /result?a%3D1 HTTP/1.1 gives the five characters a%3D1, decoded to a=1.
            report = Decode(request.substr(at + 12, request.find(' ', at + 12) - at - 12));
            break;
        }
    }
    close(listener);
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        // Splits at the first equals sign, so a value may hold more of them. A line without one is
        // dropped, and a repeated name keeps its last value.
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // Set even when nothing arrived, so the tests can call at("report") without it throwing.
    values["report"] = report;
    return values;
}

// A moving bar on a changing background, so every frame encodes anew.
std::shared_ptr<const Image> MovingFrame(unsigned number, int width, int height) {
    Image frame(width, height);
    // The bar moves 7 pixels a frame and starts over at the width: at 320 wide, frame 45 has it at
    // 315 and frame 46 at 2. Near the right edge it is cut off, not wrapped.
    const int bar = static_cast<int>(number * 7 % static_cast<unsigned>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool onBar = x >= bar && x < bar + 24;
            frame.SetPixelColor(x, y,
                                onBar ? BgrColor{255, 255, 255}
                                      : BgrColor{static_cast<std::uint8_t>(x + number),
                                                 static_cast<std::uint8_t>(y * 2),
                                                 static_cast<std::uint8_t>(number * 3)});
        }
    }
    return std::make_shared<const Image>(std::move(frame));
}

// Answers every offer as a session would, but its one candidate names a port
// on 127.0.0.1 where nothing listens: the browser takes the answer and its
// connection never forms. Counts the sessions the page ends.
class WhepToNowhere : public IWhepSessions {
public:
    // Turns the browser's own offer into the answer line by line, so codecs and section order
    // match what it asked for. Only the lines that must differ between the two sides are changed.
    // The Ended callback is not used, as this session never ends by itself.
    Answer Offer(const std::string& offerSdp, Ended) override {
        Answer answer;
        answer.outcome = Answer::Outcome::Created;
        answer.sessionId = "nowhere";
        std::istringstream lines(offerSdp);
        for (std::string line; std::getline(lines, line);) {
            // getline leaves the carriage return on the line, and the exact comparisons below
            // would miss because of it. It is added back on output.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("a=candidate:", 0) == 0 || line == "a=end-of-candidates") continue;
            // ICE wants at least 4 characters in the ufrag and 22 in the password; shorter ones
            // could make the browser reject the answer before it tries to connect.
            if (line.rfind("a=ice-ufrag:", 0) == 0) line = "a=ice-ufrag:nowh";
            if (line.rfind("a=ice-pwd:", 0) == 0) line = "a=ice-pwd:nowherenowherenowhere00";
            // An answer has to settle for one DTLS role where the offer leaves both open, and
            // sendonly is the counterpart of the viewer's recvonly.
            if (line == "a=setup:actpass") line = "a=setup:passive";
            if (line == "a=recvonly") line = "a=sendonly";
            answer.sdp += line + "\r\n";
            // The candidate belongs to a media section, so it is added right after the line that
            // names one.
            if (line.rfind("a=mid:", 0) == 0) {
                answer.sdp += "a=candidate:1 1 udp 2130706431 127.0.0.1 9 typ host\r\n";
            }
        }
        return answer;
    }
    bool End(const std::string& sessionId) override {
        // Counts only calls for the id handed out above, so a DELETE for some other session would
        // not pass the test.
        ended += sessionId == "nowhere";
        return true;
    }
    std::atomic<int> ended{0};
};

class WebRtcBrowserTest : public ::testing::Test {
protected:
    // Builds the server's folder first, then starts the web server, then the live video on the
    // object both share, and the feeder last. A failed assertion leaves the later steps undone,
    // and TearDown still runs.
    void SetUp() override {
        ASSERT_FALSE(chromium.empty()) << "Chromium is missing: scripts/install-deps --tests installs it";
        std::ifstream config(LH_SOURCE_DIR "/dist/WebServer.config.xml");
        std::string text(std::istreambuf_iterator<char>(config), {});
        const std::string rtsp = "<RtspPort>8554</RtspPort>";
        // Guards the replace below: should the shipped configuration change its text, the test
        // fails here by name and not with an exception.
        ASSERT_NE(text.find(rtsp), std::string::npos);
        text.replace(text.find(rtsp), rtsp.size(), "<RtspPort>0</RtspPort>");
        folder.Write("WebServer.config.xml", text);
        std::filesystem::copy(LH_SOURCE_DIR "/dist/root", folder.Path() + "/root",
                              std::filesystem::copy_options::recursive);
        // Put next to the viewer page, so the check page has the same origin as the WHEP address
        // it calls.
        std::filesystem::copy(LH_SOURCE_DIR "/tests/controller/fixtures/webrtc-check.html",
                              folder.Path() + "/root");
        std::string digest;
        ASSERT_TRUE(Md5HexDigest(kPassword, digest));
        web.SetSettingsFolder(folder.Path());
        ASSERT_TRUE(web.InitServer(&log.Log(), "127.0.0.1", port, folder.Path() + "/root", kUser,
                                   digest, false));
        live.Start(&log.Log(), {"127.0.0.1", kUser, digest, 1000.0 / kFrameIntervalMs,
                                web.SharedWithLive()});
        ASSERT_TRUE(live.WebRtcRunning());
        feeding = true;
        // Feeds both consumers from a thread of its own, since RunCheck blocks the test thread
        // while the browser plays.
        feeder = std::thread([this] {
            for (unsigned n = 0; feeding; ++n) {
                std::shared_ptr<const Image> frame = MovingFrame(n, 320, 240);
                {
                    // Held just for the append; the test thread reads the list in FramesFedBetween
                    // while feeding goes on.
                    std::lock_guard lock(fedLock);
                    fedAt.push_back(WallSeconds());
                }
                live.SetPicture(frame, std::chrono::steady_clock::now());
                // One picture is shared by both, so it is moved only at its second use. The height
                // comes first here, unlike in MovingFrame.
                web.SetPicture(std::move(frame), 240, 320);
                std::this_thread::sleep_for(std::chrono::milliseconds(kFrameIntervalMs));
            }
        });
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const std::string& entry : log.Entries()) std::cerr << entry;
        }
        // The feeder is stopped and joined first, so no frame reaches a live video or server that
        // is shutting down. It is joinable only if SetUp got that far.
        feeding = false;
        if (feeder.joinable()) feeder.join();
        live.Stop();
        web.StopServer();
    }
    int FramesFedBetween(double from, double to) {
        std::lock_guard lock(fedLock);
        int count = 0;
        // The span includes its start and not its end, so a frame on the border of two spans
        // counts once.
        for (double at : fedAt) count += at >= from && at < to;
        return count;
    }

    const std::string chromium = FindChromium();
    TempFolder folder;
    TestLog log;
    uint16_t port = FreeLoopbackPort();
    CWebServer web;
    CLiveVideo live;
    std::atomic<bool> feeding{false};
    std::thread feeder;
    std::mutex fedLock;
    std::vector<double> fedAt;
};

TEST_F(WebRtcBrowserTest, AWhepExchangePlaysTheFramesWithAShortJitterBuffer) {
    const auto values = RunCheck(chromium, port, "check=whep");
    const std::string& report = values.at("report");
    // Gives an empty string for a name the page did not report, so a check fails with the report
    // printed instead of an exception.
    auto value = [&](const char* name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    ASSERT_EQ(value("status"), "201") << report;
    EXPECT_EQ(value("contentType"), "application/sdp") << report;
    EXPECT_TRUE(std::regex_match(value("location"), std::regex("/whep/[A-Za-z0-9_.-]+"))) << report;
    ASSERT_EQ(value("playing"), "true") << report;
    const int fed = FramesFedBetween(std::atof(value("from").c_str()), std::atof(value("to").c_str()));
    // Without this, a span with no frames fed would let 0 decoded pass the 90 percent check below.
    ASSERT_GT(fed, 0) << report;
    std::cout << "frames decoded " << value("decoded") << " of " << fed << " fed, jitter buffer "
              << value("jitterMsPerFrame") << " ms per frame\n";
    // A tenth may be missing, for frames still under way at either end of the span. With 75 fed,
    // 68 have to be decoded.
    EXPECT_GE(std::atoi(value("decoded").c_str()), 0.9 * fed) << report << "\nfed: " << fed;
    EXPECT_LT(std::atof(value("jitterMsPerFrame").c_str()), 100.0) << report;
    EXPECT_EQ(value("size"), "320x240") << report;
    EXPECT_EQ(value("deleteStatus"), "204") << report;
    // The 404 shows that the first DELETE really removed the session.
    EXPECT_EQ(value("deleteAgainStatus"), "404") << report;
    // The session's one access-log line, with what it sent and no digest.
    std::string line;
    for (const std::string& entry : log.Entries()) {
        if (entry.find("\"POST /whep?user=viewer&digest=***&width=0&height=0 HTTP/1.1\" 201 ") != std::string::npos) {
            line = entry;
        }
    }
    // Takes the number after the status. The limit of 10000 is there to tell a session that sent
    // video from one that only answered the request.
    EXPECT_GT(std::atol(line.substr(line.rfind("201 ") + 4).c_str()), 10000) << line;
}

TEST_F(WebRtcBrowserTest, TheViewerPageChoosesWebRtcAndGivesWayToMjpegWhenRefused) {
    const auto webRtc = RunCheck(chromium, port, "check=viewer");
    // The mode and size come from the page's own status line, the next check from its video
    // element.
    EXPECT_TRUE(std::regex_search(webRtc.at("report"), std::regex("rate=.*320 x 240, WebRTC, live\n")))
        << webRtc.at("report");
    EXPECT_NE(webRtc.at("report").find("videoShown=true,320x240"), std::string::npos)
        << webRtc.at("report");
    // WebRTC taken away, as when it stops: the WHEP address answers 503.
    web.SharedWithLive().setWhepSessions(nullptr);
    const auto mjpeg = RunCheck(chromium, port, "check=viewer");
    // How far MJPEG lags differs from run to run, so any number of seconds is accepted.
    EXPECT_TRUE(std::regex_search(mjpeg.at("report"),
                                  std::regex("rate=.*, MJPEG, [0-9.]+ s behind live, live\n")))
        << mjpeg.at("report");
    EXPECT_NE(mjpeg.at("report").find("videoShown=false"), std::string::npos) << mjpeg.at("report");
}

TEST_F(WebRtcBrowserTest, TheViewerPageGivesWayToMjpegWhenTheConnectionCannotForm) {
    auto nowhere = std::make_shared<WhepToNowhere>();
    // Takes the place of the running live video's sessions. The page now gets a proper answer and
    // no refusal, so it has to notice by itself that no connection forms.
    web.SharedWithLive().setWhepSessions(nowhere);
    const auto mjpeg = RunCheck(chromium, port, "check=viewer");
    EXPECT_TRUE(std::regex_search(mjpeg.at("report"),
                                  std::regex("rate=.*, MJPEG, [0-9.]+ s behind live, live\n")))
        << mjpeg.at("report");
    EXPECT_NE(mjpeg.at("report").find("videoShown=false"), std::string::npos) << mjpeg.at("report");
    // The page let the server know it gave the session up.
    EXPECT_EQ(nowhere->ended.load(), 1);
    web.SharedWithLive().setWhepSessions(nullptr);
}

}  // namespace
