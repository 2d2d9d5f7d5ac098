// The shared H.264 encode side by side with its references:
//  1. bytes: the H.264 stream of 640 x 480 composed frames at 15 fps with the
//     program's default settings against the MJPEG stream of the same frames
//     (the snapshot JPEG of each), and the picture's SSIM against the frames
//     by ffmpeg's ssim filter;
//  2. CPU per frame at 1920 x 1080, 30 fps: our encoder fed as the UI thread
//     feeds it against a bare gst-launch-1.0 pipeline with the same encoder
//     and settings (CPU times of the process and of the child).
// Frames come from the moving test pattern, as the built-in device gives them.
//
//   live_bench [--quick]     (--quick: a second of each, no figure judged)
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "H264Encoder.h"
#include "Image.h"
#include "PictureFrame.h"
#include "Snapshot.h"

namespace {

// Frames of videotestsrc's moving SMPTE pattern, bottom-up as the server holds them.
std::vector<std::shared_ptr<const Image>> PatternFrames(int width, int height, int count) {
    std::vector<std::shared_ptr<const Image>> frames;
    const std::string text = "videotestsrc pattern=smpte horizontal-speed=4 num-buffers=" +
                             std::to_string(count) + " ! video/x-raw,format=BGR,width=" +
                             std::to_string(width) + ",height=" + std::to_string(height) +
                             " ! appsink name=out sync=false";
    GstElement* pipeline = gst_parse_launch(text.c_str(), nullptr);
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(out))) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        auto image = std::make_shared<Image>(width, height, 24);
        const int stride = image->GetStride();
        for (int y = 0; y < height; ++y)
            std::memcpy(image->GetBits() + static_cast<std::size_t>(height - 1 - y) * stride,
                        map.data + static_cast<std::size_t>(y) * stride, width * 3);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
        frames.push_back(std::move(image));
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return frames;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Feeds the frames at the rate, as the UI thread does; returns the units' bytes.
std::vector<std::uint8_t> Encode(const std::vector<std::shared_ptr<const Image>>& frames,
                                 int frameRate, int repeat, double* cpu, int* units = nullptr) {
    H264EncoderSettings settings;  // the program's defaults
    settings.frameRate = frameRate;
    CH264Encoder encoder(settings);
    std::mutex lock;
    std::vector<std::uint8_t> bytes;
    encoder.AddConsumer([&](GstSample* sample) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        std::lock_guard guard(lock);
        bytes.insert(bytes.end(), map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        if (units) ++*units;
    });
    const double before = CpuSeconds(RUSAGE_SELF);
    auto next = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
        for (const auto& frame : frames) {
            encoder.PushFrame(frame);
            next += std::chrono::microseconds(1000000 / frameRate);
            std::this_thread::sleep_until(next);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last units out
    *cpu = CpuSeconds(RUSAGE_SELF) - before;
    std::lock_guard guard(lock);
    return bytes;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

void BytesAndQuality(bool quick) {
    const int count = quick ? 15 : 150;
    const auto frames = PatternFrames(640, 480, count);
    double cpu = 0;
    const std::vector<std::uint8_t> h264 = Encode(frames, 15, 1, &cpu);
    std::size_t mjpeg = 0;
    const std::string folder = "/tmp/live_bench_" + std::to_string(getpid());
    Run("mkdir -p " + folder);
    std::ofstream reference(folder + "/frames.bgr", std::ios::binary);
    for (const auto& frame : frames) {
        const SharedFrame shared = std::make_shared<const CPictureFrame>(frame, 640, 480);
        mjpeg += CachedSnapshot(shared, SnapshotFormat::Jpeg, 640, 480)->size();
        for (int y = 479; y >= 0; --y)
            reference.write(reinterpret_cast<const char*>(frame->GetBits()) +
                                static_cast<std::size_t>(y) * frame->GetStride(),
                            640 * 3);
    }
    reference.close();
    std::ofstream(folder + "/stream.h264", std::ios::binary)
        .write(reinterpret_cast<const char*>(h264.data()), static_cast<std::streamsize>(h264.size()));
    // Decoded first: ffmpeg pairs raw frames by position only then. Both
    // compared in the 4:2:0 YUV that every H.264 player shows.
    Run("ffmpeg -v error -y -i " + folder + "/stream.h264 -f rawvideo -pix_fmt yuv420p " + folder +
        "/decoded.yuv && ffmpeg -hide_banner -f rawvideo -pix_fmt yuv420p -s 640x480 -i " + folder +
        "/decoded.yuv -f rawvideo -pix_fmt bgr24 -s 640x480 -i " + folder +
        "/frames.bgr -lavfi '[1:v]format=yuv420p[ref];[0:v][ref]ssim' -f null - 2>&1"
        " | grep -o 'SSIM.*All:[0-9.]*' ");
    std::printf("640x480 15 fps, %d frames: H.264 %zu bytes, MJPEG %zu bytes, ratio H.264 / MJPEG = %.3f\n",
                count, h264.size(), mjpeg, mjpeg ? double(h264.size()) / double(mjpeg) : 0.0);
    Run("rm -rf " + folder);
}

void CpuPerFrame(bool quick) {
    const int frameRate = 30, count = quick ? 10 : 60;
    const auto frames = PatternFrames(1920, 1080, count);
    double ours = 0;
    int units = 0;
    Encode(frames, frameRate, 1, &ours, &units);
    // The reference: the same elements and settings in a bare pipeline, fed
    // the same frames from a file (top row first, as a file holds them).
    const std::string file = "/tmp/live_bench_" + std::to_string(getpid()) + ".bgr";
    {
        std::ofstream out(file, std::ios::binary);
        for (const auto& frame : frames)
            for (int y = 1079; y >= 0; --y)
                out.write(reinterpret_cast<const char*>(frame->GetBits()) +
                              static_cast<std::size_t>(y) * frame->GetStride(),
                          1920 * 3);
    }
    const std::string reference =
        "gst-launch-1.0 -q filesrc location=" + file + " blocksize=" + std::to_string(1920 * 1080 * 3) +
        " ! rawvideoparse format=bgr width=1920 height=1080 framerate=30/1 ! videoconvert"
        " ! video/x-raw,format=I420 ! videoflip video-direction=vert"
        " ! x264enc tune=zerolatency speed-preset=superfast bframes=0 bitrate=400 key-int-max=60"
        " ! video/x-h264,stream-format=byte-stream,alignment=au ! h264parse config-interval=-1"
        " ! fakesink";
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    Run(reference);
    const double bare = CpuSeconds(RUSAGE_CHILDREN) - before;
    std::remove(file.c_str());
    // Frames the encoder skipped (a slow encode drops the older waiting one)
    // cost it nothing, so the per-frame figure counts the units made.
    const int made = units > 0 ? units : 1;
    std::printf("1920x1080 30 fps, %d frames fed, %d encoded: ours %.2f ms CPU/frame, bare "
                "gst-launch %.2f ms CPU/frame, ratio ours / bare = %.2f\n",
                count, units, 1000 * ours / made, 1000 * bare / count,
                bare > 0 ? (ours / made) / (bare / count) : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    BytesAndQuality(quick);
    CpuPerFrame(quick);
    return 0;
}
