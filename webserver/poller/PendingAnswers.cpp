/*
 * Carries each unfinished answer from a worker's hand-in to its end. Answers wait in a locked
 * inbox until Update gives each a token and a first Pump; from then on readiness reports and
 * expired deadlines lead back to it by that token. Begin must come before those calls, as they use
 * the poll set and deadline set it records.
 */
#include "PendingAnswers.h"

#include "SendQueue.h"

CPendingAnswers::~CPendingAnswers() { End(); }

void CPendingAnswers::HandIn(std::unique_ptr<CPendingAnswer> answer) {
    std::lock_guard lock(m_lock);
    m_handedIn.push_back(std::move(answer));
}

void CPendingAnswers::Begin(CEventPoll& poll, PollDeadlines& deadlines, KeepAlive keepAlive) {
    End();
    m_poll = &poll;
    m_deadlines = &deadlines;
    m_keepAlive = std::move(keepAlive);
}

void CPendingAnswers::Update() {
    std::vector<std::unique_ptr<CPendingAnswer>> joining;
    {
        // Only the swap is under the lock, so a worker handing in does not wait for the sends
        // below.
        std::lock_guard lock(m_lock);
        joining.swap(m_handedIn);
    }
    for (auto& answer : joining) {
        const std::uint64_t token = kTokenBit | m_nextToken++;
        Held& held =
            m_answers.emplace(token, Held{std::move(answer), CWriteTimeout(token)}).first->second;
        // Pump may erase the entry, so held must not be used after this call.
        Pump(token, held);
    }
}

void CPendingAnswers::OnReady(const CEventPoll::Ready& ready) {
    auto found = m_answers.find(ready.token);
    if (found == m_answers.end()) return;
    if (ready.failed && !ready.writable) {
        Close(ready.token);
        return;
    }
    Pump(ready.token, found->second);
}

void CPendingAnswers::Pump(std::uint64_t token, Held& held) {
    CPendingAnswer& answer = *held.answer;
    switch (answer.Write(answer.Socket())) {
        case CPendingAnswer::Progress::Done: {
            held.timeout.Stop(*m_deadlines);
            // Taken out first: the erase destroys held, while the answer must outlive it to give
            // up its connection. One not kept alive closes when done goes out of scope.
            std::unique_ptr<CPendingAnswer> done = std::move(held.answer);
            m_answers.erase(token);
            // Back to the waiting connections, whose hold arms it for the next request.
            if (done->KeepAlive()) m_keepAlive(done->TakeConnection());
            return;
        }
        case CPendingAnswer::Progress::Failed: Close(token); return;
        case CPendingAnswer::Progress::Blocked: break;
    }
    // An arming gives one report, so each blocked write has to arm again.
    if (!m_poll->ArmWritableOnce(answer.Socket().GetHandle(), token)) {
        Close(token);
        return;
    }
    // The time-out runs from the last byte the client took.
    if (answer.TakeProgress() || !held.timeout.Running()) {
        held.timeout.Start(*m_deadlines, answer.Socket().GetHandle(), answer.WriteTimeoutMs());
    }
}

void CPendingAnswers::Expire(std::uint64_t token) {
    auto found = m_answers.find(token);
    if (found == m_answers.end()) return;
    Held& held = found->second;
    const SocketHandle socket = held.answer->Socket().GetHandle();
    if (held.timeout.RenewedByProgress(*m_deadlines, socket, held.answer->WriteTimeoutMs())) {
        return;
    }
    // What the kernel still holds for a client that reads nothing is dropped at once.
    NetResetOnClose(socket);
    Close(token);
}

void CPendingAnswers::Close(std::uint64_t token) {
    auto found = m_answers.find(token);
    if (found == m_answers.end()) return;
    found->second.timeout.Stop(*m_deadlines);
    // Forget needs the handle while the socket is still open, so it comes before the erase.
    m_poll->Forget(found->second.answer->Socket().GetHandle());
    m_answers.erase(found);  // closes the connection
}

void CPendingAnswers::End() {
    std::vector<std::unique_ptr<CPendingAnswer>> handedIn;
    {
        std::lock_guard lock(m_lock);
        handedIn.swap(m_handedIn);
    }
    if (m_deadlines != nullptr) {
        // Clearing the map alone would leave deadlines in the shared set for tokens that no longer
        // exist.
        for (auto& entry : m_answers) entry.second.timeout.Stop(*m_deadlines);
    }
    m_answers.clear();
}
