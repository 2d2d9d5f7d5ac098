// RTSP with real clients on 127.0.0.1: ffprobe and ffmpeg over TCP-interleaved;
// the web login and its lockout; one encode for every client; Stop ends what
// is watched.
#include "RtspFixture.h"

using namespace std::chrono_literals;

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

