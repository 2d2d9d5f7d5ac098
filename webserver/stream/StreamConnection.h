#pragma once
// One viewer of the live stream, as the poller holds it once the response
// head is out: the part being written, the newest part waiting behind it,
// and how much went out (parts as StreamPart.h composes them). Whatever ends the stream, destroying
// the record closes the connection and writes the stream's one access-log line with the bytes it
// sent. Used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "EncodeCache.h"
#include "PolledConnection.h"
#include "StreamSlots.h"

class LogXML;

// What the access-log line and the frame size of a stream come from.
struct StreamViewer {
    std::string client;  // as the access log names it
    std::string userName;
    std::string loggedLine;  // the request line with its password hidden
    int width = 0;           // as asked; 0 keeps the frame's size
    int height = 0;
    unsigned writeTimeoutMs = 0;  // a viewer that takes nothing for this long is closed
    LogXML* log = nullptr;        // not owned; null logs nothing
    const char* logUnit = "";     // the unit name the line is logged under
};

class CStreamConnection {
public:
    CStreamConnection(StreamViewer viewer, std::unique_ptr<CStreamSlots::Slot> slot);
    ~CStreamConnection();
    CStreamConnection(const CStreamConnection&) = delete;
    CStreamConnection& operator=(const CStreamConnection&) = delete;

    // The connection the head went out on; the stream owns it from now on.
    void Attach(std::unique_ptr<CPolledConnection> connection);
    CEventSocket& Socket() { return m_connection->m_Socket; }
    const StreamViewer& Viewer() const { return m_viewer; }

    // The newest frame's part. While a part is being written it waits behind
    // it, replacing (skipping) any part that waited before; so at most one
    // part is written and one waits, both shared with the other viewers.
    // Null or empty bytes are ignored.
    void Offer(SnapshotBytes part);

    enum class Progress {
        Idle,     // every offered part is out
        Blocked,  // the socket is full; the rest goes when it has room
        Failed,   // the send failed: the stream is over
    };
    // Writes what the socket takes now, without waiting.
    Progress Write();
    // Whether some of the current part is out since the last call.
    bool TakeProgress();

private:
    void LimitUnsentToThePart();

    StreamViewer m_viewer;
    std::unique_ptr<CStreamSlots::Slot> m_slot;
    std::unique_ptr<CPolledConnection> m_connection;

    SnapshotBytes m_part;  // the part being written; null when idle
    std::size_t m_partSent = 0;
    SnapshotBytes m_next;  // the newest part, waiting for the current one
    bool m_progress = false;
    std::size_t m_unsentLimit = 0;  // what the socket may hold unsent; 0 before the first part
    std::uint64_t m_bytesSent = 0;  // after the response head
};
