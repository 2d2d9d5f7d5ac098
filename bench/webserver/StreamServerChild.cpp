/*
 * Runs a CWebServer in a forked child and feeds it frames, while the parent blocks on a pipe. The
 * child writes one byte once InitServer has succeeded and the pictures are drawn; if it exits
 * earlier, the pipe closes and the parent gets -1. RunOurServer never returns, so a started child
 * lives until StopChild kills and reaps it.
 */
#include "StreamServerChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "LogXML.h"
#include "Md5.h"
#include "WebServer.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void RunOurServer(const std::string& folder, uint16_t port, int viewers, int fps,
                               int readyFd) {
    std::filesystem::create_directories(folder + "/root");
    std::ifstream shipped(LH_SOURCE_DIR "/dist/WebServer.config.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    const std::string limit = "<MaxStreams>100</MaxStreams>";
    // Needs the exact text above; without a match the settings are copied unchanged. 50 viewers
    // give a limit of 60.
    const std::size_t at = text.find(limit);
    if (at != std::string::npos) {
        text.replace(at, limit.size(),
                     "<MaxStreams>" + std::to_string(viewers + 10) + "</MaxStreams>");
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // InitServer runs.
    std::ofstream(folder + "/WebServer.config.xml", std::ios::binary) << text;

    LogXML log;  // every stream writes its access-log line, as in the program
    log.SetModulePath(folder + "/lookhaven");
    log.Open();
    std::string digest;
    Md5HexDigest("bench", digest);
    CWebServer web;
    web.SetSettingsFolder(folder);
    if (!web.InitServer(&log, "127.0.0.1", port, folder + "/root", "bench", digest, false)) {
        std::fprintf(stderr, "our server did not start; see %s\n", log.GetPath().c_str());
        _exit(1);
    }
    // Drawn before the signal, so this work stays out of what the parent measures.
    const auto pictures = CameraPictures();
    SignalReady(readyFd);
    auto next = Clock::now();
    for (int i = 0;; ++i) {
        web.SetPicture(pictures[static_cast<std::size_t>(i % kCameraPictures)], kCameraHeight,
                       kCameraWidth);
        // Steps from the last deadline, not from now, so delays don't add up. 15 fps gives 66666
        // microseconds; fps must not be 0.
        next += std::chrono::microseconds(1'000'000 / fps);
        std::this_thread::sleep_until(next);
    }
}

std::shared_ptr<const Image> CameraPicture(int number) {
    Image picture(kCameraWidth, kCameraHeight);
    std::uint32_t noise = static_cast<std::uint32_t>(number) * 2654435761u + 7;
    // Keeps the 120-pixel block inside the picture: number 14 starts it at 518 and ends it before
    // 638.
    const int blockX = (number * 37) % (kCameraWidth - 120);
    for (int y = 0; y < kCameraHeight; ++y) {
        for (int x = 0; x < kCameraWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits, 0 to 7, become -4 to 3.
            const int grain = static_cast<int>(noise >> 29) - 4;
            const bool block = x >= blockX && x < blockX + 120 && y >= 160 && y < 280;
            const int light = block ? 230 : 60 + (x + y) * 120 / (kCameraWidth + kCameraHeight);
            const auto level = [&](int offset) {
                return static_cast<std::uint8_t>(std::clamp(light + offset + grain, 0, 255));
            };
            picture.SetPixelColor(x, y, BgrColor{level(-20), level(0), level(15)});
        }
    }
    return std::make_shared<const Image>(std::move(picture));
}

}  // namespace

std::vector<std::shared_ptr<const Image>> CameraPictures() {
    std::vector<std::shared_ptr<const Image>> pictures;
    for (int i = 0; i < kCameraPictures; ++i) pictures.push_back(CameraPicture(i));
    return pictures;
}

pid_t StartOurServer(const std::string& folder, std::uint16_t port, int viewers, int fps) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        RunOurServer(folder, port, viewers, fps, ready[1]);
    }
    // The parent must drop its write end, or WaitReady would never see end of file when the child
    // dies.
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return -1;
    }
    if (!WaitReady(ready[0])) {
        StopChild(pid);
        return -1;
    }
    return pid;
}

void SignalReady(int fd) {
    const char ready = 1;
    (void)!write(fd, &ready, 1);
    close(fd);
}

bool WaitReady(int fd) {
    char ready = 0;
    const bool ok = read(fd, &ready, 1) == 1;
    close(fd);
    return ok;
}

// Pass only a real child's pid: kill with -1 signals every process the caller may signal.
void StopChild(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}
