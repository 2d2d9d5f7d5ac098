#pragma once
// The write time-out of something the poller writes to a peer (a live stream,
// the rest of an answer): it runs from the last byte the peer took. The
// socket reports room only once a good part of its queue has gone, so a peer
// that reads slowly but steadily can take bytes unnoticed for longer than the
// time-out; at the deadline, the count of bytes the peer has acknowledged
// tells it from one that reads nothing. Poller thread only.
#include <cstdint>

#include "Net.h"
#include "PollDeadlines.h"

class CWriteTimeout {
public:
    explicit CWriteTimeout(std::uint64_t token) : m_deadline{PollClock::time_point(), token} {}

    bool Running() const { return m_deadline.first != PollClock::time_point(); }
    // Runs timeoutMs from now, replacing any earlier start.
    void Start(PollDeadlines& deadlines, SocketHandle socket, unsigned timeoutMs);
    void Stop(PollDeadlines& deadlines);
    // At the deadline: true when the peer took bytes since the start, and
    // the time-out then runs again from now; false for a peer that took nothing.
    bool RenewedByProgress(PollDeadlines& deadlines, SocketHandle socket, unsigned timeoutMs);

private:
    PollDeadline m_deadline;  // in the set only while running
    std::uint64_t m_acknowledgedAtStart = 0;
};
