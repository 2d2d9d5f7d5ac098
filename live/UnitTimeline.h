#pragma once
// Places the encode's access units on the running time of a pipeline that
// sends them (an RTSP media), keeping the spacing of their
// timestamps, which is the spacing of the frames' capture. Stamped as they
// arrive instead, the units would carry the jitter of the encode (a key frame
// takes longer) and a player reading the rate off the RTP timestamps would
// guess it wrong.
//
// The first unit is placed kBehind before it arrives, each later one as far
// after it as its timestamp is. A unit placed ahead of the running time
// waits for it in the pipeline: kBehind covers the encode's jitter and its
// start, and a unit that still arrives more than kLongestWait before its
// place moves the timeline back to its arrival. One that comes a moment
// early waits that moment instead: when the media's running time has only
// just begun, the first unit (the encode's slowest) cannot be placed far
// enough behind, and the units after it, a few milliseconds faster, would
// each move the timeline and break the spacing a player reads the rate from.
// The wait is bounded, and so is what it adds to the latency. A unit whose place
// would be behind the last one (a restarted encode counts from 0 again) or
// further than kLargestDrift from its arrival begins anew. Places never go
// backwards.
//
// Not thread-safe: a feed's units come one at a time, on the encoder's
// streaming thread.
#include <gst/gst.h>

class CUnitTimeline {
public:
    // An encode's first units come slowest (x264 starts with the first),
    // those after them faster until it has caught up: some 250 ms apart
    // under a sanitizer's load.
    static constexpr GstClockTime kBehind = 500 * GST_MSECOND;
    static constexpr GstClockTime kLargestDrift = GST_SECOND;
    static constexpr GstClockTime kLongestWait = 15 * GST_MSECOND;

    // Gives `unit`, stamped by the encoder, its place on the running time of
    // the pipeline that `source` feeds, as it arrives there. While that
    // pipeline has no clock yet, the unit goes unstamped: a source that
    // stamps what comes unstamped (do-timestamp) stamps it as it leaves.
    void Stamp(GstBuffer* unit, GstElement* source);

    // The running time to send a unit stamped `timestamp` at, arriving at
    // running time `arrival`. A unit without a timestamp goes at its arrival.
    GstClockTime Place(GstClockTime timestamp, GstClockTime arrival);

private:
    bool m_started = false;
    GstClockTimeDiff m_offset = 0;  // from a unit's timestamp to its place
    GstClockTime m_last = GST_CLOCK_TIME_NONE;  // the last place given
};
