// The rate the H.264 encode runs at: the capture's announced one while its
// frames keep to it, the frames' own otherwise, never a pause's.
#include <gtest/gtest.h>

#include <vector>

#include "CaptureRate.h"

using namespace std::chrono_literals;

namespace {

using Clock = CCaptureRate::Clock;

// `seconds` of frames `spacing` apart, from `from`; returns the time after the last.
Clock::time_point Frames(CCaptureRate& rate, Clock::time_point from, double seconds,
                         std::chrono::microseconds spacing) {
    // The time points are simulated: nothing sleeps, so three seconds of capture cost only the
    // calls to Observe. The end is exclusive, so 0.5 s at 133333 us gives four frames (0, 133, 267
    // and 400 ms). The returned time is one spacing past the last frame, which lets a following
    // run continue without a gap.
    Clock::time_point at = from;
    for (; at < from + std::chrono::duration<double>(seconds); at += spacing) rate.Observe(at);
    return at;
}

// Rounded to whole microseconds, so the rates are slightly off: 133333 us is 7.50002 frames a
// second, yet the tests expect exactly 15/2.
constexpr auto k15 = std::chrono::microseconds(66667);
constexpr auto k14 = std::chrono::microseconds(71429);
constexpr auto k10 = std::chrono::microseconds(100000);
constexpr auto k7_5 = std::chrono::microseconds(133333);

}  // namespace

TEST(CaptureRate, DeclaresTheAnnouncedRateWhileTheFramesKeepToItAndTheirOwnOtherwise) {
    struct Run {
        double seconds;
        std::chrono::microseconds spacing;
    };
    struct Case {
        const char* what;
        double announced;
        std::vector<Run> runs;  // a run of 0 s spacing is a pause of `spacing`
        FrameRate target;
    };
    // A target is the announced rate or the frames' own, as a fraction: 80000 us is 12.5 a second,
    // so 25/2. Frames at 14 are close enough to 15 to leave it standing, while 7.5 replaces it,
    // but only once enough frames have been seen.
    const Case cases[] = {
        {"frames at the announced rate", 15, {{3, k15}}, {15, 1}},
        {"a camera that slows down in low light", 15, {{3, k7_5}}, {15, 2}},
        {"a few frames dropped on the way", 15, {{3, k14}}, {15, 1}},
        {"a capture that named no rate", 0, {{3, k10}}, {10, 1}},
        {"nothing known yet", 0, {}, {}},
        {"too few frames to measure", 15, {{0.5, k7_5}}, {15, 1}},
        {"a slow stretch before a pause is forgotten", 15, {{3, k7_5}, {0, 3s}, {0.8, k15}},
         {15, 1}},
        {"a fractional announced rate", 29.97, {}, {2997, 100}},
        {"a fractional rate the frames show", 0, {{3, std::chrono::microseconds(80000)}}, {25, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCaptureRate rate;
        rate.Announce(c.announced);
        Clock::time_point at = Clock::now();
        for (const Run& run : c.runs) {
            // A pause moves the time on without observing a frame, so the object learns of it only
            // from the gap before the next one.
            at = run.seconds == 0 ? at + run.spacing : Frames(rate, at, run.seconds, run.spacing);
        }
        EXPECT_EQ(rate.Target(), c.target) << rate.Target().numerator << "/"
                                           << rate.Target().denominator;
    }
}

TEST(CaptureRate, AnEncodeDepartsOnlyWhenItsRateIsOffByMoreThanTheTolerance) {
    struct Case {
        const char* what;
        double announced;
        std::chrono::microseconds spacing;
        FrameRate running;
        bool departs;
    };
    // The cases bracket the tolerance: 14 against 15, about 7% off, is kept, and 10 against 15, a
    // third off, is not. An empty running rate departs whatever the frames show.
    const Case cases[] = {
        {"running at the frames' rate", 15, k15, {15, 1}, false},
        {"running at 15, frames at 7.5", 15, k7_5, {15, 1}, true},
        {"running at 15, frames at 14", 15, k14, {15, 1}, false},
        {"running at 7.5, frames back at 15", 15, k15, {15, 2}, true},
        {"running at 15 before capture said 10", 10, k10, {15, 1}, true},
        {"not running", 15, k15, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCaptureRate rate;
        rate.Announce(c.announced);
        Frames(rate, Clock::now(), 3, c.spacing);
        EXPECT_EQ(rate.Departs(c.running), c.departs);
    }
}

TEST(CaptureRate, AChangeOfRateUnderWayRestartsNothingUntilItHasSettled) {
    CCaptureRate rate;
    rate.Announce(15);
    auto at = Frames(rate, Clock::now(), 3, k15);
    // Six slow frames, too few to restart an encode for.
    at = Frames(rate, at, 0.7, k7_5);
    EXPECT_FALSE(rate.Departs({15, 1}));
    // Continues from the returned time, so the slow stretch grows to about 3.3 s unbroken instead
    // of starting over after a pause.
    Frames(rate, at, 2.5, k7_5);
    EXPECT_TRUE(rate.Departs({15, 1}));
    EXPECT_EQ(rate.Target(), (FrameRate{15, 2}));
}

TEST(CaptureRate, AnAnnouncementForgetsTheFramesOfTheCaptureBefore) {
    CCaptureRate rate;
    rate.Announce(15);
    const auto at = Frames(rate, Clock::now(), 3, k7_5);
    // Shows that the slow frames had taken effect; otherwise the checks after the new announcement
    // would prove nothing.
    ASSERT_EQ(rate.Target(), (FrameRate{15, 2}));
    rate.Announce(10);
    EXPECT_EQ(rate.Measured(), 0);
    EXPECT_EQ(rate.Target(), (FrameRate{10, 1}));
    // Follows on with no pause, so only the announcement can have cleared the older 7.5 frames.
    Frames(rate, at, 3, k10);
    EXPECT_EQ(rate.Target(), (FrameRate{10, 1}));
}
