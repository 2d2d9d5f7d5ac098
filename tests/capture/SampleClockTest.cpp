// A sample's capture time: the graph's spacing from where its run began,
// a new run where the graph's time goes back, stands still or drifts off,
// the arrival where the graph gives no time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SampleClock.h"

using namespace std::chrono_literals;

namespace {

using Clock = CSampleClock::Clock;

struct Sample {
    double sampleTime;            // seconds, as the graph gives it
    Clock::duration arrival;      // from the test's start
    Clock::duration captured;     // the capture time expected, from the test's start
};

}  // namespace

TEST(SampleClock, KeepsTheGraphsSpacingWithinARunAndBeginsANewOneWhereItBreaks) {
    const double kNoNumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {"the arrival's jitter is not the frames' spacing",
         {{5.0, 0ms, 0ms}, {5.1, 130ms, 100ms}, {5.2, 190ms, 200ms}, {5.3, 330ms, 300ms}}},
        {"a graph that gives 0 each time (no times): each sample's arrival",
         {{0, 0ms, 0ms}, {0, 70ms, 70ms}, {0, 120ms, 120ms}}},
        {"a first sample at 0 anchors the run like any other",
         {{0, 10ms, 10ms}, {0.1, 130ms, 110ms}}},
        {"a restarted graph counts from 0 again: a new run where it arrives",
         {{8.0, 0ms, 0ms}, {8.1, 100ms, 100ms}, {0.0, 900ms, 900ms}, {0.1, 1030ms, 1000ms}}},
        {"a paused graph resumes its time where it stopped: a new run",
         {{2.0, 0ms, 0ms}, {2.1, 100ms, 100ms}, {2.2, 5000ms, 5000ms}, {2.3, 5120ms, 5100ms}}},
        {"the graph's time jumps ahead: a new run",
         {{1.0, 0ms, 0ms}, {9.0, 100ms, 100ms}, {9.1, 190ms, 200ms}}},
        {"a camera slower than a frame a second keeps its spacing",
         {{1.0, 0ms, 0ms}, {3.0, 2010ms, 2000ms}, {5.0, 3990ms, 4000ms}}},
        {"a time that is no number or negative: the arrival, then a new run",
         {{1.0, 0ms, 0ms}, {kNoNumber, 90ms, 90ms}, {-1.0, 150ms, 150ms}, {1.3, 210ms, 210ms},
          {1.4, 330ms, 310ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSampleClock clock;
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            const Sample& sample = c.samples[i];
            const Clock::duration got =
                clock.CaptureTime(sample.sampleTime, start + sample.arrival) - start;
            EXPECT_LE(std::llabs(std::chrono::duration_cast<std::chrono::microseconds>(
                                     got - sample.captured)
                                     .count()),
                      1)
                << "sample " << i << ": "
                << std::chrono::duration_cast<std::chrono::microseconds>(got).count() << " us";
        }
    }
}
