// One encode however many watch: our RTSP server in a child process, fed
// 640 x 480 frames at 15 fps, read first by one TCP client (the reference),
// then by a hundred at once. Each client counts the access units it gets (RTP
// packets with the marker bit, nothing decoded); the server's CPU comes from
// /proc/<pid>/stat over the same span; the child reports how often the
// encoder's pipeline started.
//
// With --ffmpeg K, K ffmpeg processes (copying the stream, not decoding) then
// read it too, an independent client beside ours: the server's CPU with them
// and the frames per second each one reports.
//
//   live_clients_bench [--clients N] [--seconds S] [--ffmpeg K]
#include <gst/gst.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "H264Encoder.h"
#include "Image.h"
#include "Md5.h"
#include "RtspBenchClient.h"
#include "RtspServer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrameRate = 15;

std::atomic<bool> g_stop{false};

// Bars that scroll, as a camera's picture changes: bottom-up BGR.
std::shared_ptr<const Image> MovingFrame(int number) {
    auto image = std::make_shared<Image>(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image->GetBits() + static_cast<std::size_t>(y) * image->GetStride();
        for (int x = 0; x < kWidth; ++x) {
            const int bar = ((x + number * 4) / 40) % 8;
            row[3 * x + 0] = static_cast<std::uint8_t>((bar & 1) ? 220 : 30);
            row[3 * x + 1] = static_cast<std::uint8_t>((bar & 2) ? 200 : 40);
            row[3 * x + 2] = static_cast<std::uint8_t>((bar & 4) ? 210 : 20 + y / 4);
        }
    }
    return image;
}

// The child: the encoder and the RTSP server, as the program runs them, fed at
// the frame rate until SIGTERM; writes its port, then its pipeline starts.
[[noreturn]] void ServeInChild(int reportFd) {
    signal(SIGTERM, [](int) { g_stop = true; });
    gst_init(nullptr, nullptr);
    std::vector<std::shared_ptr<const Image>> frames;
    for (int i = 0; i < kFrameRate; ++i) frames.push_back(MovingFrame(i));
    CH264Encoder encoder({400, 2, kFrameRate});
    CRtspServer server(encoder);
    RtspServerSettings settings;
    settings.address = "127.0.0.1";
    settings.port = 0;
    settings.login.userName = "viewer";
    Md5HexDigest("secret", settings.login.passwordDigest);
    std::string error;
    if (!server.Start(settings, &error)) {
        std::fprintf(stderr, "the server does not start: %s\n", error.c_str());
        _exit(1);
    }
    const std::string port = std::to_string(server.Port()) + "\n";
    if (write(reportFd, port.data(), port.size()) < 0) _exit(1);
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; !g_stop; ++n) {
        encoder.PushFrame(frames[n % frames.size()]);
        next += std::chrono::microseconds(1000000 / kFrameRate);
        std::this_thread::sleep_until(next);
    }
    const std::string starts = std::to_string(encoder.PipelineStarts()) + "\n";
    server.Stop();
    if (write(reportFd, starts.data(), starts.size()) < 0) _exit(1);
    _exit(0);
}

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// The child's CPU seconds so far (user and system), from /proc/<pid>/stat.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Every client read from one thread; per client the access units so far.
class ClientReader {
public:
    explicit ClientReader(std::vector<std::unique_ptr<RtspBenchClient>>& clients)
        : m_clients(clients), m_units(clients.size()) {
        for (auto& units : m_units) units = 0;
        m_thread = std::thread([this] { Run(); });
    }
    ~ClientReader() {
        m_stop = true;
        m_thread.join();
    }
    std::vector<long> Units() const {
        std::vector<long> units;
        for (std::size_t i = 0; i < m_clients.size(); ++i) units.push_back(m_units[i].load());
        return units;
    }
    int Closed() const { return m_closed.load(); }

private:
    void Run() {
        std::vector<pollfd> ready;
        for (auto& client : m_clients) ready.push_back({client->Socket(), POLLIN, 0});
        while (!m_stop) {
            if (poll(ready.data(), ready.size(), 100) <= 0) continue;
            for (std::size_t i = 0; i < ready.size(); ++i) {
                if (!(ready[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const bool open = m_clients[i]->ReadAvailable([&](const std::uint8_t* p, std::size_t n) {
                    if (RtspBenchClient::EndsAccessUnit(p, n)) ++m_units[i];
                });
                if (!open) {
                    ready[i].fd = -1;
                    ++m_closed;
                }
            }
        }
    }
    std::vector<std::unique_ptr<RtspBenchClient>>& m_clients;
    std::vector<std::atomic<long>> m_units;
    std::atomic<int> m_closed{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Span {
    double cpuPerSecond = 0;
    double worstShare = 0;  // the fewest units a client got, against the frames fed
    double meanShare = 0;
};

// Opens `count` clients (beside those already open), waits for them to settle,
// then measures a span of `seconds`.
Span Measure(pid_t server, int port, std::vector<std::unique_ptr<RtspBenchClient>>& clients,
             int count, double seconds) {
    const std::string login = BenchBase64("viewer:secret");
    while (static_cast<int>(clients.size()) < count) {
        auto client = std::make_unique<RtspBenchClient>();
        std::string error;
        if (!client->Play(port, login, &error)) {
            std::fprintf(stderr, "client %zu: %s\n", clients.size() + 1, error.c_str());
            kill(server, SIGTERM);  // it would otherwise serve on, an orphan
            waitpid(server, nullptr, 0);
            std::exit(1);
        }
        clients.push_back(std::move(client));
    }
    ClientReader reader(clients);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every client past its first key frame
    const std::vector<long> before = reader.Units();
    const double cpuBefore = CpuSeconds(server);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::vector<long> after = reader.Units();
    const double cpu = CpuSeconds(server) - cpuBefore;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fed = elapsed * kFrameRate;
    Span span;
    span.cpuPerSecond = cpu / elapsed;
    span.worstShare = 1e9;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const double share = double(after[i] - before[i]) / fed;
        span.worstShare = std::min(span.worstShare, share);
        span.meanShare += share / double(clients.size());
    }
    if (reader.Closed() > 0) std::fprintf(stderr, "%d clients were disconnected\n", reader.Closed());
    return span;
}

// K ffmpeg readers for `seconds` after a settling time: the server's CPU per
// second over that span, and the mean frames per second the readers got.
struct FfmpegSpan {
    double cpuPerSecond = 0;
    double framesPerSecond = 0;
    int failed = 0;
};

FfmpegSpan MeasureFfmpeg(pid_t server, int port, int count, double seconds) {
    const std::string url = "rtsp://viewer:secret@127.0.0.1:" + std::to_string(port) + "/live";
    const std::string folder = "/tmp/live_clients_bench_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    std::vector<pid_t> readers;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const pid_t reader = fork();
        if (reader == 0) {
            const std::string log = folder + "/" + std::to_string(i) + ".txt";
            freopen(log.c_str(), "w", stderr);
            freopen("/dev/null", "r", stdin);
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-rtsp_transport", "tcp", "-i",
                   url.c_str(), "-c", "copy", "-f", "null", "-", static_cast<char*>(nullptr));
            _exit(127);
        }
        readers.push_back(reader);
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));  // ffmpeg starts slowly
    const double cpuBefore = CpuSeconds(server);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    FfmpegSpan span;
    span.cpuPerSecond = (CpuSeconds(server) - cpuBefore) /
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (pid_t reader : readers) kill(reader, SIGINT);  // ffmpeg then writes its last figures
    for (pid_t reader : readers) waitpid(reader, nullptr, 0);
    const double lived = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double frames = 0;
    for (int i = 0; i < count; ++i) {
        const std::string log = folder + "/" + std::to_string(i) + ".txt";
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(log.c_str());
        const std::size_t at = text.rfind("frame=");
        if (at == std::string::npos) {
            ++span.failed;
            continue;
        }
        frames += std::atof(text.c_str() + at + 6);
    }
    rmdir(folder.c_str());
    span.framesPerSecond = count > span.failed ? frames / (count - span.failed) / lived : 0;
    return span;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 100;
    double seconds = 10;
    int ffmpegCount = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) count = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--ffmpeg") == 0) ffmpegCount = std::atoi(argv[i + 1]);
    }
    int report[2];
    if (pipe(report) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(report[0]);
        ServeInChild(report[1]);
    }
    close(report[1]);
    const int port = std::atoi(ReadLine(report[0]).c_str());
    if (port <= 0) {
        std::fprintf(stderr, "the server child did not start\n");
        return 1;
    }

    std::vector<std::unique_ptr<RtspBenchClient>> clients;
    const Span one = Measure(server, port, clients, 1, seconds);
    const Span many = Measure(server, port, clients, count, seconds);
    // The reference client stays, so the encode runs on while ffmpeg joins.
    clients.resize(1);
    const FfmpegSpan independent =
        ffmpegCount > 0 ? MeasureFfmpeg(server, port, ffmpegCount, seconds) : FfmpegSpan{};
    clients.clear();
    kill(server, SIGTERM);
    const int starts = std::atoi(ReadLine(report[0]).c_str());
    int status = 0;
    waitpid(server, &status, 0);

    std::printf("RTSP over TCP, %dx%d at %d fps, %.0f s each:\n", kWidth, kHeight, kFrameRate, seconds);
    std::printf("  1 client:    %5.1f %% of the frames, server CPU %.3f s per second\n",
                100 * one.worstShare, one.cpuPerSecond);
    std::printf("  %d clients: worst %5.1f %%, mean %5.1f %% of the frames, server CPU %.3f s per second\n",
                count, 100 * many.worstShare, 100 * many.meanShare, many.cpuPerSecond);
    std::printf("  encoder pipeline starts: %d\n", starts);
    std::printf("ratio server CPU %d clients / 1 client = %.2f\n", count,
                one.cpuPerSecond > 0 ? many.cpuPerSecond / one.cpuPerSecond : 0.0);
    if (ffmpegCount > 0) {
        std::printf("  the 1 client and %d ffmpeg readers (-c copy): %.1f frames per second each"
                    " (of %d, counted from their start, connecting included), %d without figures,"
                    " server CPU %.3f s per second\n",
                    ffmpegCount, independent.framesPerSecond, kFrameRate, independent.failed,
                    independent.cpuPerSecond);
        std::printf("ratio server CPU 1 client and %d ffmpeg readers / 1 client = %.2f\n", ffmpegCount,
                    one.cpuPerSecond > 0 ? independent.cpuPerSecond / one.cpuPerSecond : 0.0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
