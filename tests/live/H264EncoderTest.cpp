// The shared H.264 encode: what it makes is H.264 a real decoder reads at the
// frame size; one encode however many consume it, a key frame for a joiner
// because it asked; it lingers after the last consumer leaves, starts again
// at a new size or rate, and keeps the bitrate and key-frame interval of a
// camera slower than it announced.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "H264Encoder.h"
#include "LiveFrames.h"

using namespace std::chrono_literals;

namespace {

// What one consumer received.
struct Received {
    std::mutex lock;
    std::vector<std::uint8_t> bytes;
    int units = 0;
    int keyUnits = 0;
    int width = 0, height = 0;
    int rateNumerator = 0, rateDenominator = 1;
    std::string streamFormat;
    // Per unit, in order: a key frame or not.
    std::vector<bool> keys;
    std::vector<std::size_t> sizes;

    CH264Encoder::Consumer Consumer() {
        return [this](GstSample* sample) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            std::lock_guard guard(lock);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                bytes.insert(bytes.end(), map.data, map.data + map.size);
                gst_buffer_unmap(buffer, &map);
            }
            ++units;
            const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
            if (key) ++keyUnits;
            keys.push_back(key);
            sizes.push_back(gst_buffer_get_size(buffer));
            const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
            gst_structure_get_int(s, "width", &width);
            gst_structure_get_int(s, "height", &height);
            gst_structure_get_fraction(s, "framerate", &rateNumerator, &rateDenominator);
            const char* format = gst_structure_get_string(s, "stream-format");
            streamFormat = format ? format : "";
        };
    }
    int Units() {
        std::lock_guard guard(lock);
        return units;
    }
    int KeyUnits() {
        std::lock_guard guard(lock);
        return keyUnits;
    }
    std::vector<bool> Keys() {
        std::lock_guard guard(lock);
        return keys;
    }
    std::size_t Bytes() {
        std::lock_guard guard(lock);
        return bytes.size();
    }
};

// Feeds one picture over and over at `rate` frames a second from its own
// thread, each frame stamped with its capture time. A still picture gives
// x264 no reason of its own for a key frame.
class StillFeeder {
public:
    StillFeeder(CH264Encoder& encoder, int width, int height, int rate)
        : m_encoder(encoder), m_frame(MovingFrame(width, height, 0)), m_rate(rate),
          m_thread([this] { Run(); }) {}
    ~StillFeeder() {
        m_stop = true;
        m_thread.join();
    }

private:
    void Run() {
        auto next = std::chrono::steady_clock::now();
        while (!m_stop) {
            m_encoder.PushFrame(m_frame, next);
            next += std::chrono::microseconds(1000000 / m_rate);
            std::this_thread::sleep_until(next);
        }
    }
    CH264Encoder& m_encoder;
    const std::shared_ptr<const Image> m_frame;
    const int m_rate;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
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

std::string TempPath(const std::string& name) {
    return (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) + name;
}

}  // namespace

TEST(H264Encoder, MakesH264ThatADecoderReadsAtTheFrameSize) {
    Received received;  // outlives the encoder that feeds it
    CH264Encoder encoder({400, 2, 30});
    const auto id = encoder.AddConsumer(received.Consumer());
    {
        FrameFeeder feeder(encoder, 320, 240, 30);
        ASSERT_TRUE(WaitUntil([&] { return received.Units() >= 30; }, 10s)) << encoder.LastError();
    }
    encoder.RemoveConsumer(id);  // nothing more arrives from here on
    EXPECT_EQ(received.streamFormat, "byte-stream");
    const std::string file = TempPath("live_encoder_test.h264");
    {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(received.bytes.data()),
                   static_cast<std::streamsize>(received.bytes.size()));
    }
    ChildProcess probe({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=codec_name,width,height,nb_read_frames", "-of",
                        "default=noprint_wrappers=1", file},
                       file + ".txt");
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(probe.WaitFor(20s));
    const std::string report = probe.Output();
    EXPECT_EQ(probe.ExitCode(), 0) << report;
    EXPECT_NE(report.find("codec_name=h264"), std::string::npos) << report;
    EXPECT_NE(report.find("width=320\nheight=240"), std::string::npos) << report;
    // Every unit the consumer got is a picture the decoder shows.
    EXPECT_NE(report.find("nb_read_frames=" + std::to_string(received.units)), std::string::npos)
        << report << " units " << received.units;
    std::remove(file.c_str());
    std::remove((file + ".txt").c_str());
}

TEST(H264Encoder, OneEncodeServesEveryConsumerAndAJoinerGetsAKeyFrameBecauseItAsked) {
    // A still picture and key frames on the interval only after 30 s: the
    // first consumer sees one key frame, the encode's first, and any key
    // frame after it was asked for by the second consumer's joining.
    Received first, second;
    CH264Encoder encoder({400, 30, 15});
    StillFeeder feeder(encoder, 320, 240, 15);
    encoder.AddConsumer(first.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return first.Units() >= 20; }, 10s)) << encoder.LastError();
    EXPECT_EQ(first.KeyUnits(), 1);  // nothing makes a key frame unasked
    encoder.AddConsumer(second.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return second.Units() >= 10; }, 5s));
    // A unit or two may have been on their way when it asked.
    const std::vector<bool> joined = second.Keys();
    EXPECT_LE(std::find(joined.begin(), joined.end(), true) - joined.begin(), 2);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), true), 1);
    EXPECT_EQ(first.KeyUnits(), 2);  // the same units went to both
    EXPECT_EQ(encoder.PipelineStarts(), 1);
    EXPECT_EQ(encoder.ConsumerCount(), 2);
}

TEST(H264Encoder, StopsAfterTheLastConsumerLeavesAndStartsOnlyForAConsumer) {
    Received a, b;
    CH264Encoder encoder({400, 2, 30});
    FrameFeeder feeder(encoder, 320, 240, 30);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(encoder.IsRunning());  // frames alone start nothing
    EXPECT_EQ(encoder.PipelineStarts(), 0);

    const auto idA = encoder.AddConsumer(a.Consumer());
    const auto idB = encoder.AddConsumer(b.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return a.Units() >= 5 && b.Units() >= 5; }, 10s));
    encoder.RemoveConsumer(idA);
    std::this_thread::sleep_for(CH264Encoder::kLinger + 500ms);
    EXPECT_TRUE(encoder.IsRunning());  // one still watches
    encoder.RemoveConsumer(idB);
    const int unitsAtLeave = b.Units();
    EXPECT_TRUE(WaitUntil([&] { return !encoder.IsRunning(); }, CH264Encoder::kLinger + 2s));
    EXPECT_EQ(b.Units(), unitsAtLeave);  // nothing reaches a consumer that left
    EXPECT_EQ(encoder.PipelineStarts(), 1);
}

TEST(H264Encoder, LingersAfterTheLastConsumerSoThatARejoinStartsNothing) {
    Received first, again;
    CH264Encoder encoder({400, 2, 15});
    FrameFeeder feeder(encoder, 320, 240, 15);
    const auto id = encoder.AddConsumer(first.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return first.Units() >= 5; }, 10s)) << encoder.LastError();
    encoder.RemoveConsumer(id);
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(encoder.IsRunning()) << "stopped within the linger";
    const auto rejoined = encoder.AddConsumer(again.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return again.Units() >= 5; }, 5s));
    EXPECT_EQ(encoder.PipelineStarts(), 1);
    encoder.RemoveConsumer(rejoined);
    EXPECT_TRUE(WaitUntil([&] { return !encoder.IsRunning(); }, CH264Encoder::kLinger + 2s));
}

namespace {

// Frames pushed as fast as the encode takes them, stamped as a capture at
// `spacing` would: the encoder sees the capture's rate without the test
// waiting it out.
struct StampedFeed {
    CH264Encoder& encoder;
    CCaptureRate::Clock::time_point at = CCaptureRate::Clock::now();

    void Push(int width, int height, std::chrono::microseconds spacing, int count) {
        const auto frame = MovingFrame(width, height, 0);
        for (int i = 0; i < count; ++i) {
            encoder.PushFrame(frame, at);
            at += spacing;
            std::this_thread::sleep_for(15ms);
        }
    }
};

}  // namespace

TEST(H264Encoder, AChangeOfWidthHeightOrRateRestartsTheEncodeAtTheNewOne) {
    constexpr auto k15 = std::chrono::microseconds(66667);
    constexpr auto k7_5 = std::chrono::microseconds(133333);
    struct Case {
        const char* what;
        int width, height;
        std::chrono::microseconds spacing;
        double announced;  // 0: no new announcement
        int rateNumerator, rateDenominator;
    };
    const Case cases[] = {
        {"the width only", 352, 240, k15, 0, 15, 1},
        {"the height only", 320, 256, k15, 0, 15, 1},
        {"both", 640, 480, k15, 0, 15, 1},
        {"the rate its frames come at", 320, 240, k7_5, 0, 15, 2},
        {"the rate a restarted capture announced", 320, 240, std::chrono::microseconds(100000), 10,
         10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Received received;
        CH264Encoder encoder({400, 2, 15});
        StampedFeed feed{encoder};
        encoder.AddConsumer(received.Consumer());
        feed.Push(320, 240, k15, 20);
        ASSERT_TRUE(WaitUntil([&] { return received.Units() >= 5; }, 10s)) << encoder.LastError();
        ASSERT_EQ(encoder.PipelineStarts(), 1);
        ASSERT_EQ(encoder.RunningRate(), (FrameRate{15, 1}));
        if (c.announced > 0) encoder.AnnounceCaptureRate(c.announced);
        // Past the measuring window of the new frames: their rate has settled.
        feed.Push(c.width, c.height, c.spacing,
                  2 * 1000000 / static_cast<int>(c.spacing.count()) + 3);
        EXPECT_EQ(encoder.PipelineStarts(), 2);
        EXPECT_EQ(encoder.RunningRate(), (FrameRate{c.rateNumerator, c.rateDenominator}));
        EXPECT_TRUE(WaitUntil(
            [&] {
                std::lock_guard guard(received.lock);
                return received.width == c.width && received.height == c.height &&
                       received.rateNumerator == c.rateNumerator &&
                       received.rateDenominator == c.rateDenominator;
            },
            5s))
            << received.width << "x" << received.height << " at " << received.rateNumerator << "/"
            << received.rateDenominator;
    }
}

TEST(H264Encoder, ACameraSlowerThanItAnnouncedKeepsTheBitrateAndTheKeyFrameInterval) {
    // Announced at 15, delivering 7.5 (a camera in low light): at 15 x264
    // would spend half the bitrate and put key frames 4 s apart. Frames of
    // noise, which no bitrate can fill, show the rate control's share.
    constexpr int kBitrate = 400, kInterval = 2;
    constexpr auto kSpacing = std::chrono::microseconds(133333);
    std::vector<std::shared_ptr<const Image>> noise;
    std::mt19937 random(7);
    for (int n = 0; n < 8; ++n) {
        auto image = std::make_shared<Image>(320, 240, 24);
        for (int y = 0; y < 240; ++y) {
            std::uint8_t* row = image->GetBits() + static_cast<std::size_t>(y) * image->GetStride();
            for (int x = 0; x < 3 * 320; ++x) row[x] = static_cast<std::uint8_t>(random());
        }
        noise.push_back(std::move(image));
    }
    Received received;
    CH264Encoder encoder({kBitrate, kInterval, 15});
    encoder.AddConsumer(received.Consumer());
    auto at = CCaptureRate::Clock::now();
    constexpr int kFrames = 8 * 15 / 2 + 15;  // the restart, then 8 s of capture
    for (int i = 0; i < kFrames; ++i) {
        encoder.PushFrame(noise[i % noise.size()], at);
        at += kSpacing;
        std::this_thread::sleep_for(25ms);
    }
    ASSERT_TRUE(WaitUntil([&] { return received.Units() >= kFrames - 4; }, 10s))
        << received.Units() << " " << encoder.LastError();
    EXPECT_EQ(encoder.RunningRate(), (FrameRate{15, 2}));
    EXPECT_EQ(encoder.PipelineStarts(), 2);  // at the announced rate, then at the frames'

    // From the restart's key frame on.
    std::lock_guard guard(received.lock);
    const std::vector<bool>& keys = received.keys;
    std::vector<std::size_t> keyAt;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i]) keyAt.push_back(i);
    }
    ASSERT_GE(keyAt.size(), 4u);
    for (std::size_t k = 2; k < keyAt.size(); ++k) {
        EXPECT_EQ(keyAt[k] - keyAt[k - 1], 15u) << "key frames " << kInterval << " s apart";
    }
    std::size_t bytes = 0;
    for (std::size_t i = keyAt[1]; i < received.sizes.size(); ++i) bytes += received.sizes[i];
    const double seconds = static_cast<double>(received.sizes.size() - keyAt[1]) / 7.5;
    const double kbps = static_cast<double>(bytes) * 8 / seconds / 1000;
    EXPECT_GE(kbps, 0.8 * kBitrate);
    EXPECT_LE(kbps, 1.2 * kBitrate);
}

// The window paints a frame again when no new sample came in between, and
// that frame comes to the encoder again with its own capture time: it is no
// new picture of the stream (a second unit a nanosecond after the first).
TEST(H264Encoder, AFrameHandedOverAgainWithItsCaptureTimeIsEncodedOnce) {
    std::mutex lock;
    std::vector<GstClockTime> times;  // of the units, as they came
    CH264Encoder encoder({400, 2, 15});
    encoder.AddConsumer([&](GstSample* sample) {
        std::lock_guard guard(lock);
        times.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
    });
    constexpr auto kFrame = std::chrono::microseconds(1000000 / 15);
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; n < 30; ++n) {
        const std::shared_ptr<const Image> frame = MovingFrame(320, 240, n);
        encoder.PushFrame(frame, next);
        encoder.PushFrame(frame, next);
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(500ms);  // the last units on their way
    std::lock_guard guard(lock);
    // A loaded machine may drop a frame in the encode, never add one.
    ASSERT_GE(times.size(), 10u) << encoder.LastError();
    EXPECT_LE(times.size(), 30u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], GstClockTime(std::chrono::nanoseconds(kFrame).count()))
            << "unit " << i;
    }
}
