#pragma once
// The frame rate the H.264 encode runs at: the rate the capture negotiated
// when it started, for as long as the frames keep to it, and otherwise the
// rate the frames really come at. x264 shares its bits out per frame of the
// rate it was given and counts its key-frame distance in frames, so a rate
// that is wrong by a factor makes the bitrate and the key-frame spacing wrong
// by the same factor. A camera that slows down in low light, or a UI thread
// that composes fewer frames than the camera sends, is caught here.
//
// Not thread-safe: the encoder guards it.
#include <chrono>
#include <deque>

struct FrameRate {
    int numerator = 0;  // 0: not known
    int denominator = 1;

    bool Known() const { return numerator > 0; }
    double PerSecond() const { return Known() ? double(numerator) / denominator : 0.0; }
    bool operator==(const FrameRate&) const = default;
};

class CCaptureRate {
public:
    using Clock = std::chrono::steady_clock;
    // Frames over this span measure the rate.
    static constexpr std::chrono::milliseconds kWindow{2000};
    // A rate the frames miss by more than this share is not the one they come at.
    static constexpr double kTolerance = 0.15;
    // The halves of the window agree this closely once a change has settled;
    // a few old frames left in the older half put it further out.
    static constexpr double kSteadiness = 0.05;

    // The capture (re)started at this negotiated rate (frames per second; 0 or
    // less when it did not say): frames of the capture before do not count.
    void Announce(double framesPerSecond);
    // A frame was handed over at this capture time.
    void Observe(Clock::time_point captureTime);

    // The announced rate while the measured one stays within kTolerance of it
    // (or nothing was measured yet), else the measured one to the half frame
    // per second; unknown when neither is.
    FrameRate Target() const;
    // The measured rate; 0 until the frames span half the window.
    double Measured() const;

    // True when an encode declaring `running` no longer matches the target,
    // and the frames' rate has settled: while a change is under way (the
    // older half of the window at the old rate) the encode waits, so that it
    // restarts once, at the new rate, not at each rate in between.
    bool Departs(FrameRate running) const;

private:
    // The first and second half of the window agree on the rate.
    bool Steady() const;

    FrameRate m_announced;
    std::deque<Clock::time_point> m_times;  // the frames of the last kWindow, oldest first
};

// The rate as the fraction a stream declares: whole numbers as n/1, others to
// a thousandth (29.97 as 2997/100, 7.5 as 15/2).
FrameRate FrameRateOf(double framesPerSecond);
