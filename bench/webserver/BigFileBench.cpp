// Clients that ask for a big file and never read it, against a page fetched
// over and over. Side by side in one run, on our server with the shipped
// settings: the page's answer times with no such clients (the reference),
// then with N of them, each asking for a 20 MB file on a socket with a small
// window, reading nothing and reconnecting every 10.5 s. Reported: the
// median and slowest page answer of each phase, their ratio, and how many
// pages were answered. A server whose workers wait on those clients answers
// the page only when a worker's write time-out frees it.
//
// BigFileBench [--clients N] [--seconds S]
#include <poll.h>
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
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "LogXML.h"
#include "Md5.h"
#include "WebServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigFileBytes = 20 * 1024 * 1024;
constexpr int kSmallWindow = 16 * 1024;
constexpr auto kReconnectEvery = std::chrono::milliseconds(10500);
constexpr int kPageWaitMs = 30000;

struct Options {
    int clients = 10;
    double seconds = 10;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) options.clients = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
    }
    return options;
}

// One page over a fresh connection: its answer time in ms, or -1 when none came.
double FetchPage(std::uint16_t port) {
    const Clock::time_point start = Clock::now();
    const int fd = ConnectLoopback(port);
    if (fd < 0) return -1;
    const std::string request = "GET /page.htm HTTP/1.0\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool whole = false;
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPageWaitMs) != 1) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            whole = got.rfind("HTTP/1.0 200", 0) == 0;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!whole) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct PagePhase {
    std::vector<double> times;  // ms, answered pages only
    int missed = 0;
};

PagePhase FetchPagesFor(std::uint16_t port, double seconds) {
    PagePhase phase;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        const double ms = FetchPage(port);
        if (ms < 0) {
            ++phase.missed;
        } else {
            phase.times.push_back(ms);
        }
    }
    std::sort(phase.times.begin(), phase.times.end());
    return phase;
}

double Median(const std::vector<double>& sorted) {
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

// Asks for the big file and reads nothing, reconnecting now and then.
void NeverRead(std::uint16_t port, const std::atomic<bool>& running) {
    while (running) {
        const int client = ConnectLoopback(port);
        if (client < 0) return;
        setsockopt(client, SOL_SOCKET, SO_RCVBUF, &kSmallWindow, sizeof kSmallWindow);
        const std::string request = "GET /big.bin HTTP/1.0\r\n\r\n";
        send(client, request.data(), request.size(), MSG_NOSIGNAL);
        const Clock::time_point until = Clock::now() + kReconnectEvery;
        while (running && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        close(client);
    }
}

void Report(const char* name, const PagePhase& phase) {
    std::printf("%-34s pages %5zu  missed %3d  median %8.2f ms  slowest %8.2f ms\n", name,
                phase.times.size(), phase.missed, Median(phase.times),
                phase.times.empty() ? 0 : phase.times.back());
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::string folder = MakeTempFolder("lh-bigfile-bench");
    std::filesystem::create_directories(folder + "/root");
    {
        std::ofstream big(folder + "/root/big.bin", std::ios::binary);
        const std::string block(1024 * 1024, 'b');
        for (std::size_t done = 0; done < kBigFileBytes; done += block.size()) big << block;
    }
    std::ofstream(folder + "/root/page.htm") << "<html><body>a page</body></html>\n";
    std::ifstream shipped(LH_SOURCE_DIR "/dist/WebServer.config.xml", std::ios::binary);
    std::ofstream(folder + "/WebServer.config.xml", std::ios::binary)
        << std::string((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());

    LogXML log;
    log.SetModulePath(folder + "/lookhaven");
    log.Open();
    std::string digest;
    Md5HexDigest("bench", digest);
    const std::uint16_t port = FreeLoopbackPort();
    CWebServer web;
    web.SetSettingsFolder(folder);
    if (!web.InitServer(&log, "127.0.0.1", port, folder + "/root", "bench", digest, false)) {
        std::fprintf(stderr, "our server did not start; see %s\n", log.GetPath().c_str());
        return 1;
    }

    std::printf("BigFileBench: %d clients never reading a 20 MB file, %.1f s per phase\n",
                options.clients, options.seconds);
    const PagePhase reference = FetchPagesFor(port, options.seconds);
    Report("page alone (reference)", reference);

    std::atomic<bool> running{true};
    std::vector<std::thread> stalled;
    for (int i = 0; i < options.clients; ++i) {
        stalled.emplace_back([port, &running] { NeverRead(port, running); });
    }
    // Every client has asked before the page is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const PagePhase loaded = FetchPagesFor(port, options.seconds);
    Report("page beside clients not reading", loaded);
    running = false;
    for (std::thread& thread : stalled) thread.join();
    const double ratio = Median(reference.times) > 0 && !loaded.times.empty()
                             ? Median(loaded.times) / Median(reference.times)
                             : 0;
    std::printf("median ratio (beside / alone): %.2f\n", ratio);
    web.StopServer();
    std::filesystem::remove_all(folder);
    return 0;
}
