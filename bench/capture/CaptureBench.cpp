// The capture path against a bare pipeline, at 1280 x 720 and 1920 x 1080:
//   Engine: test pattern ! convert ! scale ! rate ! BGR caps ! appsink, every
//           sample copied into the slot, and on this ("UI") thread each frame
//           announced is composed: decoded, overlaid with text and time stamp.
//   Bare:   the same live test pattern in BGR of the same size ! fakesink.
//   Engine to server: the engine pipeline, each composed frame then handed to
//           a running web server (on 127.0.0.1) as the program hands it, so
//           that the whole way from the pipeline's buffer to the server's
//           picture is measured against the bare pipeline.
// All three run the source at one live rate, as a camera does (--fps, 30 by
// default): a source asked for more than it can make runs flat out, and then
// the frames it makes and the sink drops would be counted against each
// composed frame, so the figure would say how fast the source is rather than
// what the path costs. Each case runs until --frames frames are composed (or
// handed off, for the bare pipeline) and costs the process CPU time
// (getrusage) it took divided by those frames. One round runs the three cases
// side by side at each size; with --rounds N the rounds repeat, so a slow
// moment of the shared machine spoils one round rather than one side, and each
// ratio is given as its median over the rounds with the lowest and highest.
// Sample to frame (Google Benchmark): one BufferCB and one ComposeFrame,
// against one plain copy of the frame's bytes.
//
// capture_bench [benchmark flags] [--fps F] [--frames N] [--rounds N]
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GstCaptureBackend.h"
#include "LogXML.h"
#include "RatioReporter.h"
#include "VideoCapture.h"
#include "WebServer.h"

namespace {

struct Options {
    double fps = 30;
    long frames = 90;
    int rounds = 5;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* value = argv[i + 1];
        if (std::strcmp(argv[i], "--fps") == 0) options.fps = std::max(1.0, std::atof(value));
        if (std::strcmp(argv[i], "--frames") == 0) options.frames = std::max(1L, std::atol(value));
        if (std::strcmp(argv[i], "--rounds") == 0) options.rounds = std::max(1, std::atoi(value));
    }
    return options;
}

struct Size {
    int width;
    int height;
    int sizeIndex;  // in the test pattern's list
};
const Size kSizes[] = {{1280, 720, 2}, {1920, 1080, 3}};

// Frames the engine lets settle before the measure: the first ones come while
// the pipeline is still negotiating and allocating.
constexpr long kWarmUpFrames = 5;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

// What one case cost: process CPU per frame, and how many frames the sink
// announced per frame composed (1 when the path keeps up with the source).
struct Cost {
    double cpuPerFrame = 0;
    double announcedPerFrame = 0;
};

// Runs the engine at the live rate, composing every frame announced; each
// composed frame goes to `server` when there is one, as the program hands it on.
std::optional<Cost> RunEngine(const Size& size, double fps, long frames, IWebServer* server) {
    CountingWindow window;
    CVideoCapture capture(std::make_shared<GstCaptureBackend>());
    if (capture.EnumerateDevices() != S_OK) return std::nullopt;
    int pattern = static_cast<int>(capture.GetDeviceNames().size()) - 1;
    capture.EnumerateSizes(kTestPatternDeviceName);
    capture.Stop();
    capture.SetFrameRate(fps);
    if (capture.Start(&window, pattern, size.sizeIndex) != S_OK) return std::nullopt;

    OverlaySettings overlay = BenchOverlay();
    auto composeNext = [&](long seen) -> std::optional<long> {
        seen = window.WaitForFrameAfter(seen);
        if (!capture.ProcessFrame(overlay)) return std::nullopt;
        if (server != nullptr)
            server->SetPicture(capture.GetCurrentFrame(), capture.GetHeight(), capture.GetWidth());
        return seen;
    };
    std::optional<long> seen = 0;
    for (long i = 0; i < kWarmUpFrames && seen; ++i) seen = composeNext(*seen);
    const long announcedBefore = seen.value_or(0);
    const double before = ProcessCpuSeconds();
    for (long i = 0; i < frames && seen; ++i) seen = composeNext(*seen);
    const double after = ProcessCpuSeconds();
    capture.Stop();
    if (!seen) return std::nullopt;
    return Cost{(after - before) / static_cast<double>(frames),
                static_cast<double>(*seen - announcedBefore) / static_cast<double>(frames)};
}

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

std::optional<Cost> RunBare(const Size& size, double fps, long frames) {
    gst_init(nullptr, nullptr);
    // The rate in whole frames per 10 seconds, as the engine asks for it.
    const int tenths = static_cast<int>(fps * 10 + 0.5);
    std::string description =
        "videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! "
        "video/x-raw,format=BGR,width=" +
        std::to_string(size.width) + ",height=" + std::to_string(size.height) +
        ",framerate=" + std::to_string(tenths) +
        "/10 ! fakesink name=sink sync=false signal-handoffs=true";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return std::nullopt;
    BareCounter counter;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(&OnHandoff), &counter);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    auto waitFor = [&](long count) {
        std::unique_lock lock(counter.lock);
        counter.changed.wait(lock, [&] { return counter.frames >= count; });
    };
    waitFor(kWarmUpFrames);
    const double before = ProcessCpuSeconds();
    waitFor(kWarmUpFrames + frames);
    const double after = ProcessCpuSeconds();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return Cost{(after - before) / static_cast<double>(frames), 1.0};
}

// One case's ratios to the bare pipeline over the rounds.
struct RatioSeries {
    std::string name;
    std::vector<double> ratios;

    void PrintSummary() const {
        if (ratios.empty()) return;
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        std::printf("%-40s median %.2f x bare over %zu rounds (%.2f to %.2f)\n", name.c_str(),
                    median, n, sorted.front(), sorted.back());
    }
};

void PrintCost(const char* name, const Cost& cost, const Cost& bare) {
    std::printf("  %-22s %7.2f ms CPU per frame, %.2f announced per composed, %.2f x bare\n", name,
                cost.cpuPerFrame * 1000, cost.announcedPerFrame,
                cost.cpuPerFrame / bare.cpuPerFrame);
}

// The three cases side by side at each size, round after round; false when
// a case could not run.
bool RunLiveRounds(const Options& options) {
    BenchServer server;
    if (!server.Started()) {
        std::printf("our server did not start\n");
        return false;
    }
    std::vector<RatioSeries> engine, toServer;
    for (const Size& size : kSizes) {
        const std::string label = std::to_string(size.width) + " x " + std::to_string(size.height);
        engine.push_back({"engine, " + label, {}});
        toServer.push_back({"engine to server, " + label, {}});
    }
    std::printf("live source at %.1f fps, %ld frames per case\n", options.fps, options.frames);
    for (int round = 1; round <= options.rounds; ++round) {
        std::printf("round %d of %d\n", round, options.rounds);
        for (std::size_t i = 0; i < std::size(kSizes); ++i) {
            const Size& size = kSizes[i];
            const auto bare = RunBare(size, options.fps, options.frames);
            const auto alone = RunEngine(size, options.fps, options.frames, nullptr);
            const auto handed = RunEngine(size, options.fps, options.frames, &server.Web());
            if (!bare || !alone || !handed || bare->cpuPerFrame <= 0) {
                std::printf("%d x %d: a case did not run\n", size.width, size.height);
                return false;
            }
            std::printf(" %d x %d, bare pipeline %.2f ms CPU per frame\n", size.width, size.height,
                        bare->cpuPerFrame * 1000);
            PrintCost("engine", *alone, *bare);
            PrintCost("engine to server", *handed, *bare);
            engine[i].ratios.push_back(alone->cpuPerFrame / bare->cpuPerFrame);
            toServer[i].ratios.push_back(handed->cpuPerFrame / bare->cpuPerFrame);
        }
    }
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        engine[i].PrintSummary();
        toServer[i].PrintSummary();
    }
    return true;
}

// One frame's way through the engine: the sample copied into the slot, then
// composed (decoded, overlaid, painted nowhere).
void BM_ComposeFrame(benchmark::State& state) {
    const Size& size = kSizes[state.range(0)];
    CGrabberCallback callback;
    callback.SetFrameSize(size.width, size.height);
    std::vector<unsigned char> sample(
        static_cast<std::size_t>((size.width * 3 + 3) & ~3) * size.height, 0x40);
    OverlaySettings overlay = BenchOverlay();
    for (auto _ : state) {
        callback.BufferCB(0, sample.data(), static_cast<long>(sample.size()));
        benchmark::DoNotOptimize(callback.ComposeFrame(overlay));
    }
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

BENCHMARK(BM_ComposeFrame)->Apply(Sizes);
BENCHMARK(BM_CopyFrame)->Apply(Sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Options options = ParseOptions(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"/size:0", "/size:1"})
        reporter.PrintRatio(std::string("BM_ComposeFrame") + size,
                            std::string("BM_CopyFrame") + size);
    benchmark::Shutdown();
    return RunLiveRounds(options) ? 0 : 1;
}
