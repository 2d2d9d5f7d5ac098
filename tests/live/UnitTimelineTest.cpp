// Where the encode's units go on a sending pipeline's running time: as far
// apart as their timestamps, from a little before the first arrived; never
// ahead of a unit's arrival; anew where an encode restarts or the timestamps
// drift off the arrivals; never back.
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
    static_assert(CUnitTimeline::kBehind == 100 * kMs, "the places below are 100 ms behind");
    const Case cases[] = {
        {"a slower key frame first: the others keep their spacing, not their arrival's",
         {{kHour, 154 * kMs, 54 * kMs},
          {kHour + 66 * kMs, 204 * kMs, 120 * kMs},
          {kHour + 133 * kMs, 280 * kMs, 187 * kMs},
          {kHour + 200 * kMs, 336 * kMs, 254 * kMs}}},
        {"a unit that comes before its place: placed at its arrival, the next ones after it",
         {{kHour, 300 * kMs, 200 * kMs},
          {kHour + 66 * kMs, 250 * kMs, 250 * kMs},
          {kHour + 133 * kMs, 400 * kMs, 317 * kMs}}},
        {"a restarted encode counts from its own 0: placed anew",
         {{kHour + 500 * kMs, 200 * kMs, 100 * kMs},
          {kHour + 566 * kMs, 270 * kMs, 166 * kMs},
          {kHour, 400 * kMs, 300 * kMs},
          {kHour + 66 * kMs, 460 * kMs, 366 * kMs}}},
        {"timestamps that drift more than a second from the arrivals: placed anew",
         {{kHour, 100 * kMs, 0},
          {kHour + 66 * kMs, 166 * kMs, 66 * kMs},
          {kHour + 133 * kMs, 3100 * kMs, 3000 * kMs},
          {kHour + 200 * kMs, 3170 * kMs, 3067 * kMs}}},
        {"the first unit soon after the running time began: not before its start",
         {{kHour, 54 * kMs, 0}, {kHour + 66 * kMs, 104 * kMs, 66 * kMs}}},
        {"a unit without a timestamp goes at its arrival, the next one anew",
         {{GST_CLOCK_TIME_NONE, 40 * kMs, 40 * kMs},
          {kHour + 66 * kMs, 200 * kMs, 100 * kMs},
          {kHour + 133 * kMs, 260 * kMs, 167 * kMs}}},
        {"a place behind the last one given is moved just after it",
         {{kHour, 600 * kMs, 500 * kMs},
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
