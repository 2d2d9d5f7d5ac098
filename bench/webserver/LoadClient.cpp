/*
 * Drives a loopback HTTP server with a number of threads, each sending one request at a time over
 * its own kept connection. RunLoad starts the threads and steers them through two shared flags:
 * `measuring` decides whether a result is counted, `done` ends the loops. Each thread sends, reads
 * one whole response with ReadResponse and adds to the shared atomic counters, which RunLoad
 * copies out once all threads have joined.
 */
#include "LoadClient.h"

#include <memory>

#include "LoadConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One response read off a kept connection.
struct Response {
    int status = 0;
    std::size_t bodyBytes = 0;
    bool keptAlive = false;
};

// Reads the head up to the blank line and then Content-Length body bytes; the
// buffer keeps whatever arrived beyond them. False when the connection broke.
bool ReadResponse(LoadConnection& connection, std::string& buffer, Response& response) {
    char chunk[65536];
    std::size_t headEnd;
    // The buffer is searched before anything is received, since it may already hold the next head.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t got = connection.Receive(chunk, sizeof chunk, 5000);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    // Keeps the last header's own line end, so the line search below finds an end for every
    // header.
    const std::string head = buffer.substr(0, headEnd + 2);
    response = Response();
    if (head.compare(0, 5, "HTTP/") != 0) return false;
    response.status = std::atoi(head.c_str() + head.find(' ') + 1);
    long length = -1;
    for (std::size_t line = head.find("\r\n") + 2; line < head.size();) {
        std::size_t end = head.find("\r\n", line);
        const std::string text = head.substr(line, end - line);
        if (strncasecmp(text.c_str(), "Content-Length:", 15) == 0) {
            length = std::atol(text.c_str() + 15);
        } else if (strncasecmp(text.c_str(), "Connection:", 11) == 0) {
            // Stays false without such a header, so the caller then reconnects.
            response.keptAlive = strcasestr(text.c_str() + 11, "keep-alive") != nullptr;
        }
        line = end + 2;
    }
    // Only a stated length tells where the body ends, so a response without one counts as broken.
    if (length < 0) return false;
    // The blank-line mark is 4 bytes: a head ending at 100 with a 50-byte body makes 154.
    const std::size_t total = headEnd + 4 + static_cast<std::size_t>(length);
    while (buffer.size() < total) {
        ssize_t got = connection.Receive(chunk, sizeof chunk, 5000);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
    buffer.erase(0, total);
    response.bodyBytes = static_cast<std::size_t>(length);
    return true;
}

struct Counters {
    std::atomic<std::uint64_t> responses{0}, bodyBytes{0}, failures{0}, reconnects{0};
};

void Client(std::uint16_t port, const LoadTls* tls, const std::string& request,
            const std::atomic<bool>& measuring, const std::atomic<bool>& done,
            Counters& counters) {
    std::unique_ptr<LoadConnection> connection;
    std::string buffer;
    while (!done.load(std::memory_order_relaxed)) {
        if (!connection) {
            connection = LoadConnection::Open(port, tls);
            // Bytes left from the old connection would be read as the start of the new one's first
            // response.
            buffer.clear();
            if (!connection) {
                if (measuring) ++counters.failures;
                // Keeps a refused connection from turning into a busy loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        Response response;
        const bool answered =
            connection->SendAll(request) && ReadResponse(*connection, buffer, response);
        // Read once the exchange is over, so a request sent during warm-up but answered in the
        // window counts, and one answered after the window does not.
        const bool counted = measuring.load(std::memory_order_relaxed);
        if (answered && response.status == 200) {
            if (counted) {
                ++counters.responses;
                counters.bodyBytes += response.bodyBytes;
            }
        } else if (counted) {
            ++counters.failures;
        }
        // A status other than 200 is a failure but keeps the connection if the server does. Only
        // complete responses count as reconnects; a broken exchange is already a failure.
        if (!answered || !response.keptAlive) {
            if (answered && counted) ++counters.reconnects;
            connection.reset();
        }
    }
}

}  // namespace

int ConnectLoopback(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int on = 1;
    // Sends small requests at once instead of holding them back to be merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

LoadResult RunLoad(std::uint16_t port, const std::string& target, int clients, double seconds,
                   double warmupSeconds, const LoadTls* tls) {
    const std::string request =
        "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n\r\n";
    std::atomic<bool> measuring{false}, done{false};
    Counters counters;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // The threads refer to this function's locals, which is why it must join them before
        // returning.
        threads.emplace_back(Client, port, tls, std::cref(request), std::cref(measuring),
                             std::cref(done), std::ref(counters));
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warmupSeconds));
    const Clock::time_point start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Counting stops before the threads are told to end, so their last responses stay out of the
    // figures.
    measuring = false;
    const Clock::time_point end = Clock::now();
    done = true;
    for (std::thread& thread : threads) thread.join();

    LoadResult result;
    result.responses = counters.responses;
    result.bodyBytes = counters.bodyBytes;
    result.failures = counters.failures;
    result.reconnects = counters.reconnects;
    // The measured span, not the requested one, because a sleep can overrun: 3 s asked may be
    // 3.002 s here.
    result.seconds = std::chrono::duration<double>(end - start).count();
    return result;
}

std::string MakeTempFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + ".XXXXXX";
    // mkdtemp creates the folder and writes the unique name over the X's in place, so the pattern
    // must be a modifiable string.
    return mkdtemp(pattern.data());
}

std::uint16_t FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which lets the kernel pick an unused one; getsockname then
    // reads back which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}
