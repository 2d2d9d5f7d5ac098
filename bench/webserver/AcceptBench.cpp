// Connections accepted, handed to a worker and answered per second, through
// each queue kind, against a plain accept-read-answer-close loop on the same
// machine in the same run. The printed ratio of process CPU time per exchange
// is the cost of the listener and pool.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "HttpClient.h"
#include "HttpServerConfig.h"
#include "LoadClient.h"
#include "MyHttpServer.h"
#include "RatioReporter.h"

namespace {

constexpr char kRequest[] = "GET /missing.txt HTTP/1.0\r\n\r\n";
constexpr char kPlainAnswer[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";

// One exchange: connect, send a request, read the answer until the server
// closes, reset our end so that no TIME_WAIT state piles up over thousands of
// runs. True when an HTTP answer came.
bool RequestAndWaitForClose(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == sizeof kRequest - 1;
    std::string answer;
    char buffer[4096];
    for (ssize_t got; ok && (got = recv(fd, buffer, sizeof buffer, 0)) != 0;) {
        if (got < 0) ok = false;
        else answer.append(buffer, static_cast<std::size_t>(got));
    }
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
    return ok && answer.rfind("HTTP/", 0) == 0;
}

// Reads one request head (up to its empty line) from a fresh connection.
bool ReadRequestHead(int fd) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

void BM_PlainAcceptAndAnswer(benchmark::State& state) {
    uint16_t port = FreeLoopbackPort();
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, SOMAXCONN);
    std::thread acceptor([listener] {
        for (;;) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return;
            if (ReadRequestHead(fd)) send(fd, kPlainAnswer, sizeof kPlainAnswer - 1, MSG_NOSIGNAL);
            close(fd);
        }
    });
    for (auto _ : state) {
        if (!RequestAndWaitForClose(port)) state.SkipWithError("no answer");
    }
    state.SetItemsProcessed(state.iterations());
    shutdown(listener, SHUT_RDWR);
    close(listener);
    acceptor.join();
}

void BM_ServerHandOver(benchmark::State& state) {
    CHttpServerConfig settings;
    settings.Port = FreeLoopbackPort();
    settings.Bind = true;
    settings.BindAddress = "127.0.0.1";
    settings.ThreadPoolSize = 4;
    settings.UseIOCPQueue = state.range(0) != 0;
    settings.ClientClass = &CHttpClient::CreateObject;  // no folders: every path is a 404
    CMyHttpServer server(nullptr);
    if (!server.Start(&settings)) {
        state.SkipWithError("server did not start");
        return;
    }
    for (auto _ : state) {
        if (!RequestAndWaitForClose(settings.Port)) state.SkipWithError("no answer");
    }
    state.SetItemsProcessed(state.iterations());
    server.Stop();
}

// Process CPU time: the server's threads do the work, not the client's.
BENCHMARK(BM_PlainAcceptAndAnswer)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ServerHandOver)->Arg(0)->ArgName("iocp")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ServerHandOver)->Arg(1)->ArgName("iocp")->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* queue : {"iocp:0", "iocp:1"})
        reporter.PrintRatio(std::string("BM_ServerHandOver/") + queue + "/process_time/real_time",
                            "BM_PlainAcceptAndAnswer/process_time/real_time");
    benchmark::Shutdown();
    return 0;
}
