#include "HoldingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "TestSupport.h"

namespace {

struct Pair {
    int client;
    int server;
};

// Moves what one side has to the other; false when that side closed or failed.
bool Forward(int from, int to) {
    char buffer[16384];
    const ssize_t got = recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

}  // namespace

HoldingProxy::HoldingProxy(uint16_t upstreamPort) : m_upstreamPort(upstreamPort) {
    m_listener = lhtest::ListenOnLoopback(&m_port);
    m_thread = std::thread([this] { Run(); });
}

HoldingProxy::~HoldingProxy() {
    m_running = false;
    m_thread.join();
    close(m_listener);
}

void HoldingProxy::Run() {
    std::vector<Pair> pairs;
    while (m_running) {
        const bool forwarding = m_forwarding;
        std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
        if (forwarding) {
            for (const Pair& pair : pairs) {
                watched.push_back({pair.client, POLLIN, 0});
                watched.push_back({pair.server, POLLIN, 0});
            }
        }
        // Short, so a change of Hold/Resume is seen soon.
        if (poll(watched.data(), watched.size(), 20) <= 0) continue;
        if (forwarding) {
            // Only the pairs polled above: a connection taken below waits for
            // the next round.
            std::vector<Pair> open;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const pollfd& client = watched[1 + 2 * i];
                const pollfd& server = watched[2 + 2 * i];
                bool alive = true;
                if (client.revents) alive = Forward(pairs[i].client, pairs[i].server);
                if (alive && server.revents) alive = Forward(pairs[i].server, pairs[i].client);
                if (alive) {
                    open.push_back(pairs[i]);
                } else {
                    close(pairs[i].client);
                    close(pairs[i].server);
                }
            }
            pairs = open;
        }
        if (watched[0].revents & POLLIN) {
            // A new connection is taken even while holding: its request
            // waits like every other byte.
            const int client = accept(m_listener, nullptr, nullptr);
            const int server = client < 0 ? -1 : lhtest::ConnectLoopback(m_upstreamPort);
            if (server >= 0) {
                pairs.push_back({client, server});
            } else if (client >= 0) {
                close(client);
            }
        }
    }
    for (const Pair& pair : pairs) {
        close(pair.client);
        close(pair.server);
    }
}
