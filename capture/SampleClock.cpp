/*
 * Maps sample seconds onto the steady clock by adding them to an anchor, which moves when sample
 * times stop advancing or stray too far from arrival.
 */
#include "SampleClock.h"

#include <cmath>

CSampleClock::Clock::time_point CSampleClock::CaptureTime(double sampleTime,
                                                          Clock::time_point arrival) {
    if (!std::isfinite(sampleTime) || sampleTime < 0) {
        m_anchored = false;
        return arrival;
    }
    const auto sinceAnchor = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(sampleTime));
    const bool advances = m_anchored && sampleTime > m_lastSampleTime;
    m_lastSampleTime = sampleTime;
    if (advances) {
        const Clock::time_point captured = m_anchor + sinceAnchor;
        const Clock::duration drift = captured > arrival ? captured - arrival : arrival - captured;
        if (drift <= kLargestDrift) return captured;
    }
    // A sample of 5 s arriving at 100 s anchors at 95 s; one of 5.04 s then yields 100.04 s.
    m_anchor = arrival - sinceAnchor;
    m_anchored = true;
    return arrival;
}
