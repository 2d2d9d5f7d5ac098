// Snapshot encoding and overlay costs. The JPEG snapshot is measured beside a
// bare libjpeg-turbo encode of the same frame with the same settings; the
// ratio of their CPU times is printed after the run (CPU time, because the
// machine is shared and wall time depends on the neighbours).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include <jpeglib.h>

#include "BmpFile.h"
#include "CPictureStore.h"
#include "Overlay.h"
#include "RatioReporter.h"
#include "Resources.h"
#include "Snapshot.h"

namespace {

// Something like a camera picture: smooth light with sensor noise, so the
// encoders see neither a flat nor a random image.
Image CameraLikeFrame(int width, int height) {
    Image frame(width, height);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            auto channel = [&](int base) {
                return static_cast<std::uint8_t>(std::clamp(base + noise, 0, 255));
            };
            frame.SetPixelColor(x, y,
                                BgrColor{channel(x * 255 / width), channel(y * 255 / height),
                                         channel((x + y) * 127 / (width + height) + 64)});
        }
    }
    return frame;
}

const CPictureStore& StoreFor(int width, int height) {
    static std::map<std::pair<int, int>, CPictureStore> stores;
    auto [it, inserted] = stores.try_emplace({width, height});
    if (inserted) it->second.SetPicture(CameraLikeFrame(width, height), height, width);
    return it->second;
}

// The reference: one libjpeg-turbo compression of the stored BGR rows, as a
// program with the frame already in hand would do it.
std::size_t BareJpeg(const Image& frame) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(frame.GetWidth());
    info.image_height = static_cast<JDIMENSION>(frame.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            frame.GetRow(frame.GetHeight() - 1 - static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return size;
}

void BM_BareLibjpeg(benchmark::State& state) {
    const Image& frame =
        StoreFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))
            .CurrentFrame()
            ->Picture();
    for (auto _ : state) benchmark::DoNotOptimize(BareJpeg(frame));
}

void BM_EncodeSnapshot(benchmark::State& state, SnapshotFormat format) {
    const CPictureStore& store =
        StoreFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(EncodeSnapshot(store, format, 0, 0));
}

void BM_Overlay(benchmark::State& state) {
    Image logo = CameraLikeFrame(200, 30);
    g_Resources.OverrideForTesting(ResourceKind::Bitmap, OverlayLogo::kBitmapNumber,
                                   EncodeBmp(logo));
    const Image source = CameraLikeFrame(1280, 720);
    OverlaySettings settings;
    settings.text = "Lookhaven camera 1";
    settings.x = 0;
    settings.y = 720;
    settings.timeStampKind = kTimeStampDayTime;
    OverlayLogo prepared;
    Image frame = source;
    for (auto _ : state) {
        state.PauseTiming();
        frame = source;  // a fresh frame, as each capture delivers one
        state.ResumeTiming();
        DrawOverlay(frame, settings, prepared);
    }
    g_Resources.ClearOverrides();
}

BENCHMARK(BM_BareLibjpeg)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeSnapshot, Jpeg, SnapshotFormat::Jpeg)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeSnapshot, Png, SnapshotFormat::Png)
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeSnapshot, Gif, SnapshotFormat::Gif)
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeSnapshot, Wbmp, SnapshotFormat::Wbmp)
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overlay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"640/480", "1920/1080"})
        reporter.PrintRatio(std::string("BM_EncodeSnapshot/Jpeg/") + size,
                            std::string("BM_BareLibjpeg/") + size);
    benchmark::Shutdown();
    return 0;
}
