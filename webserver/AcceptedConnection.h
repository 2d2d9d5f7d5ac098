#pragma once
// One accepted connection as the HTTP layer sees it: held by the poller while
// its request arrives or while it is kept alive between requests, answered by
// a worker in between. The request arrives in pieces into its record: up to
// the blank line, and the body its Content-Length declares. Bytes that
// follow a complete request are the start of the next one (a client may
// send several requests at once on a kept-alive connection), kept for it.
#include <cstddef>
#include <vector>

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
    // After an answer, on a connection kept alive: `next` (which carries what
    // lasts for the connection) becomes the awaited request, holding what
    // arrived behind the answered one.
    void BeginNextRequest(CClientRequest next);
    // The bytes the reads have looked at so far (searching for the blank
    // line, reading the head's lines): what a request that trickles in costs
    // the poller, which must not grow with the number of reads.
    std::size_t BytesExamined() const { return m_BytesExamined; }

    // The request arriving, then answered; between requests the fresh one
    // carries what lasts for the connection (client host, NTLM state).
    CClientRequest m_Request;
    // The head and declared body's length once the head is complete; -1 until
    // then. Taken once, from the head alone.
    long m_ExpectedTotal = -1;
    bool m_bAdmitted = false;  // the first request's connection checks are done

private:
    // What the buffer holds: the request still coming, complete, or too large.
    ReadStep Examine();
    // Looks for the blank line in what arrived since the last look; once it
    // is there, sets m_ExpectedTotal (or marks the request too large). False
    // while the head is incomplete.
    bool TakeHead();
    // Moves what follows the complete request out of its record.
    void KeepWhatFollows();

    std::size_t m_HeadSearchedTo = 0;  // the blank line is not among the bytes before
    std::size_t m_BytesExamined = 0;
    std::vector<char> m_NextRequestStart;
};
