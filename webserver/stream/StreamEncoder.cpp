/*
 * Passes frames to one worker thread through a single slot under a lock. NewFrame fills the slot
 * and signals; Run empties it, copies the sizes, then encodes and delivers with the lock released,
 * so a new frame need not wait for an encode. Stop sets a flag, wakes the worker and joins it.
 */
#include "StreamEncoder.h"

#include <system_error>

#include "Snapshot.h"
#include "StreamPart.h"

CStreamEncoder::~CStreamEncoder() {
    Stop();
}

bool CStreamEncoder::Start(Deliver deliver) {
    Stop();
    // Set without the lock: Stop has joined the old thread and the new one does not exist yet.
    m_deliver = std::move(deliver);
    {
        std::lock_guard lock(m_lock);
        m_stopping = false;
    }
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CStreamEncoder::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_waiting.reset();
    }
    m_changed.notify_all();
    // Joined outside the lock, which Run needs to see the flag; joinable() lets Stop run again
    // without a thread.
    if (m_thread.joinable()) m_thread.join();
}

void CStreamEncoder::NewFrame(SharedFrame frame) {
    {
        std::lock_guard lock(m_lock);
        if (m_sizes.empty()) return;
        m_waiting = std::move(frame);
    }
    m_changed.notify_one();
}

void CStreamEncoder::SetSizes(std::set<Size> sizes) {
    std::lock_guard lock(m_lock);
    m_sizes = std::move(sizes);
    if (m_sizes.empty()) m_waiting.reset();
}

void CStreamEncoder::Run() {
    for (;;) {
        SharedFrame frame;
        std::set<Size> sizes;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return m_stopping || m_waiting; });
            if (m_stopping) return;
            frame = std::move(m_waiting);
            m_waiting.reset();
            sizes = m_sizes;
        }
        Parts parts;
        for (const Size& size : sizes) {
            parts[size] = ComposeStreamPart(
                CachedSnapshot(frame, SnapshotFormat::Jpeg, size.first, size.second),
                frame->CaptureTime());
        }
        // The frame itself is let go here: the parts hold only its bytes.
        frame.reset();
        m_deliver(std::move(parts));
    }
}
