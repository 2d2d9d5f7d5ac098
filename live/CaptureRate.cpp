#include "CaptureRate.h"

#include <cmath>
#include <numeric>

namespace {
// A pause or a stall is not a rate: frames further apart than this begin a
// new measurement (so a camera slower than one frame a second keeps its
// announced rate).
constexpr std::chrono::milliseconds kLongestGap{1000};
constexpr std::size_t kMostFrames = 512;  // 2 s at 256 fps
}  // namespace

FrameRate FrameRateOf(double framesPerSecond) {
    if (!(framesPerSecond > 0)) return {};
    const double whole = std::round(framesPerSecond);
    if (std::fabs(framesPerSecond - whole) < 0.005) return {static_cast<int>(whole), 1};
    int numerator = static_cast<int>(std::lround(framesPerSecond * 1000));
    int denominator = 1000;
    const int common = std::gcd(numerator, denominator);
    return {numerator / common, denominator / common};
}

void CCaptureRate::Announce(double framesPerSecond) {
    m_announced = FrameRateOf(framesPerSecond);
    m_times.clear();
}

void CCaptureRate::Observe(Clock::time_point captureTime) {
    if (!m_times.empty() &&
        (captureTime < m_times.back() || captureTime - m_times.back() > kLongestGap)) {
        m_times.clear();
    }
    m_times.push_back(captureTime);
    while (m_times.size() > kMostFrames || captureTime - m_times.front() > kWindow) {
        m_times.pop_front();
    }
}

double CCaptureRate::Measured() const {
    if (m_times.size() < 3) return 0;
    const std::chrono::duration<double> span = m_times.back() - m_times.front();
    if (span < kWindow / 2) return 0;
    return static_cast<double>(m_times.size() - 1) / span.count();
}

FrameRate CCaptureRate::Target() const {
    const double measured = Measured();
    if (measured == 0) return m_announced;
    if (m_announced.Known() &&
        std::fabs(measured / m_announced.PerSecond() - 1) <= kTolerance) {
        return m_announced;
    }
    // Half frames per second: a sane rate to declare (7.5 stays 7.5) that
    // the jitter of a few frames does not change.
    return FrameRateOf(std::max(1.0, std::round(measured * 2) / 2));
}

bool CCaptureRate::Steady() const {
    if (Measured() == 0) return true;  // nothing measured: the announced rate holds
    const Clock::time_point middle = m_times.front() + (m_times.back() - m_times.front()) / 2;
    auto rateOf = [](auto first, auto last) {
        const std::chrono::duration<double> span = *(last - 1) - *first;
        return span.count() > 0 ? static_cast<double>(last - first - 1) / span.count() : 0.0;
    };
    auto split = m_times.begin();
    while (split != m_times.end() && *split <= middle) ++split;
    if (split - m_times.begin() < 2 || m_times.end() - split < 2) return false;
    const double older = rateOf(m_times.begin(), split);
    const double newer = rateOf(split - 1, m_times.end());  // the interval across the middle counts once
    return older > 0 && std::fabs(newer / older - 1) <= kSteadiness;
}

bool CCaptureRate::Departs(FrameRate running) const {
    const FrameRate target = Target();
    if (!target.Known() || !Steady()) return false;
    if (!running.Known()) return true;
    return std::fabs(target.PerSecond() / running.PerSecond() - 1) > kTolerance;
}
