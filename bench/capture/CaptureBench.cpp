// The capture path against a bare pipeline, at 1280 x 720 and 1920 x 1080:
//   Engine: test pattern ! convert ! scale ! rate ! BGR caps ! appsink, every
//           sample copied into the slot, and on this ("UI") thread each frame
//           announced is composed: decoded, overlaid with text and time stamp.
//   Bare:   the same live test pattern in BGR of the same size ! fakesink.
//   Engine to server: the engine pipeline, each composed frame then handed to
//           a running web server (on 127.0.0.1) as the program hands it, so
//           that the whole way from the pipeline's buffer to the server's
//           picture is measured against the bare pipeline.
// Both run the source as fast as it can (a 1000 fps request on a live source
// that falls behind produces flat out). Per iteration = one frame; the
// items_per_second is frames per second, the CPU time is the whole process's
// per frame. Compose alone: one ProcessFrame on a full slot.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "GstCaptureBackend.h"
#include "LogXML.h"
#include "RatioReporter.h"
#include "VideoCapture.h"
#include "WebServer.h"

namespace {

constexpr double kFlatOut = 1000.0;

struct Size {
    int width;
    int height;
    int sizeIndex;  // in the test pattern's list
};
const Size kSizes[] = {{1280, 720, 2}, {1920, 1080, 3}};

// Counts frames announced from the streaming thread; paints nowhere (painting
// is the window's, outside the core).
class CountingWindow : public ICaptureWindow {
public:
    void PostFrameReady() override {
        std::lock_guard lock(m_lock);
        ++m_frames;
        m_changed.notify_one();
    }
    void PostGraphNotify() override {}
    void SendDeviceLost() override {}
    void PaintFrame(const CaptureBitmap&) override {}
    bool ShowDeviceControls(const std::string&, const std::vector<DeviceControl>&,
                            const DeviceControlSetter&) override {
        return false;
    }
    long WaitForFrameAfter(long seen) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_frames > seen; });
        return m_frames;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_frames = 0;
};

OverlaySettings BenchOverlay() {
    OverlaySettings overlay;
    overlay.text = "Lookhaven webcam";
    overlay.x = 0;
    overlay.y = 100;
    overlay.color = 0x0000FFFF;
    overlay.timeStampKind = kTimeStampDayTime;
    return overlay;
}

// Runs the engine flat out, composing every frame announced; each composed
// frame goes to `server` when there is one, as the program hands it on.
void RunEngine(benchmark::State& state, IWebServer* server) {
    const Size& size = kSizes[state.range(0)];
    CountingWindow window;
    CVideoCapture capture(std::make_shared<GstCaptureBackend>());
    if (capture.EnumerateDevices() != S_OK) return state.SkipWithError("no devices");
    int pattern = static_cast<int>(capture.GetDeviceNames().size()) - 1;
    capture.EnumerateSizes(kTestPatternDeviceName);
    capture.Stop();
    capture.SetFrameRate(kFlatOut);
    if (capture.Start(&window, pattern, size.sizeIndex) != S_OK)
        return state.SkipWithError("no start");

    OverlaySettings overlay = BenchOverlay();
    long seen = window.WaitForFrameAfter(0);
    for (auto _ : state) {
        seen = window.WaitForFrameAfter(seen);
        if (!capture.ProcessFrame(overlay)) state.SkipWithError("nothing composed");
        if (server != nullptr) {
            server->SetPicture(capture.GetCurrentFrame(), capture.GetHeight(), capture.GetWidth());
        }
    }
    capture.Stop();
    state.SetItemsProcessed(state.iterations());
}

void BM_EnginePipeline(benchmark::State& state) { RunEngine(state, nullptr); }

// Our web server with the shipped settings, on 127.0.0.1 at a port the
// system picks; nobody connects: the frames handed to it are what counts.
class BenchServer {
public:
    BenchServer() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lhcapturebench").string() + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        std::filesystem::create_directories(m_folder + "/root");
        std::filesystem::copy_file(LH_SOURCE_DIR "/dist/WebServer.config.xml",
                                   m_folder + "/WebServer.config.xml");
        m_log.SetModulePath(m_folder + "/lookhaven");
        m_log.Open();
        m_web.SetSettingsFolder(m_folder);
        m_started = m_web.InitServer(&m_log, "127.0.0.1", 0, m_folder + "/root", "", "", false);
    }
    ~BenchServer() {
        m_web.StopServer();
        m_log.Close();
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    bool Started() const { return m_started; }
    IWebServer& Web() { return m_web; }

private:
    std::string m_folder;
    LogXML m_log;
    CWebServer m_web;
    bool m_started = false;
};

void BM_EngineToServer(benchmark::State& state) {
    BenchServer server;
    if (!server.Started()) return state.SkipWithError("our server did not start");
    RunEngine(state, &server.Web());
}

struct BareCounter {
    std::mutex lock;
    std::condition_variable changed;
    long frames = 0;
};

void OnHandoff(GstElement*, GstBuffer*, GstPad*, gpointer data) {
    auto* counter = static_cast<BareCounter*>(data);
    std::lock_guard lock(counter->lock);
    ++counter->frames;
    counter->changed.notify_one();
}

void BM_BarePipeline(benchmark::State& state) {
    const Size& size = kSizes[state.range(0)];
    gst_init(nullptr, nullptr);
    std::string description =
        "videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! "
        "video/x-raw,format=BGR,width=" +
        std::to_string(size.width) + ",height=" + std::to_string(size.height) +
        ",framerate=1000/1 ! fakesink name=sink sync=false signal-handoffs=true";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return state.SkipWithError("no pipeline");
    BareCounter counter;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(&OnHandoff), &counter);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    long seen = 0;
    for (auto _ : state) {
        std::unique_lock lock(counter.lock);
        counter.changed.wait(lock, [&] { return counter.frames > seen; });
        seen = counter.frames;
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    state.SetItemsProcessed(state.iterations());
}

// One composition of a full slot: wrap, decode, overlay, paint (nowhere).
void BM_ComposeFrame(benchmark::State& state) {
    const Size& size = kSizes[state.range(0)];
    CGrabberCallback callback;
    callback.SetFrameSize(size.width, size.height);
    std::vector<unsigned char> sample(
        static_cast<std::size_t>((size.width * 3 + 3) & ~3) * size.height, 0x40);
    callback.BufferCB(0, sample.data(), static_cast<long>(sample.size()));
    OverlaySettings overlay = BenchOverlay();
    for (auto _ : state) benchmark::DoNotOptimize(callback.ComposeFrame(overlay));
    state.SetItemsProcessed(state.iterations());
}

// The reference for the composition: one plain copy of the frame's bytes.
void BM_CopyFrame(benchmark::State& state) {
    const Size& size = kSizes[state.range(0)];
    std::size_t bytes = static_cast<std::size_t>((size.width * 3 + 3) & ~3) * size.height;
    std::vector<unsigned char> from(bytes, 0x40), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("size")->Arg(0)->Arg(1);  // 0: 1280 x 720, 1: 1920 x 1080
}

}  // namespace

BENCHMARK(BM_EnginePipeline)->Apply(Sizes)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EngineToServer)->Apply(Sizes)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BarePipeline)->Apply(Sizes)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ComposeFrame)->Apply(Sizes);
BENCHMARK(BM_CopyFrame)->Apply(Sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"size:0", "size:1"}) {
        const std::string suffix = std::string("/") + size;
        const std::string timing = "/min_time:2.000/process_time/real_time";
        reporter.PrintRatio("BM_EnginePipeline" + suffix + timing, "BM_BarePipeline" + suffix + timing);
        reporter.PrintRatio("BM_EngineToServer" + suffix + timing, "BM_BarePipeline" + suffix + timing);
        reporter.PrintRatio("BM_ComposeFrame" + suffix, "BM_CopyFrame" + suffix);
    }
    benchmark::Shutdown();
    return 0;
}
