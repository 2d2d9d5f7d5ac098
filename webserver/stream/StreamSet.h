#pragma once
// The live streams the poller holds beside its waiting connections. Each new
// frame is encoded once per asked size (CStreamEncoder) and offered to every
// stream; a stream writes what its socket takes without waiting, and one
// whose socket stays full is watched for room instead of tried on every
// frame. A stream that takes nothing for its write time-out is reset; one
// whose client closes or sends garbage it cannot drop, or whose send fails,
// is closed.
//
// The poller calls Begin, Update, OnReady, Expire and End on its own thread;
// the stream deadlines live in the poller's one deadline set, the stream
// tokens have the top bit set so the poller can tell them from its own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "EventPoll.h"
#include "PollDeadlines.h"
#include "StreamConnection.h"
#include "StreamEncoder.h"
#include "StreamSlots.h"
#include "WriteTimeout.h"

class CStreamSet {
public:
    static constexpr std::uint64_t kTokenBit = std::uint64_t{1} << 63;
    static bool IsStreamToken(std::uint64_t token) { return (token & kTokenBit) != 0; }

    CStreamSet() = default;
    ~CStreamSet();  // End
    CStreamSet(const CStreamSet&) = delete;
    CStreamSet& operator=(const CStreamSet&) = delete;

    // Any thread.
    CStreamSlots& Slots() { return m_slots; }
    void NewFrame(SharedFrame frame) { m_encoder.NewFrame(std::move(frame)); }
    // A stream whose response head is out; it joins at the next Update.
    // The caller wakes the poller.
    void HandIn(std::unique_ptr<CStreamConnection> stream);

    // The poller thread's. wake makes the poller call Update soon.
    bool Begin(CEventPoll& poll, PollDeadlines& deadlines, std::function<void()> wake);
    // Takes the streams handed in and the parts of the newest frame.
    void Update();
    void OnReady(const CEventPoll::Ready& ready);
    // The deadline of token has passed.
    void Expire(std::uint64_t token);
    // Closes every stream and stops encoding. Idempotent.
    void End();

private:
    struct Held {
        std::unique_ptr<CStreamConnection> stream;
        CStreamEncoder::Size size;
        CWriteTimeout timeout;  // runs only while a part waits for room
        bool waitingForRoom = false;
    };

    void Join(std::unique_ptr<CStreamConnection> stream);
    void Offer(const CStreamEncoder::Parts& parts);
    void Pump(std::uint64_t token, Held& held);
    void Drain(std::uint64_t token, Held& held);
    void Close(std::uint64_t token);
    void CountSize(const CStreamEncoder::Size& size, int change);

    CStreamSlots m_slots;  // outlives every stream, which holds one of its slots
    CStreamEncoder m_encoder;

    std::mutex m_lock;  // guards the inbox; any thread
    std::vector<std::unique_ptr<CStreamConnection>> m_handedIn;
    std::unique_ptr<CStreamEncoder::Parts> m_newestParts;

    // The poller thread's own.
    CEventPoll* m_poll = nullptr;
    PollDeadlines* m_deadlines = nullptr;
    std::uint64_t m_nextToken = 0;
    std::map<std::uint64_t, Held> m_streams;
    std::map<CStreamEncoder::Size, int> m_sizeCounts;  // streams per asked size
};
