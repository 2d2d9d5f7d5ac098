/*
 * Keeps one entry in the shared deadline set and judges, when it expires, by the peer's
 * acknowledged byte count whether to run it again.
 */
#include "WriteTimeout.h"

#include <chrono>

#include "SendQueue.h"

namespace {

std::uint64_t Acknowledged(SocketHandle socket) {
    std::uint64_t bytes = 0;
    // Without the count every expiry looks like a stall, as it did before it.
    NetBytesAcknowledged(socket, &bytes);
    return bytes;
}

}  // namespace

void CWriteTimeout::Start(PollDeadlines& deadlines, SocketHandle socket, unsigned timeoutMs) {
    // The set finds the entry by its time and token, so the old one goes before the time changes;
    // when none is in the set, nothing happens.
    deadlines.erase(m_deadline);
    m_deadline.first = PollClock::now() + std::chrono::milliseconds(timeoutMs);
    deadlines.insert(m_deadline);
    m_acknowledgedAtStart = Acknowledged(socket);
}

void CWriteTimeout::Stop(PollDeadlines& deadlines) {
    deadlines.erase(m_deadline);
    m_deadline.first = PollClock::time_point();
}

bool CWriteTimeout::RenewedByProgress(PollDeadlines& deadlines, SocketHandle socket,
                                      unsigned timeoutMs) {
    if (Acknowledged(socket) == m_acknowledgedAtStart) return false;
    Start(deadlines, socket, timeoutMs);
    return true;
}
