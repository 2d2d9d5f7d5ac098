#include "StreamConnection.h"

#include <algorithm>

#include "AccessLog.h"
#include "SendQueue.h"

namespace {

constexpr int kStatusOk = 200;
// What a stream's socket may hold unsent: about one small part.
constexpr std::size_t kUnsentLimit = 16 * 1024;

}  // namespace

CStreamConnection::CStreamConnection(StreamViewer viewer, std::unique_ptr<CStreamSlots::Slot> slot)
    : m_viewer(std::move(viewer)), m_slot(std::move(slot)) {}

CStreamConnection::~CStreamConnection() {
    if (m_viewer.log == nullptr) return;
    WriteAccessLogLine(*m_viewer.log, m_viewer.logUnit, m_viewer.client, m_viewer.userName,
                       m_viewer.loggedLine, kStatusOk, static_cast<long>(m_bytesSent));
}

void CStreamConnection::Attach(std::unique_ptr<CPolledConnection> connection) {
    m_connection = std::move(connection);
}

void CStreamConnection::Offer(SnapshotBytes part) {
    if (!part || part->empty()) return;
    if (m_part) {
        m_next = std::move(part);
    } else {
        m_part = std::move(part);
        m_partSent = 0;
    }
}

void CStreamConnection::LimitUnsentToThePart() {
    // The kernel would otherwise take megabytes from a slow viewer's stream,
    // frames it then delivers seconds late and that the server can no
    // longer skip. The next part is picked only once the bytes before it are
    // nearly on their way, so it is as new as it can be; each send still
    // takes a whole segment, so a big part costs a few wake-ups, not one per
    // packet. A socket that refuses the limit streams as before.
    const std::size_t limit = std::min(m_part->size(), kUnsentLimit);
    if (limit == m_unsentLimit) return;
    m_unsentLimit = limit;
    NetLimitUnsent(Socket().GetHandle(), m_unsentLimit);
}

CStreamConnection::Progress CStreamConnection::Write() {
    if (!m_connection) return Progress::Failed;
    try {
        while (m_part) {
            LimitUnsentToThePart();
            const std::size_t sent =
                Socket().SendAvailable(m_part->data() + m_partSent, m_part->size() - m_partSent);
            if (sent == 0) return Progress::Blocked;
            m_partSent += sent;
            m_bytesSent += sent;
            m_progress = true;
            if (m_partSent == m_part->size()) {
                m_part = std::move(m_next);
                m_next.reset();
                m_partSent = 0;
            }
        }
    } catch (const CWSocketException&) {
        return Progress::Failed;
    }
    return Progress::Idle;
}

bool CStreamConnection::TakeProgress() {
    const bool progress = m_progress;
    m_progress = false;
    return progress;
}
