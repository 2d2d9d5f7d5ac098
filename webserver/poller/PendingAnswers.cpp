#include "PendingAnswers.h"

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
        std::lock_guard lock(m_lock);
        joining.swap(m_handedIn);
    }
    for (auto& answer : joining) {
        const std::uint64_t token = kTokenBit | m_nextToken++;
        Held& held = m_answers[token];
        held.deadline = PollDeadline{PollClock::time_point(), token};
        held.answer = std::move(answer);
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
            m_deadlines->erase(held.deadline);
            std::unique_ptr<CPendingAnswer> done = std::move(held.answer);
            m_answers.erase(token);
            // Back to the waiting connections, whose hold arms it for the next request.
            if (done->KeepAlive()) m_keepAlive(done->TakeConnection());
            return;
        }
        case CPendingAnswer::Progress::Failed: Close(token); return;
        case CPendingAnswer::Progress::Blocked: break;
    }
    if (!m_poll->ArmWritableOnce(answer.Socket().GetHandle(), token)) {
        Close(token);
        return;
    }
    // The time-out runs from the last byte the client took.
    if (answer.TakeProgress() || held.deadline.first == PollClock::time_point()) {
        m_deadlines->erase(held.deadline);
        held.deadline.first =
            PollClock::now() + std::chrono::milliseconds(answer.WriteTimeoutMs());
        m_deadlines->insert(held.deadline);
    }
}

void CPendingAnswers::Close(std::uint64_t token) {
    auto found = m_answers.find(token);
    if (found == m_answers.end()) return;
    m_deadlines->erase(found->second.deadline);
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
        for (const auto& entry : m_answers) m_deadlines->erase(entry.second.deadline);
    }
    m_answers.clear();
}
