#pragma once
// A running RTSP server on 127.0.0.1 fed with moving 640 x 480 frames at
// 15 fps, the web login "viewer" / "secret", a lockout that records, and the
// real clients the tests start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "H264Encoder.h"
#include "LiveFrames.h"
#include "Md5.h"
#include "RtspServer.h"

using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::string Digest(const std::string& password) {
    std::string digest;
    Md5HexDigest(password, digest);
    return digest;
}

std::string TempPath(const std::string& name) {
    return (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) + name;
}

// The web server's lockout as the RTSP side sees it: what was counted.
struct RecordingLockout {
    std::mutex lock;
    std::vector<std::string> failures;
    bool lockedOut = false;
    RtspLockout Hooks() {
        return {[this](const std::string&) {
                    std::lock_guard guard(lock);
                    return lockedOut;
                },
                [this](const std::string& client) {
                    std::lock_guard guard(lock);
                    failures.push_back(client);
                }};
    }
    std::vector<std::string> Failures() {
        std::lock_guard guard(lock);
        return failures;
    }
};

class RtspServerTest : public testing::Test {
protected:
    void SetUp() override { m_feeder = std::make_unique<FrameFeeder>(m_encoder, kWidth, kHeight); }
    void TearDown() override {
        m_server.Stop();
        // A client the test left trying (Motion with a wrong password) is
        // answered on a thread of the RTSP library's own pool, which is gone
        // once the server has stopped but whose end ThreadSanitizer cannot
        // see: the lockout's lock, which that thread took last, orders its
        // work before the fixture's end.
        m_lockout.Failures();
        m_feeder.reset();
    }

    RtspServerSettings Settings() {
        RtspServerSettings settings;
        settings.address = "127.0.0.1";
        settings.port = 0;
        settings.login = {"viewer", Digest("secret"), m_lockout.Hooks()};
        return settings;
    }
    void Start(const RtspServerSettings& settings) {
        std::string error;
        ASSERT_TRUE(m_server.Start(settings, &error)) << error;
        ASSERT_GT(m_server.Port(), 0);
    }
    std::string Url(const std::string& credentials = "viewer:secret",
                    const std::string& scheme = "rtsp") {
        return scheme + "://" + (credentials.empty() ? "" : credentials + "@") + "127.0.0.1:" +
               std::to_string(m_server.Port()) + CRtspServer::kPath;
    }
    std::unique_ptr<ChildProcess> Ffmpeg(const std::string& url, const std::string& name,
                                         std::vector<std::string> reading) {
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-rtsp_transport",
                                         "tcp", "-i", url};
        argv.insert(argv.end(), reading.begin(), reading.end());
        argv.insert(argv.end(), {"-f", "null", "-"});
        return std::make_unique<ChildProcess>(argv, TempPath(name));
    }
    std::unique_ptr<ChildProcess> Probe(const std::string& url, const std::string& name) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"ffprobe", "-v", "error", "-rtsp_transport", "tcp",
                                     "-show_entries", "stream=codec_name,width,height", "-of",
                                     "default=noprint_wrappers=1", url},
            TempPath(name));
    }

    CH264Encoder m_encoder{{400, 2, 15}};
    CRtspServer m_server{m_encoder};
    RecordingLockout m_lockout;
    std::unique_ptr<FrameFeeder> m_feeder;
};

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

}  // namespace
