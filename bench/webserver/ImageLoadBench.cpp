// Image requests per second from several keep-alive clients: our JPEG and PNG
// endpoints (each request copies and encodes a fixed 640 x 480 picture) and
// our server sending the encoded JPEG as a file, against nginx serving the very
// same JPEG bytes as a static file, in the same run on 127.0.0.1. The ratios
// against nginx are the figures to compare between runs.
//
// ImageLoadBench [--clients N] [--seconds S] [--threads N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoadClient.h"
#include "LogXML.h"
#include "Md5.h"
#include "NginxReference.h"
#include "Snapshot.h"
#include "WebServer.h"

namespace {

struct Options {
    int clients = 8;
    double seconds = 3;
    int threads = 8;  // our worker pool and nginx's worker processes (at most 4)
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) options.clients = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--threads") == 0) options.threads = std::atoi(argv[i + 1]);
    }
    return options;
}

std::string MakeTempFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + ".XXXXXX";
    return mkdtemp(pattern.data());
}

uint16_t FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A fixed picture with gradients and fine detail, so the encoders have real work.
Image BenchPicture() {
    Image picture(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            picture.SetPixelColor(x, y,
                                  BgrColor{static_cast<std::uint8_t>(x * 255 / 639),
                                           static_cast<std::uint8_t>(y * 255 / 479),
                                           static_cast<std::uint8_t>((x ^ y) * 7)});
        }
    }
    return picture;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The shipped settings with the pool size of the run.
void WriteSettings(const std::string& folder, int threads) {
    std::ifstream shipped(LH_SOURCE_DIR "/dist/WebServer.config.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    const std::string from = "<ThreadPoolSize>10</ThreadPoolSize>";
    std::size_t at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(),
                     "<ThreadPoolSize>" + std::to_string(threads) + "</ThreadPoolSize>");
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

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::string folder = MakeTempFolder("lhbench");
    std::filesystem::create_directories(folder + "/root");
    WriteSettings(folder, options.threads);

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
    web.SetPicture(BenchPicture(), 480, 640);
    const std::vector<std::uint8_t> jpeg =
        EncodeSnapshot(*web.GetServer(), SnapshotFormat::Jpeg, 640, 480);
    WriteFile(folder + "/root/image.jpg", jpeg);

    const std::string nginxFolder = MakeTempFolder("lhbench-nginx");
    const uint16_t nginxPort = FreeLoopbackPort();
    NginxReference nginx(nginxFolder, nginxPort, std::min(options.threads, 4));
    std::filesystem::create_directories(nginx.WwwFolder());
    WriteFile(nginx.WwwFolder() + "/image.jpg", jpeg);

    std::printf(
        "640 x 480 picture, JPEG %zu bytes; %d keep-alive clients, %.1f s each, "
        "%d workers\n",
        jpeg.size(), options.clients, options.seconds, options.threads);
    LoadResult reference;
    bool sound = nginx.Start();
    if (sound) {
        reference = RunLoad(nginxPort, "/image.jpg", options.clients, options.seconds, 0.5);
        sound = Report("nginx, static JPEG file", reference, nullptr);
    } else {
        std::printf("no nginx reference: %s\n", nginx.Error().c_str());
    }
    const LoadResult* ratioTo = sound ? &reference : nullptr;
    sound &= Report("lookhaven, JPEG endpoint",
           RunLoad(ourPort, "/image%20?user=bench%20digest=" + digest + "%20width=640%20height=480",
                   options.clients, options.seconds, 0.5),
           ratioTo);
    sound &= Report("lookhaven, PNG endpoint",
           RunLoad(ourPort, "/image.png?user=bench&digest=" + digest + "&width=640&height=480",
                   options.clients, options.seconds, 0.5),
           ratioTo);
    sound &= Report("lookhaven, static JPEG file",
           RunLoad(ourPort, "/image.jpg", options.clients, options.seconds, 0.5), ratioTo);

    web.StopServer();
    log.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove_all(nginxFolder, ignored);
    return sound ? 0 : 1;
}
