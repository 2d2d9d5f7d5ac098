#include "ConnectionPoller.h"

namespace {

constexpr std::uint64_t kWakeToken = 0;
constexpr int kReadyBatch = 64;

}  // namespace

CConnectionPoller::~CConnectionPoller() { Stop(); }

bool CConnectionPoller::Start(unsigned idleTimeoutMs, Handoff handoff) {
    Stop();
    m_idleTimeoutMs = idleTimeoutMs;
    m_handoff = std::move(handoff);
    m_poll = std::make_unique<CEventPoll>();
    m_wake = std::make_unique<CEvent>();
    if (!m_poll->IsValid() || !m_wake->IsValid() || !m_poll->Watch(m_wake->Fd(), kWakeToken)) {
        return false;
    }
    m_stopRequested = false;
    m_answers.Begin(*m_poll, m_deadlines,
                    [this](std::unique_ptr<CPolledConnection> kept) { Hold(std::move(kept)); });
    if (!m_streams.Begin(*m_poll, m_deadlines, [this] { m_wake->Set(); })) return false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        m_streams.End();
        return false;
    }
    std::lock_guard lock(m_lock);
    m_running = true;
    return true;
}

void CConnectionPoller::Hold(std::unique_ptr<CPolledConnection> connection) {
    const Clock::time_point now = Clock::now();
    bool wake;
    {
        std::lock_guard lock(m_lock);
        if (!m_running) return;  // the connection closes here
        // Handed in before it is armed, so that the poller finds it among
        // the handed-in ones when its first report comes.
        const int fd = connection->m_Socket.GetHandle();
        const bool returning = connection->m_PollToken != 0;
        // The start of its next request already here: no report will announce it.
        const bool buffered =
            connection->RequestStarted() || connection->m_Socket.HasBufferedInput();
        if (!returning) connection->m_PollToken = m_nextToken++;
        const std::uint64_t token = connection->m_PollToken;
        m_handedIn.push_back(HandedIn{std::move(connection), now});
        // A connection the system will not watch could never be answered.
        if (!(returning ? m_poll->ArmOnce(fd, token) : m_poll->WatchOnce(fd, token))) {
            m_handedIn.pop_back();
            return;
        }
        wake = buffered || now + std::chrono::milliseconds(m_idleTimeoutMs) < m_plannedWake;
    }
    if (wake) m_wake->Set();
}

void CConnectionPoller::HoldStream(std::unique_ptr<CStreamConnection> stream) {
    {
        std::lock_guard lock(m_lock);
        if (m_running) m_streams.HandIn(std::move(stream));
    }
    if (stream) return;  // ends (closed and logged) on leaving
    m_wake->Set();
}

void CConnectionPoller::HoldAnswer(std::unique_ptr<CPendingAnswer> answer) {
    {
        std::lock_guard lock(m_lock);
        if (!m_running) return;  // the connection closes here
        m_answers.HandIn(std::move(answer));
    }
    m_wake->Set();
}

void CConnectionPoller::RoomForRequests() {
    if (m_waitingForRoom.load()) m_wake->Set();
}

void CConnectionPoller::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_running = false;
    }
    if (!m_thread.joinable()) return;
    m_stopRequested = true;
    m_wake->Set();
    m_thread.join();
}

void CConnectionPoller::Run() {
    CEventPoll::Ready ready[kReadyBatch];
    while (!m_stopRequested.load()) {
        const int count = m_poll->Wait(ready, kReadyBatch, PlanWait());
        if (count < 0) break;
        // Before the reports: a report may be the first of a connection
        // handed in during the wait.
        TakeHandedIn();
        for (int i = 0; i < count; ++i) {
            if (ready[i].token == kWakeToken) {
                m_wake->TryConsume();
            } else if (CStreamSet::IsStreamToken(ready[i].token)) {
                m_streams.OnReady(ready[i]);
            } else if (CPendingAnswers::IsAnswerToken(ready[i].token)) {
                m_answers.OnReady(ready[i]);
            } else {
                OnReady(ready[i].token);
            }
        }
        m_streams.Update();
        m_answers.Update();
        CloseExpired();
        OfferReady();
    }
    CloseEverything();
}

void CConnectionPoller::TakeHandedIn() {
    std::vector<HandedIn> handedIn;
    {
        std::lock_guard lock(m_lock);
        handedIn.swap(m_handedIn);
    }
    for (HandedIn& item : handedIn) {
        const std::uint64_t token = item.connection->m_PollToken;
        Held& held = m_held[token];
        held.connection = std::move(item.connection);
        held.deadline = Deadline{Clock::time_point(), token};
        SetDeadline(held, item.since + std::chrono::milliseconds(m_idleTimeoutMs));
        // A kept-alive connection may hold its next request already: sent
        // behind the one just answered, or decrypted by TLS. No readiness of
        // its socket announces either.
        if (held.connection->RequestStarted() || held.connection->m_Socket.HasBufferedInput()) {
            OnReady(token);
        }
    }
}

int CConnectionPoller::PlanWait() {
    std::lock_guard lock(m_lock);
    // Handed in after this turn took them: taken at once.
    if (!m_handedIn.empty()) return 0;
    // Never later than one idle time-out from now: a connection handed in
    // from now on has its deadline no earlier, so handing in needs no wake.
    m_plannedWake = Clock::now() + std::chrono::milliseconds(m_idleTimeoutMs);
    if (!m_deadlines.empty()) m_plannedWake = std::min(m_plannedWake, m_deadlines.begin()->first);
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_plannedWake - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void CConnectionPoller::SetDeadline(Held& held, Clock::time_point when) {
    m_deadlines.erase(held.deadline);
    held.deadline = Deadline{when, held.deadline.second};
    m_deadlines.insert(held.deadline);
}

bool CConnectionPoller::HandshakeDone(std::uint64_t token, Held& held) {
    CEventSocket& socket = held.connection->m_Socket;
    if (!socket.HandshakePending()) return true;
    if (!socket.TlsReceivedAnything()) {
        switch (socket.TellOpening()) {
            case CTcpSocket::Opening::kNothingYet:
                if (!m_poll->ArmOnce(socket.GetHandle(), token)) Release(token);
                return false;
            case CTcpSocket::Opening::kPlain:
                held.connection->m_bPlainOnTlsPort = true;
                return true;
            case CTcpSocket::Opening::kTls:
            case CTcpSocket::Opening::kUnknown: break;
        }
    }
    const TlsStatus status = socket.ContinueHandshake();
    if (status == TlsStatus::kDone) return true;
    // The handshake keeps the deadline it had from the accept.
    if ((status == TlsStatus::kWantRead || status == TlsStatus::kWantWrite) &&
        m_poll->ArmOnce(socket.GetHandle(), token, status == TlsStatus::kWantWrite)) {
        return false;
    }
    std::unique_ptr<CPolledConnection> failed = Release(token);
    if (status == TlsStatus::kFailed && m_handshakeFailed && socket.TlsReceivedAnything()) {
        m_handshakeFailed(*failed, socket.TlsFailureReason());
    }
    return false;
}

void CConnectionPoller::OnReady(std::uint64_t token) {
    auto found = m_held.find(token);
    if (found == m_held.end()) return;
    Held& held = found->second;
    if (!HandshakeDone(token, held)) return;
    CPolledConnection& connection = *held.connection;
    const bool firstByte = !connection.RequestStarted();
    const bool headBefore = connection.HeadComplete();
    const CPolledConnection::ReadStep step = connection.ReadAvailable();
    if (step == CPolledConnection::ReadStep::NeedMore) {
        // The head has one deadline from its first byte, the body one from
        // the end of its head: bytes that trickle in never push either back.
        // A read that found nothing (a partial TLS record, say) starts no head.
        const bool headStarted = firstByte && connection.RequestStarted();
        const bool bodyStarted = !headBefore && connection.HeadComplete();
        if (headStarted || bodyStarted) {
            SetDeadline(held, Clock::now() + std::chrono::milliseconds(m_idleTimeoutMs));
        }
        if (!m_poll->ArmOnce(connection.m_Socket.GetHandle(), token)) Release(token);
        return;
    }
    std::unique_ptr<CPolledConnection> done = Release(token);
    // A failed read (the client closed or the read failed) closes the connection.
    if (step == CPolledConnection::ReadStep::Complete) m_ready.push_back(std::move(done));
}

std::unique_ptr<CPolledConnection> CConnectionPoller::Release(std::uint64_t token) {
    auto found = m_held.find(token);
    std::unique_ptr<CPolledConnection> connection = std::move(found->second.connection);
    m_deadlines.erase(found->second.deadline);
    m_held.erase(found);
    return connection;
}

void CConnectionPoller::CloseExpired() {
    const Clock::time_point now = Clock::now();
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        const std::uint64_t token = m_deadlines.begin()->second;
        if (CStreamSet::IsStreamToken(token)) {
            m_streams.Expire(token);
        } else if (CPendingAnswers::IsAnswerToken(token)) {
            m_answers.Expire(token);
        } else {
            Release(token);  // dropped: closed without an answer
        }
    }
}

void CConnectionPoller::OfferReady() {
    while (!m_ready.empty()) {
        // Only after an offer failed do workers wake this thread when they
        // free room: the offer is tried once more after saying so, so that
        // room freed in between is not missed.
        if (!m_handoff(m_ready.front().get())) {
            m_waitingForRoom = true;
            if (!m_handoff(m_ready.front().get())) return;
        }
        m_ready.front().release();
        m_ready.pop_front();
    }
    m_waitingForRoom = false;
}

void CConnectionPoller::CloseEverything() {
    m_streams.End();
    m_answers.End();
    m_deadlines.clear();
    m_held.clear();
    m_ready.clear();
    std::lock_guard lock(m_lock);
    m_handedIn.clear();
}
