#include "LogonLockout.h"

bool CLogonLockout::IsLockedOut(uint32_t address, Clock::time_point now) {
    std::lock_guard lock(m_lock);
    auto found = m_records.find(address);
    return found != m_records.end() && now < found->second.lockedUntil;
}

bool CLogonLockout::RecordFailure(uint32_t address, Clock::time_point now) {
    std::lock_guard lock(m_lock);
    Expire(now);
    Record& record = m_records[address];
    if (now < record.lockedUntil) return false;
    record.failures.push_back(now);
    if (static_cast<int>(record.failures.size()) < kMaxFailures) return false;
    record.failures.clear();
    record.lockedUntil = now + kLockoutTime;
    return true;
}

void CLogonLockout::Expire(Clock::time_point now) {
    for (auto it = m_records.begin(); it != m_records.end();) {
        Record& record = it->second;
        while (!record.failures.empty() && now - record.failures.front() >= kFailureWindow) {
            record.failures.pop_front();
        }
        if (record.failures.empty() && now >= record.lockedUntil) {
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
}
