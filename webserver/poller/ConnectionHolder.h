#pragma once
// What a worker needs of the poller that handed it a connection: giving back
// a connection it answered and keeps alive, handing over a live stream whose
// head is out or an answer whose client's socket filled, and saying it took a
// request so that one waiting for room may go. Any thread.
#include <memory>

#include "PendingAnswer.h"
#include "PolledConnection.h"
#include "StreamConnection.h"
#include "StreamSlots.h"

class IConnectionHolder {
public:
    // Closes the connection when the poller does not run or the system will
    // not watch it.
    virtual void Hold(std::unique_ptr<CPolledConnection> connection) = 0;
    // Ends the stream (closed and logged) when the poller does not run.
    virtual void HoldStream(std::unique_ptr<CStreamConnection> stream) = 0;
    // The rest of an answer, with its connection attached; closed when the
    // poller does not run.
    virtual void HoldAnswer(std::unique_ptr<CPendingAnswer> answer) = 0;
    // Cheap when nothing waits.
    virtual void RoomForRequests() = 0;
    // Reserved before a stream is answered.
    virtual CStreamSlots& StreamSlots() = 0;

protected:
    ~IConnectionHolder() = default;
};
