// Where the encode's units go on a sending pipeline's running time: as far
// apart as their timestamps, from a little before the first arrived; never
// ahead of a unit's arrival; anew where an encode restarts or the timestamps
// drift off the arrivals; never back.
#include <gtest/gtest.h>

#include <vector>

#include "UnitTimeline.h"

namespace {

// Feeds units, each a timestamp with an arrival, into CUnitTimeline::Place and compares the
// returned places with a table. Units within a row share one timeline, so their order matters: an
// expected place builds on the units before it.
constexpr GstClockTime kMs = GST_MSECOND;
// The rows' timestamps lie about an hour in while arrivals lie within seconds of 0, so places must
// come from timestamp differences, not from the timestamps themselves.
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
    constexpr GstClockTime B = CUnitTimeline::kBehind;
    // The second row needs the upper limit: its second unit would go at 300 + 1000 = 1300 ms but
    // arrives at B + 400 ms, which is earlier only while B is under 900 ms.
    static_assert(B > 100 * kMs && B < 900 * kMs, "the arrivals below fit between");
    // The third row brackets how early a unit may come and still keep its place: 13 ms (133
    // against an arrival at 120) is waited out, 20 ms (200 against 180) moves it to its arrival,
    // and the next unit then counts from there: 180 + 66 = 246.
    const Case cases[] = {
        {"a slower key frame first: the others keep their spacing, not their arrival's",
         {{kHour, B + 54 * kMs, 54 * kMs},
          {kHour + 66 * kMs, B + 104 * kMs, 120 * kMs},
          {kHour + 133 * kMs, B + 180 * kMs, 187 * kMs},
          {kHour + 200 * kMs, B + 236 * kMs, 254 * kMs}}},
        {"a unit that comes before its place: placed at its arrival, the next ones after it",
         {{kHour, B + 300 * kMs, 300 * kMs},
          {kHour + 1000 * kMs, B + 400 * kMs, B + 400 * kMs},
          {kHour + 1066 * kMs, B + 480 * kMs, B + 466 * kMs}}},
        {"a unit that comes a moment before its place waits that moment",
         {{kHour, 54 * kMs, 0},
          {kHour + 66 * kMs, 60 * kMs, 66 * kMs},
          {kHour + 133 * kMs, 120 * kMs, 133 * kMs},
          {kHour + 200 * kMs, 180 * kMs, 180 * kMs},
          {kHour + 266 * kMs, 240 * kMs, 246 * kMs}}},
        {"a restarted encode counts from its own 0: placed anew",
         {{kHour + 500 * kMs, B + 100 * kMs, 100 * kMs},
          {kHour + 566 * kMs, B + 170 * kMs, 166 * kMs},
          {kHour, B + 400 * kMs, 400 * kMs},
          {kHour + 66 * kMs, B + 460 * kMs, 466 * kMs}}},
        {"timestamps that drift more than a second from the arrivals: placed anew",
         {{kHour, B, 0},
          {kHour + 66 * kMs, B + 66 * kMs, 66 * kMs},
          {kHour + 133 * kMs, B + 3000 * kMs, 3000 * kMs},
          {kHour + 200 * kMs, B + 3070 * kMs, 3067 * kMs}}},
        {"the first unit soon after the running time began: not before its start",
         {{kHour, 54 * kMs, 0}, {kHour + 66 * kMs, 104 * kMs, 66 * kMs}}},
        {"a unit without a timestamp goes at its arrival, the next one anew",
         {{GST_CLOCK_TIME_NONE, 40 * kMs, 40 * kMs},
          {kHour + 66 * kMs, B + 100 * kMs, 100 * kMs},
          {kHour + 133 * kMs, B + 160 * kMs, 167 * kMs}}},
        {"a place behind the last one given is moved just after it",
         {{kHour, B + 500 * kMs, 500 * kMs},
          {GST_CLOCK_TIME_NONE, 400 * kMs, 500 * kMs + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, so that no place carries over from the row before.
        CUnitTimeline timeline;
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            const Unit& unit = c.units[i];
            EXPECT_EQ(timeline.Place(unit.timestamp, unit.arrival), unit.place) << "unit " << i;
        }
    }
}
