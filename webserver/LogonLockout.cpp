/*
 * Counts failed logons per client and locks a client out at the limit. RecordFailure queues in
 * m_due the moment each failure or lockout runs out. Expire, which takes no lock itself and relies
 * on its caller's, works through the moments that have come and erases records with nothing left
 * to count.
 */
#include "LogonLockout.h"

bool CLogonLockout::IsLockedOut(const std::string& client, Clock::time_point now) {
    std::lock_guard lock(m_lock);
    auto found = m_records.find(client);
    return found != m_records.end() && now < found->second.lockedUntil;
}

bool CLogonLockout::RecordFailure(const std::string& client, Clock::time_point now) {
    std::lock_guard lock(m_lock);
    // Expire may erase this client's record, so it runs before the reference is taken.
    Expire(now);
    Record& record = m_records[client];
    if (now < record.lockedUntil) return false;
    while (!record.failures.empty() && now - record.failures.front() >= kFailureWindow) {
        record.failures.pop_front();
    }
    record.failures.push_back(now);
    if (static_cast<int>(record.failures.size()) < kMaxFailures) {
        m_due.push_back({now + kFailureWindow, client});
        return false;
    }
    // Failures at 0, 10, 20, 30 and 40 s lock until 100 s; counting then starts from zero.
    record.failures.clear();
    record.lockedUntil = now + kLockoutTime;
    m_due.push_back({record.lockedUntil, client});
    return true;
}

std::size_t CLogonLockout::RecordCount() {
    std::lock_guard lock(m_lock);
    return m_records.size();
}

std::size_t CLogonLockout::RecordsExamined() {
    std::lock_guard lock(m_lock);
    return m_examined;
}

void CLogonLockout::Expire(Clock::time_point now) {
    while (!m_due.empty() && m_due.front().when <= now) {
        auto found = m_records.find(m_due.front().client);
        m_due.pop_front();
        // An earlier moment of the same client may have erased the record already.
        if (found == m_records.end()) continue;
        ++m_examined;
        Record& record = found->second;
        while (!record.failures.empty() && now - record.failures.front() >= kFailureWindow) {
            record.failures.pop_front();
        }
        if (record.failures.empty() && now >= record.lockedUntil) m_records.erase(found);
    }
}
