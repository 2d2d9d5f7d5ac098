// Clients that trickle their request bodies must not slow anyone else: one
// viewer of /stream.mjpg (640 x 480, 15 fps) and a small page fetched again
// and again, measured side by side in one run against one server:
//   - alone (the reference);
//   - while N connections (40 by default) each send a request head that
//     declares a large body, most of that body at once as short
//     header-like lines ("a:b"), then single bytes, one per connection every
//     few tens of milliseconds.
// The server runs in a child process, so its CPU time is its own. Reported
// per phase: the viewer's frames per second, the page's answer times (median
// and slowest) and the server's CPU seconds per second; then, when ApacheBench
// is installed, the page as an independent client (ab -k) fetches it: answers
// per second, mean answer time and the server's CPU per answer.
//
// TrickleBench [--trickling N] [--seconds S] [--body-kib K] [--interval-ms M]
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Image.h"
#include "LoadClient.h"
#include "LogXML.h"
#include "Md5.h"
#include "Net.h"
#include "WebServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 15;
constexpr int kDistinctFrames = 8;
constexpr double kWarmupSeconds = 1.0;
constexpr int kPageEveryMs = 100;
// The most a trickling client's bulk may take to be sent before the
// measurement starts anyway.
constexpr double kBulkLimitSeconds = 60;
// The largest body the server accepts, declared by every trickling client.
constexpr int kDeclaredKiB = 1024;

struct Options {
    int trickling = 40;
    double seconds = 5;
    int bodyKiB = 960;  // sent at once; the declared length is the largest accepted
    int intervalMs = 25;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--trickling") == 0) options.trickling = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--body-kib") == 0) options.bodyKiB = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--interval-ms") == 0) options.intervalMs = std::atoi(argv[i + 1]);
    }
    options.trickling = std::max(0, options.trickling);
    options.bodyKiB = std::clamp(options.bodyKiB, 1, kDeclaredKiB - 32);
    options.intervalMs = std::max(1, options.intervalMs);
    return options;
}

// Frames that differ from each other, so every one is encoded afresh.
std::shared_ptr<const Image> Picture(int number) {
    Image picture(kWidth, kHeight);
    std::uint32_t noise = static_cast<std::uint32_t>(number) * 2654435761u + 7;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const auto level =
                static_cast<std::uint8_t>(((x + y + number * 9) & 0xff) ^ (noise >> 29));
            picture.SetPixelColor(x, y, BgrColor{level, static_cast<std::uint8_t>(level / 2), 90});
        }
    }
    return std::make_shared<const Image>(std::move(picture));
}

double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::vector<std::string> fields;  // from field 3 (state) on
    std::size_t at = end + 2;
    while (at < text.size() && fields.size() < 13) {
        const std::size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        at = space == std::string::npos ? text.size() : space + 1;
    }
    if (fields.size() < 13) return 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks;
}

std::string BenchDigest() {
    std::string digest;
    Md5HexDigest("bench", digest);
    return digest;
}

// The server, in the child: the shipped settings, a page, a new frame at the
// source rate until the parent ends the process.
[[noreturn]] void RunServer(const std::string& folder, uint16_t port, int readyFd) {
    std::filesystem::create_directories(folder + "/root");
    std::ofstream(folder + "/root/page.htm", std::ios::binary) << std::string(2000, 'p');
    std::filesystem::copy_file(LH_SOURCE_DIR "/dist/WebServer.config.xml",
                               folder + "/WebServer.config.xml");
    LogXML log;
    log.SetModulePath(folder + "/lookhaven");
    log.Open();
    CWebServer web;
    web.SetSettingsFolder(folder);
    if (!web.InitServer(&log, "127.0.0.1", port, folder + "/root", "bench", BenchDigest(),
                        false)) {
        std::fprintf(stderr, "the server did not start; see %s\n", log.GetPath().c_str());
        _exit(1);
    }
    std::vector<std::shared_ptr<const Image>> pictures;
    for (int i = 0; i < kDistinctFrames; ++i) pictures.push_back(Picture(i));
    const char ready = 1;
    (void)!write(readyFd, &ready, 1);
    close(readyFd);
    auto next = Clock::now();
    for (int i = 0;; ++i) {
        web.SetPicture(pictures[static_cast<std::size_t>(i % kDistinctFrames)], kHeight, kWidth);
        next += std::chrono::microseconds(1'000'000 / kFps);
        std::this_thread::sleep_until(next);
    }
}

// Parts of the stream counted as they complete: a head, then Content-Length bytes.
class PartCounter {
public:
    void Consume(const char* data, std::size_t length) {
        while (length > 0) {
            if (m_bodyLeft > 0) {
                const std::size_t take = std::min(length, m_bodyLeft);
                m_bodyLeft -= take;
                data += take;
                length -= take;
                if (m_bodyLeft == 0) ++parts;
                continue;
            }
            const std::size_t before = m_head.size();
            m_head.append(data, std::min<std::size_t>(length, 512));
            const std::size_t end = m_head.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
            const std::size_t used = (end == std::string::npos ? m_head.size() : end + 4) - before;
            data += used;
            length -= used;
            if (end == std::string::npos) continue;
            const std::size_t at = m_head.find("Content-Length: ");
            if (at != std::string::npos) {
                m_bodyLeft = std::strtoul(m_head.c_str() + at + 16, nullptr, 10) + 2;
            }
            m_head.clear();
        }
    }
    std::atomic<std::uint64_t> parts{0};

private:
    std::string m_head;
    std::size_t m_bodyLeft = 0;
};

// ApacheBench fetching the page over kept-alive connections for a moment.
struct AbResult {
    bool ran = false;
    double perSecond = 0;
    double meanMs = 0;
    double serverCpuMsPerAnswer = 0;
};

AbResult RunApacheBench(pid_t server, uint16_t port) {
    AbResult result;
    if (std::system("command -v ab >/dev/null 2>&1") != 0) return result;
    const std::string command = "ab -k -q -c 4 -t 2 -n 1000000 http://127.0.0.1:" +
                                std::to_string(port) + "/page.htm 2>/dev/null";
    const double cpuAtStart = CpuSeconds(server);
    FILE* ab = popen(command.c_str(), "r");
    if (ab == nullptr) return result;
    long complete = 0;
    char line[512];
    while (std::fgets(line, sizeof line, ab) != nullptr) {
        std::sscanf(line, "Complete requests: %ld", &complete);
        std::sscanf(line, "Requests per second: %lf", &result.perSecond);
        // The first "Time per request" is the mean as a client sees it.
        if (result.meanMs == 0) std::sscanf(line, "Time per request: %lf", &result.meanMs);
    }
    result.ran = pclose(ab) == 0 && complete > 0;
    if (result.ran) {
        result.serverCpuMsPerAnswer = (CpuSeconds(server) - cpuAtStart) * 1000 / complete;
    }
    return result;
}

void ReportAb(const AbResult& result) {
    if (!result.ran) return;
    std::printf("%-34s ab -k -c 4: %.0f answers per second, mean %.2f ms, server CPU %.3f ms "
                "per answer\n",
                "", result.perSecond, result.meanMs, result.serverCpuMsPerAnswer);
}

struct PhaseResult {
    double fps = 0;
    double pageMedianMs = 0;
    double pageSlowestMs = 0;
    int pagesFailed = 0;
    double serverCpuPerSecond = 0;
};

// One viewer and the page fetcher for the warm-up and `seconds` measured.
PhaseResult MeasurePhase(pid_t server, uint16_t port, double seconds) {
    std::atomic<bool> measuring{false}, done{false};
    PartCounter counter;
    std::thread viewer([&] {
        const int fd = ConnectLoopback(port);
        const std::string request = "GET /stream.mjpg?user=bench&digest=" + BenchDigest() +
                                    "&width=640&height=480 HTTP/1.0\r\n\r\n";
        (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        timeval wait{0, 100'000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::vector<char> buffer(256 * 1024);
        while (!done.load()) {
            const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
            if (got == 0) break;
            if (got > 0) counter.Consume(buffer.data(), static_cast<std::size_t>(got));
        }
        close(fd);
    });
    std::vector<double> pageMs;
    int pagesFailed = 0;
    std::thread pages([&] {
        const std::string request = "GET /page.htm HTTP/1.0\r\n\r\n";
        while (!done.load()) {
            const auto start = Clock::now();
            const int fd = ConnectLoopback(port);
            std::string answer;
            if (fd >= 0) {
                (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                char chunk[4096];
                for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
                    answer.append(chunk, static_cast<std::size_t>(got));
                }
                close(fd);
            }
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (measuring.load()) {
                if (answer.rfind("HTTP/1.0 200", 0) == 0) {
                    pageMs.push_back(ms);
                } else {
                    ++pagesFailed;
                }
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kPageEveryMs));
        }
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupSeconds));
    const std::uint64_t partsAtStart = counter.parts.load();
    const double cpuAtStart = CpuSeconds(server);
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    PhaseResult result;
    result.fps = static_cast<double>(counter.parts.load() - partsAtStart) / seconds;
    result.serverCpuPerSecond = (CpuSeconds(server) - cpuAtStart) / seconds;
    done = true;
    viewer.join();
    pages.join();
    std::sort(pageMs.begin(), pageMs.end());
    if (!pageMs.empty()) {
        result.pageMedianMs = pageMs[pageMs.size() / 2];
        result.pageSlowestMs = pageMs.back();
    }
    result.pagesFailed = pagesFailed + (pageMs.empty() ? 1 : 0);
    return result;
}

// The trickling clients, on one thread: each sends its head and bulk as fast
// as the server takes them, then one byte every interval, until stopped.
class Tricklers {
public:
    Tricklers(uint16_t port, const Options& options) : m_options(options) {
        std::string lines;
        while (lines.size() + 5 <= static_cast<std::size_t>(options.bodyKiB) * 1024) {
            lines += "a:b\r\n";
        }
        // Declared well beyond the bulk, so the trickled bytes never end it.
        m_bulk = "POST /page.htm HTTP/1.0\r\nContent-Length: " +
                 std::to_string(kDeclaredKiB * 1024) + "\r\n\r\n" + lines;
        for (int i = 0; i < options.trickling; ++i) {
            const int fd = ConnectLoopback(port);
            if (fd >= 0) NetSetNonBlocking(fd, true);
            m_clients.push_back(Client{fd, 0});
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~Tricklers() {
        m_stop = true;
        m_thread.join();
        for (const Client& client : m_clients) close(client.fd);
    }
    // Waits until every bulk is sent (or the limit passes); the seconds it
    // took. The server may still be reading it: what it costs is measured.
    double AwaitBulk() {
        const auto start = Clock::now();
        while (!m_bulkDone.load() &&
               Clock::now() - start < std::chrono::duration<double>(kBulkLimitSeconds)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    int Dropped() const { return m_dropped.load(); }

private:
    struct Client {
        int fd;
        std::size_t sent;  // of the bulk
    };

    void Run() {
        auto nextByte = Clock::now();
        while (!m_stop.load()) {
            bool bulkLeft = false;
            for (Client& client : m_clients) {
                if (client.fd < 0 || client.sent >= m_bulk.size()) continue;
                const ssize_t sent = send(client.fd, m_bulk.data() + client.sent,
                                          m_bulk.size() - client.sent, MSG_NOSIGNAL);
                if (sent > 0) client.sent += static_cast<std::size_t>(sent);
                if (client.sent < m_bulk.size()) bulkLeft = true;
            }
            if (!bulkLeft) m_bulkDone = true;
            if (Clock::now() >= nextByte) {
                nextByte += std::chrono::milliseconds(m_options.intervalMs);
                int dropped = 0;
                for (Client& client : m_clients) {
                    if (client.fd < 0 || client.sent < m_bulk.size()) continue;
                    if (send(client.fd, "x", 1, MSG_NOSIGNAL) < 0 && errno != EAGAIN) ++dropped;
                }
                m_dropped = dropped;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(bulkLeft ? 1 : 5));
        }
    }

    Options m_options;
    std::string m_bulk;
    std::vector<Client> m_clients;
    std::atomic<bool> m_stop{false}, m_bulkDone{false};
    std::atomic<int> m_dropped{0};
    std::thread m_thread;
};

void Report(const char* name, const PhaseResult& result) {
    std::printf(
        "%-34s viewer %.1f fps; page median %.1f ms, slowest %.1f ms, %d failed; "
        "server CPU %.2f s per second\n",
        name, result.fps, result.pageMedianMs, result.pageSlowestMs, result.pagesFailed,
        result.serverCpuPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    NetRaiseDescriptorLimit();
    const std::string folder = MakeTempFolder("lhtricklebench");
    const uint16_t port = FreeLoopbackPort();
    int ready[2];
    if (pipe(ready) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        RunServer(folder, port, ready[1]);
    }
    close(ready[1]);
    char signal = 0;
    const bool started = read(ready[0], &signal, 1) == 1;
    close(ready[0]);
    if (!started) return 1;

    std::printf(
        "one viewer of /stream.mjpg (%d x %d, %d fps) and a page every %d ms, %.1f s "
        "measured; %d trickling bodies of %d KiB of \"a:b\" lines, then a byte every %d ms\n",
        kWidth, kHeight, kFps, kPageEveryMs, options.seconds, options.trickling,
        options.bodyKiB, options.intervalMs);
    const PhaseResult alone = MeasurePhase(server, port, options.seconds);
    Report("alone (reference)", alone);
    ReportAb(RunApacheBench(server, port));
    PhaseResult crowded;
    int dropped = 0;
    {
        Tricklers tricklers(port, options);
        const double bulkSeconds = tricklers.AwaitBulk();
        std::printf("%-34s every bulk sent after %.1f s\n", "", bulkSeconds);
        crowded = MeasurePhase(server, port, options.seconds);
        const std::string name = "with " + std::to_string(options.trickling) + " trickling bodies";
        Report(name.c_str(), crowded);
        ReportAb(RunApacheBench(server, port));
        dropped = tricklers.Dropped();
    }
    std::printf("%-34s viewer %.2f x, page median %.2f x the reference; %d trickling "
                "connections closed by the server\n",
                "", alone.fps > 0 ? crowded.fps / alone.fps : 0,
                alone.pageMedianMs > 0 ? crowded.pageMedianMs / alone.pageMedianMs : 0, dropped);

    kill(server, SIGKILL);
    int status = 0;
    waitpid(server, &status, 0);
    std::filesystem::remove_all(folder);
    return alone.fps > 0 && crowded.pagesFailed == 0 ? 0 : 1;
}
