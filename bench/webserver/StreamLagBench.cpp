// Slow and stalled viewers of /stream.mjpg on 127.0.0.1, our server in a
// child process fed a 640 x 480 camera picture at 15 fps.
//   1. Viewers side by side: two reading at a slow link's rate, and the
//      reference reading at full speed. Reported: how far the capture time
//      (X-Timestamp) of each one's newest whole part is behind the wall
//      clock at the end, and the parts each got. Of the slow two, one has
//      the system's receive buffer, which fills up with what it has not read
//      yet (a backlog in the viewer's own kernel, out of the server's
//      reach); the other a small one, as a viewer behind a slow link that
//      takes each byte as it arrives.
//   2. Viewers that read nothing: the kernel memory of TCP sockets
//      (/proc/net/sockstat, machine-wide, both ends of each connection) and
//      the bytes queued on the stream connections (/proc/net/tcp, the
//      server's send queues and the viewers' receive queues), with one such
//      viewer (the reference) and with many.
//
// StreamLagBench [--seconds S] [--rate BYTES_PER_SECOND] [--stalled N] [--stalled-seconds S]
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "Md5.h"
#include "Net.h"
#include "StreamServerChild.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    double seconds = 60;
    std::size_t rate = 40 * 1000;  // bytes per second of the slow viewer
    int stalled = 500;
    double stalledSeconds = 8;  // below the shipped write time-out of 10 s
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--rate") == 0)
            options.rate = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--stalled") == 0) options.stalled = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--stalled-seconds") == 0)
            options.stalledSeconds = std::atof(argv[i + 1]);
    }
    options.rate = std::max<std::size_t>(options.rate, 1000);
    options.stalled = std::max(1, options.stalled);
    return options;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string StreamRequest() {
    std::string digest;
    Md5HexDigest("bench", digest);
    return "GET /stream.mjpg?user=bench&digest=" + digest +
           "&width=" + std::to_string(kCameraWidth) + "&height=" + std::to_string(kCameraHeight) +
           " HTTP/1.0\r\n\r\n";
}

// A small receive buffer is set before connecting, so the window stays small.
int OpenViewer(std::uint16_t port, int receiveBuffer = 0) {
    int fd = -1;
    if (receiveBuffer > 0) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
    } else {
        fd = ConnectLoopback(port);
    }
    if (fd < 0) return -1;
    const std::string request = StreamRequest();
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

// The header's number in a part head, or -1.
double HeaderNumber(const std::string& head, const char* name) {
    const std::size_t at = head.find(name);
    if (at == std::string::npos) return -1;
    return std::atof(head.c_str() + at + std::strlen(name));
}

struct ViewerResult {
    long parts = 0;
    double newestCapture = 0;  // X-Timestamp of the newest whole part
    double behindAtEnd = -1;   // seconds
    bool broken = false;       // a part without its head's fields
};

// Reads the stream until `until`, at most bytesPerSecond (0: as fast as it
// comes), parsing each part's head for its length and capture time.
ViewerResult ReadStream(int fd, std::size_t bytesPerSecond, Clock::time_point until) {
    ViewerResult result;
    std::string buffer;
    std::size_t bodyLeft = 0;  // of the current part, with its closing line feed
    double bodyCapture = 0;
    bool inResponseHead = true;
    const std::size_t step =
        bytesPerSecond > 0 ? std::max<std::size_t>(bytesPerSecond / 50, 1) : 256 * 1024;
    std::vector<char> block(step);
    const auto start = Clock::now();
    std::size_t taken = 0;
    while (Clock::now() < until) {
        if (bytesPerSecond > 0) {
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(taken * 1'000'000 / bytesPerSecond));
        }
        const ssize_t got = recv(fd, block.data(), block.size(), MSG_DONTWAIT);
        if (got == 0) break;
        if (got < 0) {
            if (errno != EAGAIN) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        taken += static_cast<std::size_t>(got);
        buffer.append(block.data(), static_cast<std::size_t>(got));
        for (;;) {
            if (bodyLeft > 0) {
                const std::size_t used = std::min(bodyLeft, buffer.size());
                buffer.erase(0, used);
                bodyLeft -= used;
                if (bodyLeft > 0) break;
                ++result.parts;
                result.newestCapture = bodyCapture;
                continue;
            }
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) break;
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            if (inResponseHead) {
                inResponseHead = false;
                continue;
            }
            const double length = HeaderNumber(head, "Content-Length: ");
            bodyCapture = HeaderNumber(head, "X-Timestamp: ");
            if (length < 0 || bodyCapture < 0) {
                result.broken = true;
                return result;
            }
            bodyLeft = static_cast<std::size_t>(length) + 2;
        }
    }
    if (result.parts > 0) result.behindAtEnd = WallSeconds() - result.newestCapture;
    return result;
}

// The TCP memory of the whole machine, in pages.
long TcpMemoryPages() {
    std::ifstream sockstat("/proc/net/sockstat");
    for (std::string line; std::getline(sockstat, line);) {
        if (line.rfind("TCP:", 0) != 0) continue;
        const std::size_t at = line.find(" mem ");
        if (at != std::string::npos) return std::atol(line.c_str() + at + 5);
    }
    return -1;
}

struct Queued {
    unsigned long long serverSend = 0;     // unsent and unacknowledged, all stream sockets
    unsigned long long viewerReceive = 0;  // received and not read by the viewers
};

// The queues of every connection to or from port, from /proc/net/tcp.
Queued QueuedBytes(std::uint16_t port) {
    Queued queued;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto portOf = [](const std::string& address) {
            return static_cast<std::uint16_t>(
                std::strtoul(address.substr(address.find(':') + 1).c_str(), nullptr, 16));
        };
        const std::size_t colon = queues.find(':');
        if (colon == std::string::npos) continue;
        const unsigned long long send = std::strtoull(queues.substr(0, colon).c_str(), nullptr, 16);
        const unsigned long long receive =
            std::strtoull(queues.substr(colon + 1).c_str(), nullptr, 16);
        if (portOf(local) == port) queued.serverSend += send;
        if (portOf(remote) == port) queued.viewerReceive += receive;
    }
    return queued;
}

struct StallResult {
    long pagesBefore = 0;
    long pagesAfter = 0;
    Queued queued;
    int connected = 0;
};

// `count` viewers that ask for the stream and read nothing, for `seconds`.
StallResult Stall(std::uint16_t port, int count, double seconds) {
    StallResult result;
    result.pagesBefore = TcpMemoryPages();
    std::vector<int> viewers;
    for (int i = 0; i < count; ++i) {
        const int fd = OpenViewer(port);
        if (fd >= 0) viewers.push_back(fd);
    }
    result.connected = static_cast<int>(viewers.size());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    result.pagesAfter = TcpMemoryPages();
    result.queued = QueuedBytes(port);
    for (int fd : viewers) close(fd);
    // The server sees the closes and lets go of its sockets.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return result;
}

void ReportStall(const char* name, const StallResult& run) {
    const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    const double megabytes = static_cast<double>(run.pagesAfter - run.pagesBefore) * pageKiB / 1024;
    std::printf(
        "%-28s %4d connected; TCP memory %ld -> %ld pages (%+.1f MB, %.0f KB per viewer); "
        "queued: server send %.1f MB, viewers' receive %.1f MB\n",
        name, run.connected, run.pagesBefore, run.pagesAfter, megabytes,
        run.connected > 0 ? megabytes * 1024 / run.connected : 0.0,
        static_cast<double>(run.queued.serverSend) / 1e6,
        static_cast<double>(run.queued.viewerReceive) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    NetRaiseDescriptorLimit();
    const std::string folder = MakeTempFolder("lhstreamlag");
    const std::uint16_t port = FreeLoopbackPort();
    const int fps = 15;
    const pid_t server = StartOurServer(folder, port, options.stalled + 3, fps);
    if (server < 0) return 1;

    std::printf(
        "/stream.mjpg %d x %d at %d fps; viewer at %zu bytes/s for %.0f s, "
        "reference at full speed\n",
        kCameraWidth, kCameraHeight, fps, options.rate, options.seconds);
    constexpr int kSmallReceiveBuffer = 16 * 1024;
    const int slowFd = OpenViewer(port);
    const int slowSmallFd = OpenViewer(port, kSmallReceiveBuffer);
    const int fastFd = OpenViewer(port);
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options.seconds));
    ViewerResult slow, slowSmall, fast;
    std::thread fastReader([&] { fast = ReadStream(fastFd, 0, until); });
    std::thread slowSmallReader([&] { slowSmall = ReadStream(slowSmallFd, options.rate, until); });
    slow = ReadStream(slowFd, options.rate, until);
    fastReader.join();
    slowSmallReader.join();
    close(slowFd);
    close(slowSmallFd);
    close(fastFd);
    const auto report = [&](const char* name, const ViewerResult& viewer) {
        std::printf(
            "%-32s %6ld parts (%.2f x the reference's), newest part captured %.2f s "
            "before the end (reference %.2f s)\n",
            name, viewer.parts,
            fast.parts > 0 ? static_cast<double>(viewer.parts) / fast.parts : 0.0,
            viewer.behindAtEnd, fast.behindAtEnd);
    };
    report("reference (full speed)", fast);
    report("slow, system receive buffer", slow);
    report("slow, 16 KB receive buffer", slowSmall);

    std::printf("viewers reading nothing for %.0f s\n", options.stalledSeconds);
    const StallResult one = Stall(port, 1, options.stalledSeconds);
    ReportStall("reference (1 stalled)", one);
    const StallResult many = Stall(port, options.stalled, options.stalledSeconds);
    ReportStall((std::to_string(options.stalled) + " stalled").c_str(), many);

    StopChild(server);
    std::filesystem::remove_all(folder);
    const bool ok = !slow.broken && !slowSmall.broken && !fast.broken && slow.parts > 0 &&
                    slowSmall.parts > 0 && fast.parts > 0 && many.connected == options.stalled;
    if (!ok)
        std::printf("ERROR OCCURRED: a viewer got no whole part, or a viewer did not connect\n");
    return ok ? 0 : 1;
}
