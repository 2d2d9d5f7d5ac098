#pragma once
// A TCP proxy on 127.0.0.1 in front of a server on 127.0.0.1 that can be told
// to stop forwarding without closing anything: bytes wait in the sockets as
// on a path that went quiet (a phone changing networks, a laptop asleep),
// and flow again when it resumes.
#include <atomic>
#include <cstdint>
#include <thread>

class HoldingProxy {
public:
    explicit HoldingProxy(uint16_t upstreamPort);
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;

    uint16_t Port() const { return m_port; }
    void Hold() { m_forwarding = false; }
    void Resume() { m_forwarding = true; }

private:
    void Run();

    uint16_t m_upstreamPort;
    uint16_t m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_forwarding{true};
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};
