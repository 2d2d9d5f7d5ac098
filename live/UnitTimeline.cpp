/*
 * Moves encoder timestamps onto a pipeline's running time by adding one offset, kept between
 * calls. Stamp reads the arrival time from the source's clock and writes the result of Place as
 * both PTS and DTS. Place reuses the offset while its result stays near the arrival and after the
 * last place.
 */
#include "UnitTimeline.h"

#include <cstdlib>

namespace {

// The running time of the pipeline `element` is in, now; none while it has
// no clock (before it first plays).
GstClockTime RunningTimeOf(GstElement* element) {
    GstClock* clock = gst_element_get_clock(element);
    if (!clock) return GST_CLOCK_TIME_NONE;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(element);
    return now > base ? now - base : 0;
}

}  // namespace

void CUnitTimeline::Stamp(GstBuffer* unit, GstElement* source) {
    const GstClockTime arrival = RunningTimeOf(source);
    GST_BUFFER_PTS(unit) = GST_BUFFER_DTS(unit) =
        GST_CLOCK_TIME_IS_VALID(arrival) ? Place(GST_BUFFER_PTS(unit), arrival)
                                         : GST_CLOCK_TIME_NONE;
}

GstClockTime CUnitTimeline::Place(GstClockTime timestamp, GstClockTime arrival) {
    const bool placedBefore = GST_CLOCK_TIME_IS_VALID(m_last);
    GstClockTime place = arrival;
    if (GST_CLOCK_TIME_IS_VALID(timestamp)) {
        const GstClockTimeDiff kept = GstClockTimeDiff(timestamp) + m_offset;
        const bool keeps = m_started && placedBefore && kept > GstClockTimeDiff(m_last) &&
                           std::llabs(kept - GstClockTimeDiff(arrival)) <=
                               GstClockTimeDiff(kLargestDrift);
        if (!keeps) {
            // Not before the running time's start: a unit there would be cut.
            const GstClockTime first = arrival > kBehind ? arrival - kBehind : 0;
            // Arriving at 2000 ms with timestamp 100 ms, a unit goes to 1500 and the offset
            // becomes 1400; timestamp 167 then goes to 1567.
            m_offset = GstClockTimeDiff(first) - GstClockTimeDiff(timestamp);
            m_started = true;
            place = first;
        } else if (kept > GstClockTimeDiff(arrival + kLongestWait)) {
            // The offset drops by the whole wait, so later units keep their spacing from this
            // one's new place.
            m_offset -= kept - GstClockTimeDiff(arrival);
            place = arrival;
        } else {
            place = GstClockTime(kept);
        }
    }
    // Also catches units without a timestamp and new beginnings that land behind the last place:
    // one nanosecond later keeps places strictly rising.
    if (placedBefore && place <= m_last) place = m_last + 1;
    m_last = place;
    return place;
}
