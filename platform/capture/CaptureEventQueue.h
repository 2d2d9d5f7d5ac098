#pragma once
// The events of one capture graph, fetched by the UI thread. Producers are the
// framework's threads (the pipeline's streaming thread, the device monitor);
// each post wakes the UI thread through the notify function.
//
// A device can only be lost once before it returns and return once after it
// was lost: a pipeline error and the monitor's removal of the same unplugging
// give one loss, so the user sees one report.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

constexpr long kCaptureEventDeviceLost = 0x1F;

struct CaptureEvent {
    long code = 0;
    long param1 = 0;
    long param2 = 0;  // for kCaptureEventDeviceLost: 0 removed, 1 available again
};

class CaptureEventQueue {
public:
    explicit CaptureEventQueue(std::string deviceName);
    CaptureEventQueue(const CaptureEventQueue&) = delete;
    CaptureEventQueue& operator=(const CaptureEventQueue&) = delete;

    const std::string& DeviceName() const { return m_deviceName; }

    // Called on any thread, with no lock of the queue held; an empty function
    // stops the notifications (the owner does so before it goes away).
    void SetNotify(std::function<void()> notify);

    void PostDeviceRemoved();
    void PostDeviceReturned();

    // Takes the oldest event; false when there is none. Never waits.
    bool GetEvent(CaptureEvent& event);

private:
    void PostChange(bool lost);

    const std::string m_deviceName;
    std::mutex m_lock;  // guards every member below
    std::deque<CaptureEvent> m_events;
    bool m_lost = false;
    std::function<void()> m_notify;
    // Serialises the notify calls with SetNotify, so that once SetNotify has
    // returned the old function is never called again.
    std::mutex m_notifyLock;
};
