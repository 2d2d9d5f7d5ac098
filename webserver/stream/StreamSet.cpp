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
    const CStreamEncoder::Size size{stream->Viewer().width, stream->Viewer().height};
    Held& held = m_streams.emplace(token, Held{std::move(stream), size, CWriteTimeout(token)})
                     .first->second;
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
    const SocketHandle socket = held.stream->Socket().GetHandle();
    if (!blocked) {
        held.timeout.Stop(*m_deadlines);
    } else if (tookSome || !held.timeout.Running()) {
        held.timeout.Start(*m_deadlines, socket, held.stream->Viewer().writeTimeoutMs);
    }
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
    const SocketHandle socket = held.stream->Socket().GetHandle();
    if (held.timeout.RenewedByProgress(*m_deadlines, socket,
                                       held.stream->Viewer().writeTimeoutMs)) {
        return;
    }
    // Nobody reads what the kernel still holds for it: a reset drops it at
    // once instead of keeping it (and retrying it) for minutes.
    NetResetOnClose(socket);
    Close(token);
}

void CStreamSet::Close(std::uint64_t token) {
    auto found = m_streams.find(token);
    if (found == m_streams.end()) return;
    Held& held = found->second;
    held.timeout.Stop(*m_deadlines);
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
        for (auto& entry : m_streams) entry.second.timeout.Stop(*m_deadlines);
    }
    m_streams.clear();  // each closes its connection and logs its line
    m_sizeCounts.clear();
}
