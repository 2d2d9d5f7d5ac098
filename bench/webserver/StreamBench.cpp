// Live stream viewers on 127.0.0.1: many clients reading /stream.mjpg of a
// 640 x 480 picture replaced 15 times a second, as a camera does. Side by
// side in one run:
//   - a reference server that writes the very same part bytes to as many
//     sockets with plain non-blocking writes (one send per part, a part not
//     taken skipped, the rest sent when the socket has room), no HTTP, no
//     encoding;
//   - our server, which also encodes every frame (once, whatever the viewers);
//   - our server again with one more viewer that reads nothing.
// Each server runs in a child process of its own, so its CPU time is read
// from the system alone; the viewers run in this process. Reported: the
// frames every viewer received against the frames the source made, the
// server's CPU per viewer and its ratio to the reference, and what the
// stalled viewer changed (the others' frames, the server's resident size).
//
// StreamBench [--viewers N] [--seconds S] [--fps F]
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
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
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CPictureStore.h"
#include "LoadClient.h"
#include "Md5.h"
#include "Net.h"
#include "Snapshot.h"
#include "StreamPart.h"
#include "StreamServerChild.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = kCameraWidth;
constexpr int kHeight = kCameraHeight;
constexpr int kDistinctFrames = kCameraPictures;
constexpr int kClientThreads = 2;
constexpr double kWarmupSeconds = 1.5;

struct Options {
    int viewers = 1000;
    double seconds = 5;
    int fps = 15;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--viewers") == 0) options.viewers = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--fps") == 0) options.fps = std::atoi(argv[i + 1]);
    }
    options.viewers = std::max(1, options.viewers);
    options.fps = std::max(1, options.fps);
    return options;
}

// CPU seconds (user and system) the process has used so far.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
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

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string name; status >> name;) {
        long value = 0;
        if (name == "VmRSS:" && status >> value) return value;
    }
    return -1;
}

// The reference, in the child: accepts viewers without reading their
// requests, sends each the response head, then every frame's part with plain
// non-blocking sends; a viewer still taking a part skips the frame.
[[noreturn]] void RunReference(uint16_t port, const std::vector<std::string>& parts, int fps,
                               int readyFd) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0) {
        std::perror("reference listener");
        _exit(1);
    }
    const int poll = epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    epoll_ctl(poll, EPOLL_CTL_ADD, listener, &event);
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Type: " + StreamContentType() + "\r\n\r\n" + StreamBodyStart();
    struct Writing {
        const std::string* part = nullptr;
        std::size_t sent = 0;
    };
    std::vector<Writing> writing;  // by descriptor
    std::vector<int> viewers;
    const auto sendSome = [&](int fd) {
        Writing& w = writing[static_cast<std::size_t>(fd)];
        while (w.part != nullptr) {
            const ssize_t sent = send(fd, w.part->data() + w.sent, w.part->size() - w.sent,
                                      MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent <= 0) return sent < 0 && errno == EAGAIN;
            w.sent += static_cast<std::size_t>(sent);
            if (w.sent == w.part->size()) w.part = nullptr;
        }
        return true;
    };
    const auto watchWritable = [&](int fd, bool writable) {
        epoll_event change{};
        change.events = writable ? EPOLLOUT : 0u;
        change.data.fd = fd;
        epoll_ctl(poll, EPOLL_CTL_MOD, fd, &change);
    };
    SignalReady(readyFd);
    const auto interval = std::chrono::microseconds(1'000'000 / fps);
    auto nextFrame = Clock::now() + interval;
    epoll_event ready[256];
    for (int frame = 0;;) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextFrame - Clock::now());
        const int count =
            epoll_wait(poll, ready, 256, static_cast<int>(std::max<long>(0, wait.count())));
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                for (int client;
                     (client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                    (void)!send(client, head.data(), head.size(), MSG_NOSIGNAL);
                    if (writing.size() <= static_cast<std::size_t>(client)) {
                        writing.resize(static_cast<std::size_t>(client) + 1);
                    }
                    epoll_event added{};
                    added.data.fd = client;
                    epoll_ctl(poll, EPOLL_CTL_ADD, client, &added);
                    viewers.push_back(client);
                }
            } else if (sendSome(fd) && writing[static_cast<std::size_t>(fd)].part == nullptr) {
                watchWritable(fd, false);
            }
        }
        if (Clock::now() < nextFrame) continue;
        nextFrame += interval;
        const std::string& part = parts[static_cast<std::size_t>(frame++ % kDistinctFrames)];
        for (int fd : viewers) {
            Writing& w = writing[static_cast<std::size_t>(fd)];
            if (w.part != nullptr) continue;  // still taking the previous part: skipped
            w = Writing{&part, 0};
            if (sendSome(fd) && w.part != nullptr) watchWritable(fd, true);
        }
    }
}

// One viewer as the client side reads it: parts are counted, their bytes
// skipped without copying.
struct Viewer {
    int fd = -1;
    std::string head;          // the header being read
    std::size_t bodyLeft = 0;  // of the current part, with its closing line feed
    bool answered = false;     // the response head was 200
    std::uint64_t frames = 0;
    std::uint64_t framesAtStart = 0;
    std::uint64_t framesAtEnd = 0;
};

void Consume(Viewer& viewer, const char* data, std::size_t length) {
    while (length > 0) {
        if (viewer.bodyLeft > 0) {
            const std::size_t take = std::min(length, viewer.bodyLeft);
            viewer.bodyLeft -= take;
            data += take;
            length -= take;
            if (viewer.bodyLeft == 0) ++viewer.frames;
            continue;
        }
        const std::size_t before = viewer.head.size();
        viewer.head.append(data, std::min<std::size_t>(length, 512));
        const std::size_t end = viewer.head.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        if (end == std::string::npos) {
            const std::size_t used = viewer.head.size() - before;
            data += used;
            length -= used;
            continue;
        }
        const std::size_t used = end + 4 - before;
        data += used;
        length -= used;
        const std::size_t lengthAt = viewer.head.find("Content-Length: ");
        if (viewer.head.rfind("HTTP/1.0 200", 0) == 0) viewer.answered = true;
        if (lengthAt != std::string::npos) {
            viewer.bodyLeft = std::strtoul(viewer.head.c_str() + lengthAt + 16, nullptr, 10) + 2;
        }
        viewer.head.clear();
    }
}

struct ViewerRun {
    std::vector<std::uint64_t> frames;  // per viewer, in the measured time
    int answered = 0;
};

// Connects the viewers, reads for the warm-up and the measured time, and
// calls atStart when the measured time begins and atEnd when it ends.
ViewerRun RunViewers(uint16_t port, int count, double seconds, const std::function<void()>& atStart,
                     const std::function<void()>& atEnd) {
    std::string digest;
    Md5HexDigest("bench", digest);
    const std::string request = "GET /stream.mjpg?user=bench&digest=" + digest +
                                "&width=" + std::to_string(kWidth) +
                                "&height=" + std::to_string(kHeight) + " HTTP/1.0\r\n\r\n";
    std::vector<Viewer> viewers(static_cast<std::size_t>(count));
    for (Viewer& viewer : viewers) {
        viewer.fd = ConnectLoopback(port);
        if (viewer.fd >= 0) {
            (void)!send(viewer.fd, request.data(), request.size(), MSG_NOSIGNAL);
            NetSetNonBlocking(viewer.fd, true);
        }
    }
    const auto start = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(kWarmupSeconds));
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::atomic<int> started{0}, ended{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClientThreads; ++t) {
        threads.emplace_back([&, t] {
            const int poll = epoll_create1(0);
            for (std::size_t i = static_cast<std::size_t>(t); i < viewers.size();
                 i += kClientThreads) {
                if (viewers[i].fd < 0) continue;
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.ptr = &viewers[i];
                epoll_ctl(poll, EPOLL_CTL_ADD, viewers[i].fd, &event);
            }
            std::vector<char> buffer(256 * 1024);
            epoll_event ready[256];
            bool measuring = false;
            for (;;) {
                const auto now = Clock::now();
                if (!measuring && now >= start) {
                    for (std::size_t i = static_cast<std::size_t>(t); i < viewers.size();
                         i += kClientThreads) {
                        viewers[i].framesAtStart = viewers[i].frames;
                    }
                    measuring = true;
                    if (++started == kClientThreads) atStart();
                }
                if (now >= end) break;
                const int got = epoll_wait(poll, ready, 256, 20);
                for (int i = 0; i < got; ++i) {
                    Viewer& viewer = *static_cast<Viewer*>(ready[i].data.ptr);
                    const ssize_t read = recv(viewer.fd, buffer.data(), buffer.size(), 0);
                    if (read > 0) {
                        Consume(viewer, buffer.data(), static_cast<std::size_t>(read));
                    } else if (read == 0 || errno != EAGAIN) {
                        epoll_ctl(poll, EPOLL_CTL_DEL, viewer.fd, nullptr);
                    }
                }
            }
            for (std::size_t i = static_cast<std::size_t>(t); i < viewers.size();
                 i += kClientThreads) {
                viewers[i].framesAtEnd = viewers[i].frames;
            }
            if (++ended == kClientThreads) atEnd();
            close(poll);
        });
    }
    for (std::thread& thread : threads) thread.join();
    ViewerRun run;
    for (Viewer& viewer : viewers) {
        run.frames.push_back(viewer.framesAtEnd - viewer.framesAtStart);
        run.answered += viewer.answered ? 1 : 0;
        if (viewer.fd >= 0) close(viewer.fd);
    }
    return run;
}

struct ServerRun {
    ViewerRun viewers;
    double cpuSeconds = 0;
    long residentKiB = 0;  // at the end of the measured time
};

ServerRun MeasureServer(pid_t server, uint16_t port, int viewers, double seconds) {
    ServerRun run;
    double cpuAtStart = 0;
    run.viewers = RunViewers(
        port, viewers, seconds, [&] { cpuAtStart = CpuSeconds(server); },
        [&] {
            run.cpuSeconds = CpuSeconds(server) - cpuAtStart;
            run.residentKiB = ResidentKiB(server);
        });
    return run;
}

// Frames of each viewer against the frames the source made in the time.
bool Report(const char* name, const ServerRun& run, int viewers, double seconds, int fps,
            const ServerRun* reference) {
    std::vector<std::uint64_t> frames = run.viewers.frames;
    std::sort(frames.begin(), frames.end());
    const double expected = seconds * fps;
    const auto reached = std::count_if(frames.begin(), frames.end(),
                                       [&](std::uint64_t f) { return f >= 0.9 * expected; });
    const double perViewerMs = run.cpuSeconds / seconds / viewers * 1000;
    std::printf(
        "%-40s frames per viewer: min %llu (%.0f %%), median %llu (%.0f %%) of %.0f; "
        "%ld of %d at 90 %% or more; %d answered 200\n",
        name, static_cast<unsigned long long>(frames.front()),
        100.0 * static_cast<double>(frames.front()) / expected,
        static_cast<unsigned long long>(frames[frames.size() / 2]),
        100.0 * static_cast<double>(frames[frames.size() / 2]) / expected, expected,
        static_cast<long>(reached), viewers, run.viewers.answered);
    std::printf("%-40s server CPU %.2f s per second, %.4f ms per viewer-second", "",
                run.cpuSeconds / seconds, perViewerMs);
    if (reference != nullptr && reference->cpuSeconds > 0) {
        std::printf(", %.2f x the reference", run.cpuSeconds / reference->cpuSeconds);
    }
    std::printf("; resident %ld KiB\n", run.residentKiB);
    return frames.back() > 0 && run.viewers.answered == viewers;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    // Each viewer costs a descriptor here and one in the server.
    NetRaiseDescriptorLimit();

    std::vector<std::string> parts;
    std::size_t partBytes = 0;
    for (const auto& picture : CameraPictures()) {
        CPictureStore store;
        store.SetPicture(picture, kHeight, kWidth);
        const SnapshotBytes part =
            ComposeStreamPart(CachedSnapshot(store, SnapshotFormat::Jpeg, kWidth, kHeight),
                              std::chrono::system_clock::now());
        parts.emplace_back(part->begin(), part->end());
        partBytes += parts.back().size();
    }
    std::printf(
        "%d viewers of /stream.mjpg, %d x %d at %d fps, %.1f s measured, parts of %.1f KB "
        "on average\n",
        options.viewers, kWidth, kHeight, options.fps, options.seconds,
        static_cast<double>(partBytes) / parts.size() / 1000);

    bool ok = true;
    int ready[2];

    // The reference first.
    const uint16_t referencePort = FreeLoopbackPort();
    if (pipe(ready) != 0) return 1;
    const pid_t referencePid = fork();
    if (referencePid == 0) {
        close(ready[0]);
        RunReference(referencePort, parts, options.fps, ready[1]);
    }
    close(ready[1]);
    if (!WaitReady(ready[0])) return 1;
    const ServerRun reference =
        MeasureServer(referencePid, referencePort, options.viewers, options.seconds);
    StopChild(referencePid);
    ok = Report("reference (plain non-blocking writes)", reference, options.viewers,
                options.seconds, options.fps, nullptr) &&
         ok;

    // Ours, then ours with one viewer that reads nothing, on the same server.
    const std::string folder = MakeTempFolder("lhstreambench");
    const uint16_t ourPort = FreeLoopbackPort();
    const pid_t ourPid = StartOurServer(folder, ourPort, options.viewers, options.fps);
    if (ourPid < 0) return 1;
    const ServerRun ours = MeasureServer(ourPid, ourPort, options.viewers, options.seconds);
    ok = Report("ours (/stream.mjpg)", ours, options.viewers, options.seconds, options.fps,
                &reference) &&
         ok;

    // A small window, so the server finds its socket full at once.
    int stalled = socket(AF_INET, SOCK_STREAM, 0);
    const int window = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ourPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string digest;
    Md5HexDigest("bench", digest);
    const std::string request =
        "GET /stream.mjpg?user=bench&digest=" + digest + "&width=640&height=480 HTTP/1.0\r\n\r\n";
    if (connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        (void)!send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
    }
    const ServerRun withStall = MeasureServer(ourPid, ourPort, options.viewers, options.seconds);
    ok = Report("ours with one viewer reading nothing", withStall, options.viewers, options.seconds,
                options.fps, &reference) &&
         ok;
    std::printf(
        "%-40s the stalled viewer: resident %+ld KiB against the run without it "
        "(one part is %.1f KB)\n",
        "", withStall.residentKiB - ours.residentKiB,
        static_cast<double>(partBytes) / parts.size() / 1000);
    close(stalled);
    StopChild(ourPid);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
