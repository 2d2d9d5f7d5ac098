// RTSP with real clients on 127.0.0.1: ffprobe and ffmpeg over TCP-interleaved,
// GStreamer's rtspsrc for RTSPS with the CA file; the web login and its
// lockout; one encode for every client; Stop ends what is watched.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "H264Encoder.h"
#include "LiveFrames.h"
#include "Md5.h"
#include "RtspServer.h"
#include "Tls.h"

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

TEST_F(RtspServerTest, FfprobeSeesH264AtTheFrameSize) {
    Start(Settings());
    auto probe = Probe(Url(), "rtsp_probe.txt");
    ASSERT_TRUE(probe->WaitFor(20s));
    const std::string report = probe->Output();
    EXPECT_EQ(probe->ExitCode(), 0) << report;
    EXPECT_NE(report.find("codec_name=h264\nwidth=640\nheight=480"), std::string::npos) << report;
    EXPECT_TRUE(m_lockout.Failures().empty());
}

TEST_F(RtspServerTest, FfmpegReads150FramesInTenSeconds) {
    Start(Settings());
    const auto started = std::chrono::steady_clock::now();
    auto reader = Ffmpeg(Url(), "rtsp_150.txt", {"-frames:v", "150"});
    // 150 frames come in 10 s at 15 fps; the rest is the client's set-up.
    ASSERT_TRUE(reader->WaitFor(13s)) << reader->Output();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(reader->ExitCode(), 0) << reader->Output();
    EXPECT_NE(reader->Output().find("frame=  150"), std::string::npos) << reader->Output();
    EXPECT_LT(took, 13s);
}

TEST_F(RtspServerTest, RefusesWhatTheWebLoginRefuses) {
    struct Case {
        const char* what;
        std::string storedUser, storedDigest, credentials;
        bool lockedOut;
        bool counted;  // a failure for the lockout
    };
    const Case cases[] = {
        {"wrong password", "viewer", Digest("secret"), "viewer:wrong", false, true},
        {"wrong user", "viewer", Digest("secret"), "someone:secret", false, true},
        {"no stored login", "", "", "viewer:secret", false, true},
        {"no stored password", "viewer", "", "viewer:", false, true},
        {"no stored user", "", Digest("secret"), ":secret", false, true},
        {"no credentials", "viewer", Digest("secret"), "", false, false},
        {"right login while locked out", "viewer", Digest("secret"), "viewer:secret", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_lockout.failures.clear();
        m_lockout.lockedOut = c.lockedOut;
        RtspServerSettings settings = Settings();
        settings.login.userName = c.storedUser;
        settings.login.passwordDigest = c.storedDigest;
        Start(settings);
        auto probe = Probe(Url(c.credentials), "rtsp_refused.txt");
        ASSERT_TRUE(probe->WaitFor(20s));
        EXPECT_NE(probe->ExitCode(), 0);
        EXPECT_NE(probe->Output().find("401"), std::string::npos) << probe->Output();
        EXPECT_EQ(m_encoder.PipelineStarts(), 0);  // no picture was made for it
        if (c.counted) {
            ASSERT_FALSE(m_lockout.Failures().empty());
            EXPECT_EQ(m_lockout.Failures().front(), "127.0.0.1");
        } else {
            EXPECT_TRUE(m_lockout.Failures().empty());
        }
        m_server.Stop();
    }
}

TEST_F(RtspServerTest, TwoClientsShareOneEncodeThatStopsAfterTheLastLeaves) {
    Start(Settings());
    auto first = Ffmpeg(Url(), "rtsp_first.txt", {"-frames:v", "60"});
    auto second = Ffmpeg(Url(), "rtsp_second.txt", {"-frames:v", "60"});
    ASSERT_TRUE(WaitUntil([&] { return m_encoder.IsRunning(); }, 10s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(m_encoder.ConsumerCount(), 1);  // both watch the one media
    ASSERT_TRUE(first->WaitFor(15s)) << first->Output();
    ASSERT_TRUE(second->WaitFor(15s)) << second->Output();
    EXPECT_EQ(first->ExitCode(), 0) << first->Output();
    EXPECT_EQ(second->ExitCode(), 0) << second->Output();
    EXPECT_EQ(m_encoder.PipelineStarts(), 1);
    EXPECT_TRUE(WaitUntil([&] { return !m_encoder.IsRunning(); }, CH264Encoder::kLinger + 3s));
    EXPECT_EQ(m_encoder.ConsumerCount(), 0);
}

TEST_F(RtspServerTest, StopEndsTheSessionsWithinTwoSeconds) {
    Start(Settings());
    auto reader = Ffmpeg(Url(), "rtsp_stop.txt", {"-t", "60"});
    ASSERT_TRUE(WaitUntil([&] { return m_encoder.IsRunning(); }, 10s));
    std::this_thread::sleep_for(2s);
    ASSERT_FALSE(reader->WaitFor(0ms)) << reader->Output();
    const auto stopped = std::chrono::steady_clock::now();
    m_server.Stop();
    EXPECT_TRUE(reader->WaitFor(2s)) << reader->Output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s + 100ms);
    EXPECT_EQ(m_encoder.ConsumerCount(), 0);
}

namespace {

// One picture through RTSPS, checked against caFile; false when none came.
bool ReceivesOverRtsps(const std::string& url, const std::string& caFile, std::string* error) {
    GError* gerror = nullptr;
    GstElement* pipeline = gst_parse_launch(
        ("rtspsrc name=src protocols=tcp user-id=viewer user-pw=secret location=" + url +
         " ! rtph264depay ! appsink name=out")
            .c_str(),
        &gerror);
    if (!pipeline) {
        *error = gerror ? gerror->message : "no pipeline";
        g_clear_error(&gerror);
        return false;
    }
    GTlsDatabase* database = g_tls_file_database_new(caFile.c_str(), &gerror);
    if (!database) {
        *error = gerror ? gerror->message : "no CA";
        g_clear_error(&gerror);
        gst_object_unref(pipeline);
        return false;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(source, "tls-database", database, nullptr);
    gst_object_unref(source);
    g_object_unref(database);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // A refused certificate ends the client with an error; it is not waited out.
    GstBus* bus = gst_element_get_bus(pipeline);
    bool received = false;
    for (int tries = 0; tries < 50 && !received; ++tries) {
        if (GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            gst_message_unref(failure);
            break;
        }
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), GST_SECOND / 5);
        received = sample != nullptr;
        if (sample) gst_sample_unref(sample);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return received;
}

}  // namespace

TEST_F(RtspServerTest, RtspsIsVerifiedAgainstTheMadeCertificate) {
    const std::string certificate = TempPath("rtsps.crt"), key = TempPath("rtsps.key");
    const std::string otherCertificate = TempPath("other.crt"), otherKey = TempPath("other.key");
    std::string error;
    ASSERT_TRUE(TlsMakeSelfSigned(certificate, key, {}, {"127.0.0.1"}, &error)) << error;
    ASSERT_TRUE(TlsMakeSelfSigned(otherCertificate, otherKey, {}, {"127.0.0.1"}, &error)) << error;
    RtspServerSettings settings = Settings();
    settings.certificateFile = certificate;
    settings.keyFile = key;
    Start(settings);

    EXPECT_TRUE(ReceivesOverRtsps(Url("", "rtsps"), certificate, &error)) << error;
    // The same client does not trust a server whose certificate another CA made.
    EXPECT_FALSE(ReceivesOverRtsps(Url("", "rtsps"), otherCertificate, &error));
    for (const std::string& file : {certificate, key, otherCertificate, otherKey})
        std::remove(file.c_str());
}
