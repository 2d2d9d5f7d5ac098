// The shared H.264 encode: what it makes is H.264 a real decoder reads at the
// frame size; one encode however many consume it; it stops after the last
// consumer leaves and starts again at a new size.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
    std::string streamFormat;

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
            if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) ++keyUnits;
            const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
            gst_structure_get_int(s, "width", &width);
            gst_structure_get_int(s, "height", &height);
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

TEST(H264Encoder, OneEncodeServesEveryConsumerAndAJoinerStartsAtAKeyFrame) {
    // Key frames on the interval would come only after 30 s: any key frame the
    // second consumer sees sooner was asked for by its joining.
    Received first, second;
    CH264Encoder encoder({400, 30, 30});
    FrameFeeder feeder(encoder, 320, 240, 30);
    encoder.AddConsumer(first.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return first.Units() >= 20; }, 10s)) << encoder.LastError();
    const int firstKeys = first.KeyUnits();
    encoder.AddConsumer(second.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return second.KeyUnits() >= 1; }, 2s));
    EXPECT_GT(first.KeyUnits(), firstKeys);  // the same units went to both
    EXPECT_EQ(encoder.PipelineStarts(), 1);
    EXPECT_EQ(encoder.ConsumerCount(), 2);
    EXPECT_TRUE(WaitUntil([&] { return second.Units() >= 20; }, 5s));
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

TEST(H264Encoder, AFrameOfAnotherSizeRestartsTheEncodeAtThatSize) {
    Received received;
    CH264Encoder encoder({400, 2, 30});
    FrameFeeder feeder(encoder, 320, 240, 30);
    encoder.AddConsumer(received.Consumer());
    ASSERT_TRUE(WaitUntil([&] { return received.Units() >= 5; }, 10s));
    feeder.SetSize(640, 480);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard guard(received.lock);
            return received.width == 640 && received.height == 480;
        },
        5s));
    EXPECT_EQ(encoder.PipelineStarts(), 2);
}
