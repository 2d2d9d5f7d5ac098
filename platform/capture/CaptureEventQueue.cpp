/*
 * Queues loss and return events under two locks, m_notifyLock taken before m_lock. Only the outer
 * one is held during the notify call, so the notify function may call GetEvent but must not post
 * to this queue or call SetNotify.
 */
#include "CaptureEventQueue.h"

#include <utility>

CaptureEventQueue::CaptureEventQueue(std::string deviceName)
    : m_deviceName(std::move(deviceName)) {}

void CaptureEventQueue::SetNotify(std::function<void()> notify) {
    std::lock_guard notifyLock(m_notifyLock);
    std::lock_guard lock(m_lock);
    m_notify = std::move(notify);
}

void CaptureEventQueue::PostDeviceRemoved() {
    PostChange(true);
}

void CaptureEventQueue::PostDeviceReturned() {
    PostChange(false);
}

void CaptureEventQueue::PostChange(bool lost) {
    std::lock_guard notifyLock(m_notifyLock);
    std::function<void()> notify;
    {
        std::lock_guard lock(m_lock);
        // A repeat of the present state adds no event: removed, removed, returned queues param2
        // values 0 and 1.
        if (m_lost == lost) return;
        m_lost = lost;
        m_events.push_back({kCaptureEventDeviceLost, 0, lost ? 0 : 1});
        notify = m_notify;
    }
    if (notify) notify();
}

bool CaptureEventQueue::GetEvent(CaptureEvent& event) {
    std::lock_guard lock(m_lock);
    if (m_events.empty()) return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}
