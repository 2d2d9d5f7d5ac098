#pragma once
// Guessing passwords through the web server: a client address whose logons
// fail kMaxFailures times within kFailureWindow is locked out for
// kLockoutTime, during which its logons are refused without asking the
// platform. Shared by every worker of a server; each call takes the lock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

class CLogonLockout {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::seconds kFailureWindow{60};
    static constexpr std::chrono::seconds kLockoutTime{60};

    // address: IPv4, network order.
    bool IsLockedOut(uint32_t address, Clock::time_point now);
    // Counts a failed logon; true when it is the one that starts a lockout.
    bool RecordFailure(uint32_t address, Clock::time_point now);

private:
    struct Record {
        std::deque<Clock::time_point> failures;  // within the window, oldest first
        Clock::time_point lockedUntil{};
    };
    // Forgets what no longer counts, so the table holds only recent failures.
    void Expire(Clock::time_point now);

    std::mutex m_lock;
    std::unordered_map<uint32_t, Record> m_records;  // guarded by m_lock
};
