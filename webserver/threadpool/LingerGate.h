#pragma once
// Lets a worker that has answered on a kept-alive connection wait a moment on
// that connection for the client's next request, rather than hand it back to
// the poller at once: for a client that asks again straight away, the
// poller's round (re-arm, report, read, queue, a worker's wake-up) costs more
// than the answer itself. A worker may wait only while nothing is queued and
// another worker is idle, so that no request ever waits for a waiting
// worker; when requests come that the idle workers cannot take, the gate
// opens and every waiting worker comes back to the queue at once.
//
// Its owner, the queue, calls it under the queue's lock.
#include "Sync.h"

class CLingerGate {
public:
    // Whether a worker may wait now, with `pending` requests queued for any
    // worker and `idle` workers waiting for one; counts it as waiting if so.
    bool TryEnter(unsigned pending, unsigned idle);
    void Leave();
    // A request was queued that the idle workers may not take: the waiting
    // workers are wanted. Also when the queue closes.
    void Queued(bool unserved);
    // Ready while the gate is open: what a waiting worker watches.
    CWaitable& Opened() { return m_open; }

private:
    CEvent m_open{/*manualReset=*/true};
    unsigned m_waiting = 0;
    bool m_isOpen = false;  // what the event says, known without a system call
};
