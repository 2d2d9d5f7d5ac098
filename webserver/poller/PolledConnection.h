#pragma once
// One connection as the poller holds it: the socket, the peer and the
// poller's name for it. What arrives on it is the business of the layer that
// made it: the poller only asks it to read when the socket is readable, and
// learns whether a request is complete, still coming, or the connection over.
// Destroying it closes the connection.
#include <cstdint>

#include "Net.h"
#include "TcpSocket.h"

class CConnectionPoller;

class CPolledConnection {
public:
    CPolledConnection() = default;
    virtual ~CPolledConnection() = default;
    CPolledConnection(const CPolledConnection&) = delete;
    CPolledConnection& operator=(const CPolledConnection&) = delete;

    enum class ReadStep {
        NeedMore,  // the request is still coming
        Complete,  // one for the workers, which may have to refuse it
        Failed,    // the peer closed or the read failed: closed unanswered
    };
    // Reads what the socket has, without waiting. Poller thread.
    virtual ReadStep ReadAvailable() = 0;
    // Whether some of the awaited request has arrived (on a connection handed
    // back, bytes it sent behind the answered request), and whether its head
    // is complete: the head has one deadline from its first byte, the body
    // one from the end of the head.
    virtual bool RequestStarted() const = 0;
    virtual bool HeadComplete() const = 0;

    SocketAddress m_ClientAddress;
    CEventSocket m_Socket;
    // It came to a TLS port speaking plain text; it reads plain text now, and
    // its request is to be answered with where the TLS service is.
    bool m_bPlainOnTlsPort = false;

private:
    friend class CConnectionPoller;
    // The poller's name for it in its poll set, 0 before the poller first
    // saw it; it stays in the set, unarmed, while a worker answers it.
    std::uint64_t m_PollToken = 0;
};
