#include "StreamConnection.h"

#include "Format.h"
#include "HttpClient.h"
#include "LogXML.h"

namespace {

constexpr char kBoundary[] = "lookhavenframe";
constexpr char kPartEnd[] = "\r\n";
constexpr std::size_t kPartEndLength = sizeof kPartEnd - 1;
constexpr int kStatusOk = 200;

}  // namespace

std::string CStreamConnection::ContentType() {
    return std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
}

CStreamConnection::CStreamConnection(StreamViewer viewer, std::unique_ptr<CStreamSlots::Slot> slot)
    : m_viewer(std::move(viewer)), m_slot(std::move(slot)) {}

CStreamConnection::~CStreamConnection() {
    if (m_viewer.log == nullptr) return;
    WriteAccessLogLine(*m_viewer.log, "MyHttpClient", m_viewer.client, m_viewer.userName,
                       m_viewer.loggedLine, kStatusOk, static_cast<long>(m_bytesSent));
}

void CStreamConnection::Attach(std::unique_ptr<CAcceptedConnection> connection) {
    m_connection = std::move(connection);
}

void CStreamConnection::Offer(SnapshotBytes jpeg) {
    if (!jpeg || jpeg->empty()) return;
    m_next = std::move(jpeg);
    if (!m_part) BeginNextPart();
}

void CStreamConnection::BeginNextPart() {
    m_part = std::move(m_next);
    m_next.reset();
    m_partSent = 0;
    if (!m_part) return;
    m_partHead = StringFormat("--%s\r\nContent-Type: image/jpeg\r\nContent-Length: %zu\r\n\r\n",
                              kBoundary, m_part->size());
}

CStreamConnection::Progress CStreamConnection::Write() {
    if (!m_connection) return Progress::Failed;
    try {
        while (m_part) {
            const std::size_t headLength = m_partHead.size();
            const std::size_t bodyLength = m_part->size();
            const char* data;
            std::size_t left;
            if (m_partSent < headLength) {
                data = m_partHead.data() + m_partSent;
                left = headLength - m_partSent;
            } else if (m_partSent < headLength + bodyLength) {
                const std::size_t at = m_partSent - headLength;
                data = reinterpret_cast<const char*>(m_part->data()) + at;
                left = bodyLength - at;
            } else {
                const std::size_t at = m_partSent - headLength - bodyLength;
                data = kPartEnd + at;
                left = kPartEndLength - at;
            }
            const std::size_t sent = Socket().SendAvailable(data, left);
            if (sent == 0) return Progress::Blocked;
            m_partSent += sent;
            m_bytesSent += sent;
            m_progress = true;
            if (m_partSent == headLength + bodyLength + kPartEndLength) BeginNextPart();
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
