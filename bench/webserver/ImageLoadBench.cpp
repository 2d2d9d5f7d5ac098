// Image requests per second from several keep-alive clients: our JPEG and PNG
// endpoints (a 640 x 480 picture replaced 15 times a second, as a camera
// does) and our server sending the encoded JPEG as a file, against nginx
// serving the very same JPEG bytes as a static file, in the same run on
// 127.0.0.1. The ratios against nginx are the figures to compare between runs.
// Then many idle keep-alive connections: what each costs the server in
// resident memory, and how long a new client's request takes beside them
// against the same request without them. With --soak S the image load runs
// S seconds more, and the resident size at its end is compared with the one
// after its first minute.
//
// One round measures nginx and then our three runs; with --rounds N the
// rounds repeat, so that a slow moment of the shared machine spoils one
// round rather than one side, and each ratio is given as its median over the
// rounds with the lowest and highest beside it.
//
// Each round then runs the same four cases under wrk and under ab -k (eight
// keep-alive connections, whole seconds, at least one), and reports their
// requests per second and the server's CPU time per request: our process (the
// frame feeder in it costs next to nothing), nginx's workers summed. Our own
// client is the lightest of the three, so on a machine whose cores the client
// shares it flatters the heavier server least: its ratios run higher than
// wrk's and ab's, and CPU per request is the figure to trust between them.
//
// With --tls every run goes over HTTPS: our server with the certificate it
// makes at its first start, nginx with the same certificate and key, and the
// clients verifying it (wrk and ab do not verify); the idle-connection
// measure is left out then.
//
// ImageLoadBench [--clients N] [--seconds S] [--threads N] [--idle N] [--soak S] [--rounds N]
//                [--tls] [--no-independent]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IndependentClient.h"
#include "LoadClient.h"
#include "LoadConnection.h"
#include "LogXML.h"
#include "Md5.h"
#include "Net.h"
#include "NginxReference.h"
#include "Snapshot.h"
#include "WebServer.h"

namespace {

struct Options {
    int clients = 8;
    double seconds = 3;
    int threads = 8;  // our worker pool and nginx's worker processes (at most 4)
    int idle = 2000;
    double soakSeconds = 0;
    int rounds = 1;
    bool tls = false;
    bool independent = true;  // wrk and ab -k as well
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        // The one option without a value.
        if (std::strcmp(argv[i], "--tls") == 0) {
            options.tls = true;
            continue;
        }
        if (std::strcmp(argv[i], "--no-independent") == 0) {
            options.independent = false;
            continue;
        }
        if (i + 1 >= argc) break;
        const char* value = argv[++i];
        if (std::strcmp(argv[i - 1], "--clients") == 0) options.clients = std::atoi(value);
        if (std::strcmp(argv[i - 1], "--seconds") == 0) options.seconds = std::atof(value);
        if (std::strcmp(argv[i - 1], "--threads") == 0) options.threads = std::atoi(value);
        if (std::strcmp(argv[i - 1], "--idle") == 0) options.idle = std::atoi(value);
        if (std::strcmp(argv[i - 1], "--soak") == 0) options.soakSeconds = std::atof(value);
        if (std::strcmp(argv[i - 1], "--rounds") == 0) options.rounds = std::max(1, std::atoi(value));
    }
    return options;
}

// A picture with gradients and fine detail, so the encoders have real work;
// each shift gives another frame.
Image BenchPicture(int shift = 0) {
    Image picture(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            picture.SetPixelColor(x, y,
                                  BgrColor{static_cast<std::uint8_t>(x * 255 / 639),
                                           static_cast<std::uint8_t>(y * 255 / 479),
                                           static_cast<std::uint8_t>(((x + shift) ^ y) * 7)});
        }
    }
    return picture;
}

// Hands the server a new frame 15 times a second while it lives, through the
// same call the program makes for every composed frame.
class FrameFeeder {
public:
    explicit FrameFeeder(CWebServer& web) {
        m_thread = std::thread([this, &web] {
            const std::shared_ptr<const Image> frames[2] = {
                std::make_shared<const Image>(BenchPicture(0)),
                std::make_shared<const Image>(BenchPicture(1))};
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; !m_stop; ++i) {
                web.SetPicture(frames[i % 2], 480, 640);
                next += std::chrono::microseconds(1'000'000 / 15);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~FrameFeeder() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string name; status >> name;) {
        long value = 0;
        if (name == "VmRSS:" && status >> value) return value;
    }
    return -1;
}

// Sends one keep-alive request and reads its whole answer; false when the
// answer did not come whole.
bool AskOnce(int fd, const std::string& target) {
    const std::string request =
        "GET " + target + " HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return false;
    }
    std::string answer;
    char buffer[4096];
    for (;;) {
        const std::size_t head = answer.find("\r\n\r\n");
        if (head != std::string::npos) {
            const std::size_t length = answer.find("Content-Length: ");
            const std::size_t body =
                length == std::string::npos ? 0 : std::strtoul(&answer[length + 16], nullptr, 10);
            if (answer.size() >= head + 4 + body) return true;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

// A new client's request, connection included: the best of several tries, in ms.
double NewClientMs(uint16_t port, const std::string& target) {
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        int fd = ConnectLoopback(port);
        const bool answered = fd >= 0 && AskOnce(fd, target);
        if (fd >= 0) close(fd);
        if (!answered) return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
    }
    return best;
}

// False when a connection or the new client's request was refused.
bool ReportIdleConnections(uint16_t port, int count) {
    // Both ends of every connection live in this process.
    NetRaiseDescriptorLimit();

    const std::string target = "/idle.txt";
    const double alone = NewClientMs(port, target);
    const long before = ResidentKiB();
    std::vector<int> idle;
    for (int i = 0; i < count; ++i) {
        int fd = ConnectLoopback(port);
        if (fd < 0 || !AskOnce(fd, target)) {
            std::printf("idle connection %d refused\n", i);
            if (fd >= 0) close(fd);
            break;
        }
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long after = ResidentKiB();
    const double beside = NewClientMs(port, target);
    std::printf(
        "%zu idle keep-alive connections: %.2f KiB resident each; a new client's request "
        "%.3f ms beside them, %.3f ms alone (%.2f x)\n",
        idle.size(), idle.empty() ? 0.0 : static_cast<double>(after - before) / idle.size(),
        beside, alone, alone > 0 ? beside / alone : 0.0);
    for (int fd : idle) close(fd);
    return static_cast<int>(idle.size()) == count && beside >= 0 && alone >= 0;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The shipped settings with the pool size of the run.
void WriteSettings(const std::string& folder, int threads, bool tls) {
    std::ifstream shipped(LH_SOURCE_DIR "/dist/WebServer.config.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    const std::pair<std::string, std::string> edits[] = {
        {"<ThreadPoolSize>10</ThreadPoolSize>",
         "<ThreadPoolSize>" + std::to_string(threads) + "</ThreadPoolSize>"},
        {"<TLS>\n    <Enable>0</Enable>", tls ? "<TLS>\n    <Enable>1</Enable>" : ""},
    };
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos && !to.empty()) text.replace(at, from.size(), to);
    }
    std::ofstream(folder + "/WebServer.config.xml", std::ios::binary) << text;
}

// Prints one run; false when it broke (no answer or a failed request), which
// fails the whole benchmark.
bool Report(const char* name, const LoadResult& result, const LoadResult* reference) {
    std::printf("%-34s %10.0f req/s %8.1f MB/s %6llu failed %6llu closed", name, result.PerSecond(),
                result.bodyBytes / result.seconds / 1e6,
                static_cast<unsigned long long>(result.failures),
                static_cast<unsigned long long>(result.reconnects));
    if (reference != nullptr && reference->PerSecond() > 0) {
        std::printf("   %.3f x nginx", result.PerSecond() / reference->PerSecond());
    }
    std::printf("\n");
    return result.responses > 0 && result.failures == 0;
}

// A figure over all rounds: its median with the lowest and highest.
struct Spread {
    std::vector<double> values;

    void Add(double value) { values.push_back(value); }
    // "0.812 (0.790 to 0.840)" with the given format for each number.
    std::string Text(const char* format) {
        if (values.empty()) return "-";
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        const double median = values.size() % 2 == 1
                                  ? values[middle]
                                  : (values[middle - 1] + values[middle]) / 2;
        char text[128];
        const std::string pattern = std::string(format) + " (" + format + " to " + format + ")";
        std::snprintf(text, sizeof text, pattern.c_str(), median, values.front(), values.back());
        return text;
    }
};

// One of our runs against nginx, over all rounds.
struct RatioSeries {
    const char* name;
    Spread ratios;

    void Add(const LoadResult& ours, const LoadResult& reference) {
        if (reference.PerSecond() > 0) ratios.Add(ours.PerSecond() / reference.PerSecond());
    }
    void PrintSummary() {
        if (ratios.values.empty()) return;
        std::printf("%-34s median %s x nginx over %zu rounds\n", name,
                    ratios.Text("%.3f").c_str(), ratios.values.size());
    }
};

// One case (JPEG, PNG, static file) under one independent client, over all rounds.
struct IndependentSeries {
    IndependentClient client;
    const char* name;
    Spread rateRatio, ourCpuUs, nginxCpuUs, cpuRatio;

    void Add(const IndependentRun& ours, const IndependentRun& reference) {
        if (!ours.ran || !reference.ran) return;
        rateRatio.Add(ours.perSecond / reference.perSecond);
        ourCpuUs.Add(ours.CpuPerRequestUs());
        nginxCpuUs.Add(reference.CpuPerRequestUs());
        if (reference.CpuPerRequestUs() > 0) {
            cpuRatio.Add(ours.CpuPerRequestUs() / reference.CpuPerRequestUs());
        }
    }
    void PrintSummary() {
        if (rateRatio.values.empty()) return;
        std::printf("%-6s %-24s req/s %s x nginx; CPU/request %s us vs nginx %s us = %s x\n",
                    ClientName(client), name, rateRatio.Text("%.3f").c_str(),
                    ourCpuUs.Text("%.1f").c_str(), nginxCpuUs.Text("%.1f").c_str(),
                    cpuRatio.Text("%.2f").c_str());
    }
};

void ReportIndependent(const char* server, const char* name, IndependentClient client,
                       const IndependentRun& run) {
    if (!run.ran) {
        std::printf("%-6s %-34s did not run: %s\n", ClientName(client), name, run.error.c_str());
        return;
    }
    std::printf("%-6s %-34s %10.0f req/s %8.1f us server CPU/request (%s), client %.1f us\n",
                ClientName(client), name, run.perSecond, run.CpuPerRequestUs(), server,
                run.ClientCpuPerRequestUs());
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::string folder = MakeTempFolder("lhbench");
    std::filesystem::create_directories(folder + "/root");
    WriteSettings(folder, options.threads, options.tls);

    LogXML log;  // every answer writes its access-log line, as in the program
    log.SetModulePath(folder + "/lookhaven");
    log.Open();

    std::string digest;
    Md5HexDigest("bench", digest);
    const uint16_t ourPort = FreeLoopbackPort();
    CWebServer web;
    web.SetSettingsFolder(folder);
    if (!web.InitServer(&log, "127.0.0.1", ourPort, folder + "/root", "bench", digest, false)) {
        std::fprintf(stderr, "our server did not start; see %s\n", log.GetPath().c_str());
        web.StopServer();
        return 1;
    }
    LoadTls clientTls;
    if (options.tls && !clientTls.TrustOnly(folder + "/lookhaven.crt")) {
        std::fprintf(stderr, "the certificate our server made is unusable\n");
        web.StopServer();
        return 1;
    }
    const LoadTls* tls = options.tls ? &clientTls : nullptr;
    web.SetPicture(std::make_shared<const Image>(BenchPicture()), 480, 640);
    const std::vector<std::uint8_t> jpeg =
        EncodeSnapshot(*web.GetServer(), SnapshotFormat::Jpeg, 640, 480);
    WriteFile(folder + "/root/image.jpg", jpeg);
    WriteFile(folder + "/root/idle.txt", {'o', 'k'});

    const std::string nginxFolder = MakeTempFolder("lhbench-nginx");
    const uint16_t nginxPort = FreeLoopbackPort();
    NginxReference nginx(nginxFolder, nginxPort, std::min(options.threads, 4));
    std::filesystem::create_directories(nginx.WwwFolder());
    WriteFile(nginx.WwwFolder() + "/image.jpg", jpeg);
    if (options.tls) nginx.UseTls(folder + "/lookhaven.crt", folder + "/lookhaven.key");

    std::printf(
        "640 x 480 picture, JPEG %zu bytes; %d keep-alive clients, %.1f s each, "
        "%d workers\n",
        jpeg.size(), options.clients, options.seconds, options.threads);
    const bool haveNginx = nginx.Start();
    bool sound = haveNginx;
    if (!haveNginx) std::printf("no nginx reference: %s\n", nginx.Error().c_str());
    const std::string jpegTarget =
        "/image%20?user=bench%20digest=" + digest + "%20width=640%20height=480";
    const std::string pngTarget =
        "/image.png?user=bench&digest=" + digest + "&width=640&height=480";
    RatioSeries jpegSeries{"lookhaven, JPEG endpoint, 15 fps", {}};
    RatioSeries pngSeries{"lookhaven, PNG endpoint, 15 fps", {}};
    RatioSeries fileSeries{"lookhaven, static JPEG file", {}};
    const std::string fileTarget = "/image.jpg";
    struct CaseSeries : IndependentSeries {
        const std::string* target;
    };
    std::vector<CaseSeries> independentSeries;
    for (IndependentClient client : {IndependentClient::Wrk, IndependentClient::Ab}) {
        independentSeries.push_back({{client, "JPEG endpoint, 15 fps", {}, {}, {}, {}}, &jpegTarget});
        independentSeries.push_back({{client, "PNG endpoint, 15 fps", {}, {}, {}, {}}, &pngTarget});
        independentSeries.push_back({{client, "static JPEG file", {}, {}, {}, {}}, &fileTarget});
    }
    for (int round = 1; round <= options.rounds; ++round) {
        if (options.rounds > 1) std::printf("round %d of %d\n", round, options.rounds);
        LoadResult reference;
        if (haveNginx) {
            reference = RunLoad(nginxPort, "/image.jpg", options.clients, options.seconds, 0.5, tls);
            sound &= Report("nginx, static JPEG file", reference, nullptr);
        }
        const LoadResult* ratioTo = reference.responses > 0 ? &reference : nullptr;
        LoadResult jpegRun, pngRun;
        {
            FrameFeeder camera(web);
            jpegRun = RunLoad(ourPort, jpegTarget, options.clients, options.seconds, 0.5, tls);
            sound &= Report(jpegSeries.name, jpegRun, ratioTo);
            pngRun = RunLoad(ourPort, pngTarget, options.clients, options.seconds, 0.5, tls);
            sound &= Report(pngSeries.name, pngRun, ratioTo);
        }
        const LoadResult fileRun =
            RunLoad(ourPort, "/image.jpg", options.clients, options.seconds, 0.5, tls);
        sound &= Report(fileSeries.name, fileRun, ratioTo);
        jpegSeries.Add(jpegRun, reference);
        pngSeries.Add(pngRun, reference);
        fileSeries.Add(fileRun, reference);
        if (!options.independent) continue;
        for (IndependentClient client : {IndependentClient::Wrk, IndependentClient::Ab}) {
            const int seconds = static_cast<int>(options.seconds + 0.5);
            IndependentRun nginxRun;
            if (haveNginx) {
                nginxRun = RunIndependentClient(client, nginxPort, "/image.jpg", seconds,
                                                options.tls, [&nginx] {
                                                    return ChildProcesses(nginx.MasterPid());
                                                });
                ReportIndependent("its workers", "nginx, static JPEG file", client, nginxRun);
            }
            const auto ourProcess = [] { return std::vector<pid_t>{getpid()}; };
            for (CaseSeries& series : independentSeries) {
                if (series.client != client) continue;
                std::unique_ptr<FrameFeeder> camera;
                if (series.target != &fileTarget) camera = std::make_unique<FrameFeeder>(web);
                const IndependentRun ours = RunIndependentClient(
                    client, ourPort, *series.target, seconds, options.tls, ourProcess);
                ReportIndependent("our process", series.name, client, ours);
                // A client that is not installed is no failure of ours; one that
                // ran and got nothing from our server is.
                sound &= ours.ran || ours.missing;
                series.Add(ours, nginxRun);
            }
        }
    }
    if (options.rounds > 1) {
        for (RatioSeries* series : {&jpegSeries, &pngSeries, &fileSeries}) series->PrintSummary();
    }
    if (options.independent) {
        std::printf("medians over %d rounds (lowest to highest):\n", options.rounds);
        for (CaseSeries& series : independentSeries) series.PrintSummary();
    }
    if (options.idle > 0 && !options.tls) sound &= ReportIdleConnections(ourPort, options.idle);
    if (options.soakSeconds > 0) {
        FrameFeeder camera(web);
        RunLoad(ourPort, jpegTarget, options.clients, std::min(60.0, options.soakSeconds), 0, tls);
        const long firstMinute = ResidentKiB();
        RunLoad(ourPort, jpegTarget, options.clients, std::max(0.0, options.soakSeconds - 60), 0, tls);
        const long end = ResidentKiB();
        std::printf("soak %.0f s: resident %ld KiB after the first minute, %ld KiB at the end (%.3f x)\n",
                    options.soakSeconds, firstMinute, end,
                    firstMinute > 0 ? static_cast<double>(end) / firstMinute : 0.0);
    }

    web.StopServer();
    log.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(nginxFolder, ignored);
    return sound ? 0 : 1;
}
