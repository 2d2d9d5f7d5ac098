#include "StreamSet.h"

#include "NetErrors.h"
#include "SendQueue.h"

namespace {

constexpr std::size_t kDrainStep = 1024;

}  // namespace

CStreamSet::~CStreamSet() {
    End();
}

void CStreamSet::HandIn(std::unique_ptr<CStreamConnection> stream) {
    std::lock_guard lock(m_lock);
    m_handedIn.push_back(std::move(stream));
}

bool CStreamSet::Begin(CEventPoll& poll, PollDeadlines& deadlines, std::function<void()> wake) {
    End();
    m_poll = &poll;
    m_deadlines = &deadlines;
    return m_encoder.Start([this, wake = std::move(wake)](CStreamEncoder::Parts parts) {
        {
            std::lock_guard lock(m_lock);
            // A part not yet offered is replaced: only the newest frame counts.
            m_newestParts = std::make_unique<CStreamEncoder::Parts>(std::move(parts));
        }
        wake();
    });
}

void CStreamSet::Update() {
    std::vector<std::unique_ptr<CStreamConnection>> joining;
    std::unique_ptr<CStreamEncoder::Parts> parts;
    {
        std::lock_guard lock(m_lock);
        joining.swap(m_handedIn);
        parts = std::move(m_newestParts);
    }
    for (auto& stream : joining) Join(std::move(stream));
    if (parts) Offer(*parts);
}

void CStreamSet::Join(std::unique_ptr<CStreamConnection> stream) {
    const std::uint64_t token = kTokenBit | m_nextToken++;
    // A stream the system will not watch could never be written to: it ends here.
    if (!m_poll->Watch(stream->Socket().GetHandle(), token)) return;
    Held& held = m_streams[token];
    held.size = {stream->Viewer().width, stream->Viewer().height};
    held.deadline = PollDeadline{PollClock::time_point(), token};
    held.stream = std::move(stream);
    CountSize(held.size, +1);
    Pump(token, held);  // the part it came with
}

void CStreamSet::Offer(const CStreamEncoder::Parts& parts) {
    std::vector<std::uint64_t> tokens;
    tokens.reserve(m_streams.size());
    for (auto& [token, held] : m_streams) {
        const auto part = parts.find(held.size);
        if (part == parts.end()) continue;  // joined after the frame was encoded
        held.stream->Offer(part->second);
        // A full socket is tried again when it has room, not on every frame.
        if (!held.waitingForRoom) tokens.push_back(token);
    }
    for (std::uint64_t token : tokens) {
        auto found = m_streams.find(token);
        if (found != m_streams.end()) Pump(token, found->second);
    }
}

void CStreamSet::Pump(std::uint64_t token, Held& held) {
    const CStreamConnection::Progress progress = held.stream->Write();
    if (progress == CStreamConnection::Progress::Failed) {
        Close(token);
        return;
    }
    const bool blocked = progress == CStreamConnection::Progress::Blocked;
    if (blocked != held.waitingForRoom) {
        if (!m_poll->WatchWritable(held.stream->Socket().GetHandle(), token, blocked)) {
            Close(token);
            return;
        }
        held.waitingForRoom = blocked;
    }
    // The time-out runs from the last byte the viewer took while a part waits.
    const bool tookSome = held.stream->TakeProgress();
    if (!blocked) {
        m_deadlines->erase(held.deadline);
        held.deadline.first = PollClock::time_point();
    } else if (tookSome || held.deadline.first == PollClock::time_point()) {
        StartWriteTimeout(held);
    }
}

void CStreamSet::StartWriteTimeout(Held& held) {
    m_deadlines->erase(held.deadline);
    held.deadline.first =
        PollClock::now() + std::chrono::milliseconds(held.stream->Viewer().writeTimeoutMs);
    m_deadlines->insert(held.deadline);
    held.acknowledgedAtStart = Acknowledged(held);
}

std::uint64_t CStreamSet::Acknowledged(const Held& held) {
    std::uint64_t bytes = 0;
    // Without the count every expiry looks like a stall, as it did before it.
    NetBytesAcknowledged(held.stream->Socket().GetHandle(), &bytes);
    return bytes;
}

void CStreamSet::OnReady(const CEventPoll::Ready& ready) {
    auto found = m_streams.find(ready.token);
    if (found == m_streams.end()) return;
    if (ready.failed) {
        Close(ready.token);
        return;
    }
    if (ready.readable) {
        Drain(ready.token, found->second);
        found = m_streams.find(ready.token);
        if (found == m_streams.end()) return;
    }
    if (ready.writable) Pump(ready.token, found->second);
}

void CStreamSet::Drain(std::uint64_t token, Held& held) {
    // A viewer has nothing more to say; what it sends anyway is dropped, and
    // its end of the connection closing ends the stream.
    char scratch[kDrainStep];
    try {
        held.stream->Socket().Receive(scratch, sizeof scratch);
    } catch (const CWSocketException& e) {
        // Readiness without data of the viewer's own (part of a TLS record,
        // say) is no end.
        if (e.m_nWinsockError != kWsaEwouldblock) Close(token);
    }
}

void CStreamSet::Expire(std::uint64_t token) {
    auto found = m_streams.find(token);
    if (found == m_streams.end()) return;
    Held& held = found->second;
    // The socket reports room only once part of what it holds has gone, so a
    // viewer that reads slowly but steadily may have taken bytes unnoticed:
    // its time-out starts again from now.
    if (Acknowledged(held) != held.acknowledgedAtStart) {
        StartWriteTimeout(held);
        return;
    }
    // Nobody reads what the kernel still holds for it: a reset drops it at
    // once instead of keeping it (and retrying it) for minutes.
    NetResetOnClose(held.stream->Socket().GetHandle());
    Close(token);
}

void CStreamSet::Close(std::uint64_t token) {
    auto found = m_streams.find(token);
    if (found == m_streams.end()) return;
    Held& held = found->second;
    m_deadlines->erase(held.deadline);
    m_poll->Forget(held.stream->Socket().GetHandle());
    CountSize(held.size, -1);
    m_streams.erase(found);  // closes the connection and logs the stream
}

void CStreamSet::CountSize(const CStreamEncoder::Size& size, int change) {
    int& count = m_sizeCounts[size];
    count += change;
    const bool sizesChanged = (change > 0 && count == 1) || count == 0;
    if (count == 0) m_sizeCounts.erase(size);
    if (!sizesChanged) return;
    std::set<CStreamEncoder::Size> sizes;
    for (const auto& entry : m_sizeCounts) sizes.insert(entry.first);
    m_encoder.SetSizes(std::move(sizes));
}

void CStreamSet::End() {
    m_encoder.Stop();
    m_encoder.SetSizes({});
    std::vector<std::unique_ptr<CStreamConnection>> handedIn;
    {
        std::lock_guard lock(m_lock);
        handedIn.swap(m_handedIn);
        m_newestParts.reset();
    }
    if (m_deadlines != nullptr) {
        for (const auto& entry : m_streams) m_deadlines->erase(entry.second.deadline);
    }
    m_streams.clear();  // each closes its connection and logs its line
    m_sizeCounts.clear();
}
