#pragma once
// One accepted connection as the HTTP layer sees it: held by the poller while
// its request arrives or while it is kept alive between requests, answered by
// a worker in between. The request arrives in pieces into its record: up to
// the blank line, and the body its Content-Length declares.
#include <cstddef>

#include "ClientRequest.h"
#include "PolledConnection.h"

class CAcceptedConnection : public CPolledConnection {
public:
    // Largest request head and declared body accepted.
    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
    static constexpr long kMaxBodyBytes = 1024 * 1024;

    // Reads what the socket has, without waiting. A request that grows past
    // the sizes the server accepts is complete as it stands, with
    // m_Request.TooLarge set, so that a worker refuses it.
    ReadStep ReadAvailable() override;
    bool RequestStarted() const override { return m_Request.RequestBytes > 0; }
    bool HeadComplete() const override { return m_ExpectedTotal >= 0; }

    // The request arriving, then answered; between requests the fresh one
    // carries what lasts for the connection (client host, NTLM state).
    CClientRequest m_Request;
    // The head and declared body's length once the head is complete; -1 until then.
    long m_ExpectedTotal = -1;
    bool m_bAdmitted = false;  // the first request's connection checks are done
};
