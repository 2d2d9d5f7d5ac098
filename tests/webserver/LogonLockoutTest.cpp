// Lockout of client addresses that keep failing to log on, on a clock the test steers.
#include "LogonLockout.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = CLogonLockout::Clock;

constexpr uint32_t kClient = 0x0100007F;  // 127.0.0.1 in network order
constexpr uint32_t kOther = 0x0200007F;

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

}  // namespace
