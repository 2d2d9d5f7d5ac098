#pragma once
// What a worker needs of the poller that handed it a connection: giving back
// a connection it answered and keeps alive, handing over a live stream whose
// head is out, and saying it took a request so that one waiting for room may
// go. Any thread.
#include <memory>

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
    // Cheap when nothing waits.
    virtual void RoomForRequests() = 0;
    // Reserved before a stream is answered.
    virtual CStreamSlots& StreamSlots() = 0;

protected:
    ~IConnectionHolder() = default;
};
