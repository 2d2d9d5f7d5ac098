/*
 * Accepts loopback connections on one background thread and answers each on a thread of its own,
 * one request per connection, which is then closed. Paths are looked up under the folder, except
 * the stream path, whose thread stays in a send loop until the client goes away or the server is
 * destroyed. The loops share m_running: clearing it ends them, and the destructor then joins the
 * threads.
 */
#include "TricklingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "TestSupport.h"

namespace {

// Slower than a byte per frame, far faster than the page's stall limit.
constexpr auto kByteEvery = std::chrono::milliseconds(200);

// The request line's target, "" when no head came within a few seconds.
std::string RequestTarget(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{client, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1) return {};
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // For "GET /a.txt HTTP/1.0" start is 4 and the target runs up to the next space, giving
    // "/a.txt".
    const std::size_t start = head.find(' ') + 1;
    return head.substr(start, head.find(' ', start) - start);
}

std::string ContentType(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0
               ? "text/html; charset=utf-8"
               : "application/octet-stream";
}

}  // namespace

// The listener and port must be set before the thread starts, because Run polls m_listener at
// once.
TricklingServer::TricklingServer(std::string folder) : m_folder(std::move(folder)) {
    m_listener = lhtest::ListenOnLoopback(&m_port);
    m_thread = std::thread([this] { Run(); });
}

// The accepting thread is joined first, so that m_connections can no longer grow while its threads
// are joined.
TricklingServer::~TricklingServer() {
    m_running = false;
    m_thread.join();
    for (std::thread& connection : m_connections) connection.join();
    close(m_listener);
}

void TricklingServer::Run() {
    while (m_running) {
        pollfd ready{m_listener, POLLIN, 0};
        // Short, so that the destructor is not kept waiting.
        if (poll(&ready, 1, 50) != 1) continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(m_lock);
        // A stream holds its thread for as long as it lasts, so the page's other requests need
        // threads of their own.
        m_connections.emplace_back([this, client] {
            Answer(client);
            close(client);
        });
    }
}

void TricklingServer::Answer(int client) {
    const std::string target = RequestTarget(client);
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/stream.mjpg") {
        ++m_streamRequests;
        Trickle(client);
        return;
    }
    std::ifstream file(m_folder + path, std::ios::binary);
    // An empty path also covers a request whose head never arrived.
    if (path.find("..") != std::string::npos || path.empty() || path.back() == '/' || !file) {
        // No WebRTC, no picture, nothing else.
        lhtest::SendAll(client, path == "/whep" ? "HTTP/1.0 503 Service Unavailable\r\n\r\n"
                                                : "HTTP/1.0 404 Not Found\r\n\r\n");
        return;
    }
    const std::string body{std::istreambuf_iterator<char>(file), {}};
    lhtest::SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: " + ContentType(path) +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nCache-Control: no-store\r\n\r\n" + body);
}

// The part announces 1000000 bytes but gets two at first and then five a second, so it would take
// over 55 hours to complete.
void TricklingServer::Trickle(int client) {
    lhtest::SendAll(client,
                    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                    "boundary=lookhavenframe\r\nCache-Control: no-store\r\n\r\n"
                    "--lookhavenframe\r\nContent-Type: image/jpeg\r\nContent-Length: 1000000\r\n"
                    "X-Timestamp: 0.000\r\n\r\n\xFF\xD8");
    while (m_running) {
        std::this_thread::sleep_for(kByteEvery);
        // The page gave up on this stream: it is over here too.
        pollfd gone{client, POLLIN, 0};
        if (poll(&gone, 1, 0) == 1) return;
        // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that
        // would end the test process.
        if (send(client, "\0", 1, MSG_NOSIGNAL) != 1) return;
    }
}
