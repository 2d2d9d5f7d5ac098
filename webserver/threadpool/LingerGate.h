#pragma once
// Lets a worker that has answered on a kept-alive connection wait a moment on
// that connection for the client's next request, rather than hand it back to
// the poller at once: for a client that asks again straight away, the
// poller's round (re-arm, report, read, queue, a worker's wake-up) costs more
// than the answer itself. A worker may begin to wait only while nothing is
// queued; each request queued later that no idle worker will take calls one
// waiting worker back to the queue, so no request waits for a waiting
// worker, and a directed request or the queue's close calls them all.
//
// Its owner, the queue, calls it under the queue's lock.
#include "Sync.h"

class CLingerGate {
public:
    // Whether a worker may wait now, with `pending` requests queued for any
    // worker; counts it as waiting if so.
    bool TryEnter(unsigned pending);
    // A wait is over; `called` when it ended by taking a call from Calls().
    void Leave(bool called);
    // A request was queued; `unserved` when the idle workers will not take it.
    void Queued(bool unserved);
    // Every waiting worker is wanted back.
    void CallAll();
    // What a waiting worker watches besides its connection: one call for
    // one worker.
    CWaitable& Calls() { return m_calls; }

private:
    CCountingEvent m_calls;
    unsigned m_waiting = 0;
    unsigned m_callsOut = 0;  // made and not yet taken
};
