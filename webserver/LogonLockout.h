#pragma once
// Guessing passwords through the web server: a client whose logons fail
// kMaxFailures times within kFailureWindow is locked out for kLockoutTime,
// during which its logons are refused without being checked. A failure is a
// refused Basic logon or a wrong image, stream or WAP login; a logon that
// succeeds counts for nothing, and so does a query that names no user or no
// password (ImageRequest::loginGiven). Shared by every worker of a server;
// each call takes the lock.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class CLogonLockout {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::seconds kFailureWindow{60};
    static constexpr std::chrono::seconds kLockoutTime{60};

    // client: the address the access log names (behind a trusted proxy, the
    // forwarded client), so one forwarded client cannot lock out another.
    bool IsLockedOut(const std::string& client, Clock::time_point now);
    // Counts a failed logon; true when it is the one that starts a lockout.
    bool RecordFailure(const std::string& client, Clock::time_point now);
    // For the tests of the expiry: the clients the table holds a record for,
    // and how many times a record has been looked at to expire it so far.
    std::size_t RecordCount();
    std::size_t RecordsExamined();

private:
    struct Record {
        std::deque<Clock::time_point> failures;  // within the window, oldest first
        Clock::time_point lockedUntil{};
    };
    // A moment at which a client's record may have nothing left to count.
    struct Due {
        Clock::time_point when;
        std::string client;
    };
    // Forgets the records that no longer count. Only the records whose
    // moments have come are looked at, so a failure costs the same however
    // many clients the table holds: every failure and every lockout adds one
    // moment, and each is looked at once.
    void Expire(Clock::time_point now);

    std::mutex m_lock;
    std::unordered_map<std::string, Record> m_records;  // guarded by m_lock
    // Oldest first; the window and the lockout last equally long, so moments
    // added later come no earlier. Guarded by m_lock.
    std::deque<Due> m_due;
    std::size_t m_examined = 0;  // guarded by m_lock
};
