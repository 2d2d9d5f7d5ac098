// Where the encode's units go on a sending pipeline's running time: as far
// apart as their timestamps, from where the first arrived; anew where an
// encode restarts or the timestamps drift off the arrivals; never back.
#include <gtest/gtest.h>

#include <vector>

#include "UnitTimeline.h"

namespace {

constexpr GstClockTime kMs = GST_MSECOND;
constexpr GstClockTime kHour = 3600 * GST_SECOND;

struct Unit {
    GstClockTime timestamp;  // as the encoder stamps it
    GstClockTime arrival;    // the pipeline's running time as it arrives
    GstClockTime place;      // expected
};

}  // namespace

TEST(UnitTimeline, KeepsTheTimestampsSpacingFromTheFirstArrivalAndNeverGoesBack) {
    struct Case {
        const char* what;
        std::vector<Unit> units;
    };
    const Case cases[] = {
        {"a slower key frame first: the others keep their spacing, not their arrival's",
         {{kHour, 54 * kMs, 54 * kMs},
          {kHour + 66 * kMs, 104 * kMs, 120 * kMs},
          {kHour + 133 * kMs, 180 * kMs, 187 * kMs},
          {kHour + 200 * kMs, 236 * kMs, 254 * kMs}}},
        {"a restarted encode counts from its own 0: placed anew where it arrives",
         {{kHour + 500 * kMs, 100 * kMs, 100 * kMs},
          {kHour + 566 * kMs, 170 * kMs, 166 * kMs},
          {kHour, 300 * kMs, 300 * kMs},
          {kHour + 66 * kMs, 360 * kMs, 366 * kMs}}},
        {"timestamps that drift more than a second from the arrivals: placed anew",
         {{kHour, 0, 0},
          {kHour + 66 * kMs, 66 * kMs, 66 * kMs},
          {kHour + 133 * kMs, 3000 * kMs, 3000 * kMs},
          {kHour + 200 * kMs, 3070 * kMs, 3067 * kMs}}},
        {"a unit without a timestamp goes at its arrival, the next one anew",
         {{GST_CLOCK_TIME_NONE, 40 * kMs, 40 * kMs},
          {kHour + 66 * kMs, 100 * kMs, 100 * kMs},
          {kHour + 133 * kMs, 160 * kMs, 167 * kMs}}},
        {"a place behind the last one given is moved just after it",
         {{kHour, 500 * kMs, 500 * kMs},
          {GST_CLOCK_TIME_NONE, 400 * kMs, 500 * kMs + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnitTimeline timeline;
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            const Unit& unit = c.units[i];
            EXPECT_EQ(timeline.Place(unit.timestamp, unit.arrival), unit.place) << "unit " << i;
        }
    }
}
