#pragma once
// Readiness of many descriptors at once: each watched descriptor carries a
// token that comes back with its events. Watching is level-triggered: a
// descriptor with unread data is reported again on every wait. Watching once
// reports the descriptor one time and then leaves it in the set unarmed until
// it is armed again, from any thread.
#include <cstdint>

class CEventPoll {
public:
    CEventPoll();
    ~CEventPoll();
    CEventPoll(const CEventPoll&) = delete;
    CEventPoll& operator=(const CEventPoll&) = delete;

    bool IsValid() const { return m_fd >= 0; }

    // Watch fd for readable data (and for the peer's close, always reported);
    // a watch of fd already in the set is replaced. False (errno set) when
    // the system refuses.
    bool Watch(int fd, std::uint64_t token);
    // Whether a watched fd is also reported while it has room to write: for a
    // connection whose last send found its socket full. False (errno set)
    // when the system refuses.
    bool WatchWritable(int fd, std::uint64_t token, bool writable);
    // As Watch, once; then ArmOnce for each further report.
    bool WatchOnce(int fd, std::uint64_t token);
    // writable: also reported when it has room to send.
    bool ArmOnce(int fd, std::uint64_t token, bool writable = false);
    // Once, for room to send only (and for failure or hang-up, always
    // reported): an answer blocked on a full socket must not be woken by the
    // next request arriving, which waits for the answer to end.
    bool ArmWritableOnce(int fd, std::uint64_t token);
    // Stop watching fd; closing fd does the same.
    bool Forget(int fd);

    struct Ready {
        std::uint64_t token = 0;
        bool readable = false;  // data, or the end of it
        bool writable = false;  // room to send (only when asked for)
        bool failed = false;    // an error or a hang-up on the descriptor
    };
    // Waits up to timeoutMs (-1: no limit) and fills at most capacity entries.
    // The number filled, 0 after the time, -1 on failure (an interrupted wait
    // counts as 0).
    int Wait(Ready* ready, int capacity, int timeoutMs);

private:
    int m_fd = -1;
};
