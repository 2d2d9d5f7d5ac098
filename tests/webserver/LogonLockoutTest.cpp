// Lockout of client addresses that keep failing to log on, on a clock the test steers.
#include "LogonLockout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = CLogonLockout::Clock;

const std::string kClient = "127.0.0.1";
const std::string kOther = "127.0.0.2";

TEST(LogonLockout, TheFifthFailureWithinAMinuteLocksTheAddressOutForAMinute) {
    CLogonLockout lockout;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(lockout.RecordFailure(kClient, start + i * 10s));
        EXPECT_FALSE(lockout.IsLockedOut(kClient, start + i * 10s));
    }
    const Clock::time_point fifth = start + 50s;
    EXPECT_TRUE(lockout.RecordFailure(kClient, fifth));
    EXPECT_TRUE(lockout.IsLockedOut(kClient, fifth));
    EXPECT_TRUE(lockout.IsLockedOut(kClient, fifth + 59s));
    EXPECT_FALSE(lockout.IsLockedOut(kOther, fifth));
    EXPECT_FALSE(lockout.IsLockedOut(kClient, fifth + 60s));

    // After the lockout the count starts again from nothing.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(lockout.RecordFailure(kClient, fifth + 61s));
    EXPECT_FALSE(lockout.IsLockedOut(kClient, fifth + 61s));
    EXPECT_TRUE(lockout.RecordFailure(kClient, fifth + 62s));
}

TEST(LogonLockout, FailuresSpreadOverMoreThanAMinuteNeverLock) {
    CLogonLockout lockout;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(lockout.RecordFailure(kClient, start + i * 15s)) << i;
        EXPECT_FALSE(lockout.IsLockedOut(kClient, start + i * 15s)) << i;
    }
}

TEST(LogonLockout, EachAddressCountsItsOwnFailures) {
    CLogonLockout lockout;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(lockout.RecordFailure(kClient, now));
        EXPECT_FALSE(lockout.RecordFailure(kOther, now));
    }
    EXPECT_TRUE(lockout.RecordFailure(kOther, now));
    EXPECT_FALSE(lockout.IsLockedOut(kClient, now));
    EXPECT_TRUE(lockout.IsLockedOut(kOther, now));
}

TEST(LogonLockout, ClientsAreTheLoggedAddressesWhateverTheirForm) {
    CLogonLockout lockout;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < 5; ++i) lockout.RecordFailure("2001:db8::7", now);
    EXPECT_TRUE(lockout.IsLockedOut("2001:db8::7", now));
    EXPECT_FALSE(lockout.IsLockedOut("2001:db8::8", now));
}

// Issue 30 item 4: a failure does not walk the whole table; each record is
// looked at to expire it only when one of its moments has come.
TEST(LogonLockout, ExpiryLooksAtEachRecordOnlyWhenItsTimeHasCome) {
    CLogonLockout lockout;
    const Clock::time_point start = Clock::now();
    constexpr int kClients = 20000;
    for (int i = 0; i < kClients; ++i) lockout.RecordFailure("10.0." + std::to_string(i), start);
    EXPECT_EQ(lockout.RecordCount(), static_cast<std::size_t>(kClients));
    // Within the window nothing is due: 20,000 more failures look at nothing.
    for (int i = 0; i < kClients; ++i) lockout.RecordFailure("10.1." + std::to_string(i), start + 30s);
    EXPECT_EQ(lockout.RecordsExamined(), 0u);
    // Past the first window the first clients go, each looked at once.
    lockout.RecordFailure("10.2.0", start + 61s);
    EXPECT_EQ(lockout.RecordsExamined(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(lockout.RecordCount(), static_cast<std::size_t>(kClients) + 1);
    lockout.RecordFailure("10.2.1", start + 62s);
    EXPECT_EQ(lockout.RecordsExamined(), static_cast<std::size_t>(kClients));
    lockout.RecordFailure("10.2.2", start + 200s);
    EXPECT_EQ(lockout.RecordCount(), 1u);
}

TEST(LogonLockout, ALockedOutClientIsForgottenAfterItsLockout) {
    CLogonLockout lockout;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 5; ++i) lockout.RecordFailure(kClient, start);
    EXPECT_TRUE(lockout.IsLockedOut(kClient, start + 59s));
    lockout.RecordFailure(kOther, start + 61s);
    EXPECT_FALSE(lockout.IsLockedOut(kClient, start + 61s));
    EXPECT_EQ(lockout.RecordCount(), 1u);
}

}  // namespace
