#pragma once
// When each sample was captured, on the steady clock the rest of the program
// times frames with. The capture graph stamps its samples in seconds of its
// own run; their spacing is the camera's, free of the jitter of the threads
// that carry a frame on. Each run of samples is anchored once, where its first
// sample arrives, and keeps the graph's spacing from there.
//
// Not thread-safe: the grabber calls it under its slot lock.
#include <chrono>

class CSampleClock {
public:
    using Clock = std::chrono::steady_clock;
    // A sample whose time, from the anchor, is further from its arrival than
    // this begins a new run: a paused graph resumes its sample times where it
    // stopped while the steady clock went on, and a jump of the graph's time
    // is no gap between frames.
    static constexpr std::chrono::seconds kLargestDrift{1};

    // The capture time of a sample of `sampleTime` seconds that arrives at
    // `arrival`. A time that is no number or negative gives the arrival, and
    // so does one that does not advance (a restarted graph counts from 0
    // again; a graph without times passes 0 each time): it begins a new run.
    Clock::time_point CaptureTime(double sampleTime, Clock::time_point arrival);

private:
    bool m_anchored = false;
    Clock::time_point m_anchor{};  // the steady time of sample time 0 in this run
    double m_lastSampleTime = 0;
};
