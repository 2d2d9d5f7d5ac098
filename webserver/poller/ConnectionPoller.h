#pragma once
// The one thread that holds every connection no worker is answering: a new
// connection until its request has fully arrived, and a kept-alive one
// between requests. Workers then answer complete requests only, so clients
// that are slow, idle or gone cost a small record each, not a worker.
//
// Deadlines, all in one ordered set: a connection waiting for a request is
// closed after the idle time-out; once its first byte came, the whole request
// head must arrive within the idle time-out from that byte, and the body its
// head declares within the idle time-out from the head's end, however either
// trickles in. So a client that sends a byte now and then holds its record
// for two idle time-outs at most, and what each read costs does not grow
// with the bytes already there. A kept-alive connection handed back with the
// start of its next request already buffered (sent behind the answered one)
// is read at once.
//
// It also holds the live streams (CStreamSet): their writes, their write
// deadlines in the same set, and the wake for each new frame; and the answers
// whose client's socket filled before they were out (CPendingAnswers), which
// it finishes and then keeps alive or closes.
//
// A connection stays in the poll set from its first hold to its close, armed
// for one report at a time: the poller takes a complete request out of the
// set's reports without a system call, and a worker handing a kept-alive
// connection back arms it again itself. The poller never plans to sleep
// longer than one idle time-out, so a handed-in connection, whose deadline is
// no earlier, seldom needs to wake it: the connection's first report, or the
// planned wake, brings it in. Only one handed back with its next request
// already buffered wakes it, as no report would come for that.
//
// A TLS connection's handshake runs here too, as far as the socket allows at
// each readiness, within the idle time-out from the accept; one that fails
// is closed and reported once, and none ever reaches a worker.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConnectionHolder.h"
#include "EventPoll.h"
#include "PendingAnswers.h"
#include "PollDeadlines.h"
#include "PolledConnection.h"
#include "StreamSet.h"
#include "Sync.h"

class CConnectionPoller : public IConnectionHolder {
public:
    // Offers a connection whose record says its request is complete to the
    // workers. True: the callee owns it now. False: no room for it
    // now; the poller keeps it and offers it again after RoomForRequests.
    using Handoff = std::function<bool(CPolledConnection*)>;
    // Told about a connection closed because its TLS handshake failed after
    // the peer had sent something (a connection that said nothing is no
    // attempt worth a line), with OpenSSL's reason. Poller thread.
    using HandshakeFailed = std::function<void(const CPolledConnection&, const std::string&)>;

    CConnectionPoller() = default;
    ~CConnectionPoller();  // Stop
    CConnectionPoller(const CConnectionPoller&) = delete;
    CConnectionPoller& operator=(const CConnectionPoller&) = delete;

    // False (errno set) when the system gives no poll set, event or thread.
    bool Start(unsigned idleTimeoutMs, Handoff handoff);
    // Set before Start.
    void SetHandshakeReport(HandshakeFailed report) { m_handshakeFailed = std::move(report); }
    // Takes a newly accepted connection, or one a worker has answered and
    // keeps alive. Closes it when the poller does not run or the system will
    // not watch it. Any thread.
    void Hold(std::unique_ptr<CPolledConnection> connection) override;
    // A worker has taken a request: a connection the poller could not hand
    // over may go now. Any thread; cheap when nothing waits.
    void RoomForRequests() override;
    // Ends the thread and closes every connection and stream it holds. Idempotent.
    void Stop();

    // The rest of an answer a worker could not send without waiting. Any thread.
    void HoldAnswer(std::unique_ptr<CPendingAnswer> answer) override;

    // Live streams. Any thread.
    // A stream whose response head is out; ends it when the poller does not run.
    void HoldStream(std::unique_ptr<CStreamConnection> stream) override;
    // A new frame for the streams: cheap, nothing happens without one.
    void NewFrame(SharedFrame frame) { m_streams.NewFrame(std::move(frame)); }
    CStreamSlots& StreamSlots() override { return m_streams.Slots(); }

private:
    using Clock = PollClock;
    using Deadline = PollDeadline;

    // What the poller keeps per connection; the record travels to the worker
    // and back, this stays.
    struct Held {
        std::unique_ptr<CPolledConnection> connection;
        Deadline deadline;
    };
    // A connection handed in, waiting for the poller to take it in.
    struct HandedIn {
        std::unique_ptr<CPolledConnection> connection;
        Clock::time_point since;
    };

    void Run();
    void TakeHandedIn();
    // Plans the next wait; its time-out in ms (-1: none).
    int PlanWait();
    void OnReady(std::uint64_t token);
    // False when the connection was closed or its handshake is still going.
    bool HandshakeDone(std::uint64_t token, Held& held);
    void SetDeadline(Held& held, Clock::time_point when);
    // Hands a held connection out of the poller's care; it stays in the poll
    // set unarmed until it is handed back or closed.
    std::unique_ptr<CPolledConnection> Release(std::uint64_t token);
    void CloseExpired();
    void OfferReady();
    void CloseEverything();

    unsigned m_idleTimeoutMs = 0;
    Handoff m_handoff;
    HandshakeFailed m_handshakeFailed;
    std::unique_ptr<CEventPoll> m_poll;
    std::unique_ptr<CEvent> m_wake;
    std::thread m_thread;

    CStreamSet m_streams;  // declared before the lock that guards its hand-in
    CPendingAnswers m_answers;

    std::mutex m_lock;  // guards the fields below and stream hand-ins; any thread
    bool m_running = false;
    std::vector<HandedIn> m_handedIn;
    std::uint64_t m_nextToken = 1;  // 0 is the wake event
    // When the poller's current wait ends at the latest: a connection handed
    // in with a later deadline needs no wake-up.
    Clock::time_point m_plannedWake = Clock::time_point::max();

    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_waitingForRoom{false};

    // The poller thread's own.
    std::map<std::uint64_t, Held> m_held;
    PollDeadlines m_deadlines;
    std::deque<std::unique_ptr<CPolledConnection>> m_ready;  // complete, waiting for room
};
