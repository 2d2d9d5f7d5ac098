#pragma once
// The answers the poller finishes for workers whose client's socket filled
// (CPendingAnswer): each is written when its socket has room, and closed
// when it takes nothing for its write time-out, counted from the last byte
// taken, or when a send fails. One done goes back to the poller's waiting
// connections when it is kept alive, else it is closed.
//
// The poller calls Begin, Update, OnReady, Expire and End on its own thread;
// the deadlines live in the poller's one deadline set, the tokens have their
// own bit so the poller can tell them from its own and the streams'.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "EventPoll.h"
#include "PendingAnswer.h"
#include "PollDeadlines.h"
#include "WriteTimeout.h"

class CPendingAnswers {
public:
    static constexpr std::uint64_t kTokenBit = std::uint64_t{1} << 62;
    static bool IsAnswerToken(std::uint64_t token) {
        return (token & kTokenBit) != 0 && (token >> 63) == 0;
    }
    // Takes a connection whose answer is out and which is kept alive.
    using KeepAlive = std::function<void(std::unique_ptr<CPolledConnection>)>;

    CPendingAnswers() = default;
    ~CPendingAnswers();  // End
    CPendingAnswers(const CPendingAnswers&) = delete;
    CPendingAnswers& operator=(const CPendingAnswers&) = delete;

    // Any thread: joins at the next Update; the caller wakes the poller.
    void HandIn(std::unique_ptr<CPendingAnswer> answer);

    // The poller thread's.
    void Begin(CEventPoll& poll, PollDeadlines& deadlines, KeepAlive keepAlive);
    void Update();
    void OnReady(const CEventPoll::Ready& ready);
    void Expire(std::uint64_t token);
    // Closes every answer. Idempotent.
    void End();

private:
    struct Held {
        std::unique_ptr<CPendingAnswer> answer;
        CWriteTimeout timeout;
    };

    void Pump(std::uint64_t token, Held& held);
    void Close(std::uint64_t token);

    std::mutex m_lock;  // guards the inbox; any thread
    std::vector<std::unique_ptr<CPendingAnswer>> m_handedIn;

    // The poller thread's own.
    CEventPoll* m_poll = nullptr;
    PollDeadlines* m_deadlines = nullptr;
    KeepAlive m_keepAlive;
    std::uint64_t m_nextToken = 0;
    std::map<std::uint64_t, Held> m_answers;
};
