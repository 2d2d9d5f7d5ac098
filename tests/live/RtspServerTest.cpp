// RTSP with real clients on 127.0.0.1: ffprobe and ffmpeg over TCP-interleaved;
// the web login and its lockout; one encode for every client; Stop ends what
// is watched; what each access unit holds and the spacing of its timestamps.
#include <cmath>

#include "RtspFixture.h"
#include "RtspWire.h"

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


namespace {

// Whether a slice begins its picture: first_mb_in_slice, the slice header's
// first field (an Exp-Golomb code, 0 when its first bit is set), is 0.
bool StartsPicture(const std::string& slice) {
    return slice.size() >= 2 && (std::uint8_t(slice[1]) & 0x80) != 0;
}

}  // namespace

// A unit (up to its marker bit) is one picture: its parameter sets before its
// first slice, and only one slice that starts a picture. A decoder takes
// parameter sets after a slice as the start of the next picture, so a key
// frame encoded in several slices (the zero-latency encode cuts a frame into
// one per thread on a machine of several cores) would otherwise be shown
// twice. Key frames come at the start, every two seconds and when a viewer
// joins.
TEST_F(RtspServerTest, EachAccessUnitIsOnePictureWithItsParameterSetsFirst) {
    Start(Settings());
    RtspWire wire(m_server.Port());
    ASSERT_TRUE(wire.Connected());
    const std::string url = Url("");
    const std::string login = "Authorization: Basic " + Base64("viewer:secret");
    const std::string session = PlayInterleaved(wire, url, login);
    ASSERT_FALSE(session.empty());

    int units = 0, keyUnits = 0, slicesInKeyUnits = 0;
    std::vector<std::string> faults;
    int picturesStarted = 0;
    bool sliceSeen = false, keySlice = false;
    const auto start = std::chrono::steady_clock::now();
    bool keyFrameAsked = false;
    while (std::chrono::steady_clock::now() - start < 5s) {
        if (!keyFrameAsked && std::chrono::steady_clock::now() - start > 3s) {
            m_encoder.RequestKeyFrame();  // as a joining viewer does
            keyFrameAsked = true;
        }
        const auto packet = wire.NextInterleaved(500);
        if (!packet || packet->first != 0) continue;
        const auto rtp = ParseRtp(reinterpret_cast<const std::uint8_t*>(packet->second.data()),
                                  packet->second.size());
        if (!rtp) continue;
        for (const std::string& nal : NalUnitsStarting(*rtp)) {
            const int type = std::uint8_t(nal[0]) & 0x1f;
            if ((type == 7 || type == 8) && sliceSeen)
                faults.push_back("unit " + std::to_string(units) + ": a parameter set after a slice");
            if (type == 1 || type == 5) {
                sliceSeen = true;
                keySlice = keySlice || type == 5;
                if (type == 5) ++slicesInKeyUnits;
                if (StartsPicture(nal)) ++picturesStarted;
            }
        }
        if (!rtp->marker) continue;
        // Only the first unit may lack its start: it may have begun before
        // the connection's first packet.
        if (picturesStarted > 1 || (picturesStarted == 0 && units > 0))
            faults.push_back("unit " + std::to_string(units) + ": " + std::to_string(picturesStarted) +
                             " pictures");
        ++units;
        keyUnits += keySlice ? 1 : 0;
        picturesStarted = 0;
        sliceSeen = keySlice = false;
    }
    wire.Request("TEARDOWN", url, {"Session: " + session, login});

    EXPECT_GE(units, 50);  // 75 sent, after the encoder's start
    EXPECT_GE(keyUnits, 3) << "the first key frame, one two seconds later, the one asked for";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front()
                                << " (" << slicesInKeyUnits << " slices in " << keyUnits
                                << " key frames)";
}

// The RTP timestamps keep the frames' capture times apart as they were (the
// feeder captures on a 15 fps grid), not as the units came out of the encode:
// a player reading the rate off them reads the capture's.
TEST_F(RtspServerTest, RtpTimestampsKeepTheCaptureTimesSpacing) {
    Start(Settings());
    RtspWire wire(m_server.Port());
    ASSERT_TRUE(wire.Connected());
    const std::string url = Url("");
    const std::string login = "Authorization: Basic " + Base64("viewer:secret");
    const std::string session = PlayInterleaved(wire, url, login);
    ASSERT_FALSE(session.empty());

    std::vector<std::uint32_t> unitTimes;  // each unit's last packet carries the marker
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 4s) {
        const auto packet = wire.NextInterleaved(500);
        if (!packet || packet->first != 0) continue;
        const auto rtp = ParseRtp(reinterpret_cast<const std::uint8_t*>(packet->second.data()),
                                  packet->second.size());
        if (rtp && rtp->marker) unitTimes.push_back(rtp->timestamp);
    }
    wire.Request("TEARDOWN", url, {"Session: " + session, login});

    // Half of the 60 units is enough to see the spacing; a sanitizer's build
    // under load sends fewer.
    ASSERT_GE(unitTimes.size(), 30u);
    // 90 kHz: a frame of 1/15 s is 6000 ticks (5999.9 on the feeder's
    // microsecond grid). A frame the encode dropped leaves a gap of two.
    constexpr double kFrameTicks = 90000.0 / 15;
    std::vector<std::string> faults;
    for (std::size_t i = 1; i < unitTimes.size(); ++i) {
        const double ticks = static_cast<std::uint32_t>(unitTimes[i] - unitTimes[i - 1]);
        const double frames = std::round(ticks / kFrameTicks);
        if (frames < 1 || std::fabs(ticks - frames * kFrameTicks) > 2)
            faults.push_back("unit " + std::to_string(i) + ": " + std::to_string(ticks) + " ticks");
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << unitTimes.size() - 1
                                << " spacings off, the first: " << faults.front();
}
