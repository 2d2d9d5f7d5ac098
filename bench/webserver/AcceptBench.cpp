// Connections accepted and handed to a worker per second, through each queue
// kind, against a plain accept-and-close loop on the same machine in the same
// run. Compare items_per_second: the ratio is the cost of the listener and pool.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "HttpClient.h"
#include "HttpServerConfig.h"
#include "MyHttpServer.h"

namespace {

uint16_t FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// One connection: connect, wait for the server to close it, reset our end so
// that no TIME_WAIT state piles up over thousands of runs.
bool ConnectAndWaitForClose(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    char byte;
    ok = ok && recv(fd, &byte, 1, 0) == 0;
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
    return ok;
}

void BM_PlainAcceptAndClose(benchmark::State& state) {
    uint16_t port = FreePort();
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
            close(fd);
        }
    });
    for (auto _ : state) {
        if (!ConnectAndWaitForClose(port)) state.SkipWithError("connection failed");
    }
    state.SetItemsProcessed(state.iterations());
    shutdown(listener, SHUT_RDWR);
    close(listener);
    acceptor.join();
}

void BM_ServerHandOver(benchmark::State& state) {
    CHttpServerConfig settings;
    settings.Port = FreePort();
    settings.Bind = true;
    settings.BindAddress = "127.0.0.1";
    settings.ThreadPoolSize = 4;
    settings.UseIOCPQueue = state.range(0) != 0;
    settings.ClientClass = &CHttpClient::CreateObject;  // closes each connection at once
    CMyHttpServer server(nullptr);
    if (!server.Start(&settings)) {
        state.SkipWithError("server did not start");
        return;
    }
    for (auto _ : state) {
        if (!ConnectAndWaitForClose(settings.Port)) state.SkipWithError("connection failed");
    }
    state.SetItemsProcessed(state.iterations());
    server.Stop();
}

BENCHMARK(BM_PlainAcceptAndClose)->Iterations(4000)->UseRealTime();
BENCHMARK(BM_ServerHandOver)->Arg(0)->ArgName("iocp")->Iterations(4000)->UseRealTime();
BENCHMARK(BM_ServerHandOver)->Arg(1)->ArgName("iocp")->Iterations(4000)->UseRealTime();

}  // namespace
