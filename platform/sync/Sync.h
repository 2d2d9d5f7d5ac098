#pragma once
// Waitable objects over file descriptors: eventfd events, timerfd timers,
// and any descriptor polled for readability or writability (sockets).
// WaitForAny waits on several of them at once; the first one in list order
// that is signalled and can be taken wins.
#include <cstdint>
#include <initializer_list>

constexpr unsigned kInfinite = 0xFFFFFFFFu;
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

class CWaitable {
public:
    virtual ~CWaitable() = default;
    virtual int Fd() const = 0;
    // Whether poll should look for writability instead of readable data.
    virtual bool WaitsForWrite() const { return false; }
    // Called once poll reports the descriptor ready: takes the signal (an
    // auto-reset event resets, a timer's expiry is read). False when
    // another waiter took it first.
    virtual bool TryConsume() = 0;
};

// Returns the index of the object that was taken, kWaitTimeout, or kWaitFailed.
int WaitForAny(std::initializer_list<CWaitable*> objects, unsigned timeoutMs);
int WaitForOne(CWaitable& object, unsigned timeoutMs);

// An auto-reset or manual-reset event.
class CEvent : public CWaitable {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false);
    ~CEvent() override;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Set();
    void Reset();
    // Whether the event is set, without taking it.
    bool IsSet() const;
    // True when the event was set within the time (an auto-reset event is taken).
    bool Wait(unsigned timeoutMs) { return WaitForOne(*this, timeoutMs) == 0; }

    int Fd() const override { return m_fd; }
    bool TryConsume() override;

private:
    int m_fd = -1;
    bool m_manualReset;
};

// A timer that is signalled once, or periodically, after it was armed.
class CTimer : public CWaitable {
public:
    CTimer();
    ~CTimer() override;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    // A zero period makes a one-shot timer; arming again restarts it.
    bool Arm(unsigned firstMs, unsigned periodMs = 0);

    int Fd() const override { return m_fd; }
    bool TryConsume() override;

private:
    int m_fd = -1;
};

// A count of signals, each taken by exactly one waiter: every waiter's poll
// wakes, one takes the signal and the others wait on.
class CCountingEvent : public CWaitable {
public:
    CCountingEvent();
    ~CCountingEvent() override;
    CCountingEvent(const CCountingEvent&) = delete;
    CCountingEvent& operator=(const CCountingEvent&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    void Signal();  // one more
    void Clear();   // takes every signal left

    int Fd() const override { return m_fd; }
    bool TryConsume() override;  // takes one

private:
    int m_fd = -1;
};

// Any descriptor, ready when poll says it is readable (or writable).
class CFdWaitable : public CWaitable {
public:
    explicit CFdWaitable(int fd, bool forWrite = false) : m_fd(fd), m_forWrite(forWrite) {}
    int Fd() const override { return m_fd; }
    bool WaitsForWrite() const override { return m_forWrite; }
    bool TryConsume() override { return true; }

private:
    int m_fd;
    bool m_forWrite;
};

// Milliseconds of a monotonic clock, wrapping like a tick count.
uint32_t TickCountMs();
