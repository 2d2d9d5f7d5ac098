#include "Sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool ReadCounter(int fd) {
    uint64_t value = 0;
    return read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

}  // namespace

int WaitForAny(std::initializer_list<CWaitable*> objects, unsigned timeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(objects.size());
    for (CWaitable* object : objects) {
        short events = object->WaitsForWrite() ? POLLOUT : POLLIN;
        fds.push_back(pollfd{object->Fd(), events, 0});
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = timeoutMs == kInfinite ? -1 : RemainingMs(deadline);
        int ready = poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        if (ready == 0) return kWaitTimeout;
        int index = 0;
        for (CWaitable* object : objects) {
            const pollfd& p = fds[index];
            if (p.revents & POLLNVAL) return kWaitFailed;
            // A socket in error or hung up counts as ready: the caller's next
            // read or write reports what happened.
            if ((p.revents & (p.events | POLLERR | POLLHUP)) && object->TryConsume()) return index;
            ++index;
        }
        // Every ready object was taken by another waiter: wait again.
        for (pollfd& p : fds) p.revents = 0;
    }
}

int WaitForOne(CWaitable& object, unsigned timeoutMs) { return WaitForAny({&object}, timeoutMs); }

CEvent::CEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset) {
    m_fd = eventfd(initiallySet ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CEvent::~CEvent() {
    if (m_fd >= 0) close(m_fd);
}

void CEvent::Set() {
    uint64_t one = 1;
    // Only the counter's being non-zero matters, so a failed write of a
    // saturated counter changes nothing.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void CEvent::Reset() { ReadCounter(m_fd); }

bool CEvent::IsSet() const {
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

bool CEvent::TryConsume() { return m_manualReset ? IsSet() : ReadCounter(m_fd); }

CCountingEvent::CCountingEvent() { m_fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC); }

CCountingEvent::~CCountingEvent() {
    if (m_fd >= 0) close(m_fd);
}

void CCountingEvent::Signal() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void CCountingEvent::Clear() {
    while (ReadCounter(m_fd)) {
    }
}

// A semaphore eventfd gives one signal per read.
bool CCountingEvent::TryConsume() { return ReadCounter(m_fd); }

CTimer::CTimer() { m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC); }

CTimer::~CTimer() {
    if (m_fd >= 0) close(m_fd);
}

bool CTimer::Arm(unsigned firstMs, unsigned periodMs) {
    if (m_fd < 0) return false;
    ReadCounter(m_fd);  // a pending expiry of the previous arming is dropped
    itimerspec timing{};
    // A zero first expiry would disarm the timer; one nanosecond fires at once.
    timing.it_value.tv_sec = firstMs / 1000;
    timing.it_value.tv_nsec = static_cast<long>(firstMs % 1000) * 1000000L;
    if (firstMs == 0) timing.it_value.tv_nsec = 1;
    timing.it_interval.tv_sec = periodMs / 1000;
    timing.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    return timerfd_settime(m_fd, 0, &timing, nullptr) == 0;
}

bool CTimer::TryConsume() { return ReadCounter(m_fd); }

uint32_t TickCountMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
