#pragma once
// The one H.264 encode of the composed frames that every H.264 viewer shares
// (RTSP today): appsrc ! videoconvert ! videoflip ! x264enc ! h264parse ! appsink.
// It runs only while a consumer is registered and stops kLinger after the
// last one leaves; a frame of another size restarts it at that size. It runs
// at the capture's rate as the frames show it (CCaptureRate): x264 shares the
// bitrate out per frame and counts key frames in frames, so the rate it is
// given must be the one the frames come at; a rate that departs restarts it at
// the new one. Each access unit goes to every consumer as a GstSample
// (byte-stream, SPS and PPS before every key frame, so a viewer can start at
// any key frame).
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CaptureRate.h"

class Image;

struct H264EncoderSettings {
    int bitrateKbps = 400;
    int keyFrameIntervalSeconds = 2;
    // The rate the capture negotiated, when it runs already; 0: not known
    // yet. AnnounceCaptureRate tells of later starts, and the frames' own
    // spacing wins over either.
    double frameRate = 0;
};

class CH264Encoder {
public:
    // Called on the encoder's streaming thread; must not block.
    using Consumer = std::function<void(GstSample* accessUnit)>;
    using ConsumerId = int;
    using Clock = CCaptureRate::Clock;
    static constexpr std::chrono::seconds kLinger{3};
    // Until the capture or its frames say otherwise.
    static constexpr FrameRate kAssumedRate{15, 1};

    explicit CH264Encoder(H264EncoderSettings settings);
    ~CH264Encoder();
    CH264Encoder(const CH264Encoder&) = delete;
    CH264Encoder& operator=(const CH264Encoder&) = delete;

    // The encode starts with the next frame and begins with a key frame.
    ConsumerId AddConsumer(Consumer consumer);
    void RemoveConsumer(ConsumerId id);
    // A viewer joined a stream that already runs: the next frame is a key frame.
    void RequestKeyFrame();

    // The capture (re)started at this negotiated rate (0: it did not say). A
    // running encode at another rate restarts at this one with its next frame.
    void AnnounceCaptureRate(double framesPerSecond);

    // The composed frame as the web server holds it (bottom-up BGR rows),
    // stamped with the time it was captured; the encoder keeps a reference
    // instead of a copy. Cheap while nobody watches. Without a time, now. A
    // frame with the time of the one before is that frame again: skipped.
    void PushFrame(std::shared_ptr<const Image> picture, Clock::time_point captureTime);
    void PushFrame(std::shared_ptr<const Image> picture) { PushFrame(std::move(picture), Clock::now()); }

    // For the tests and the start's summary.
    bool IsRunning() const;
    int ConsumerCount() const;
    int PipelineStarts() const { return m_starts.load(); }
    // The rate the running encode declares; unknown while it does not run.
    FrameRate RunningRate() const;
    std::string LastError() const;

private:
    bool StartPipeline(int width, int height, FrameRate rate);  // pipeline lock held
    void StopPipeline();                        // pipeline lock held
    GstClockTime TimestampOf(Clock::time_point captureTime);  // pipeline lock held
    void Deliver(GstSample* sample);
    void DrainBus();                            // pipeline lock held
    void LingerLoop();

    const H264EncoderSettings m_settings;

    mutable std::mutex m_pipelineLock;  // guards the pipeline members and m_error
    GstElement* m_pipeline = nullptr;
    GstElement* m_source = nullptr;
    GstElement* m_sink = nullptr;
    int m_width = 0;
    int m_height = 0;
    FrameRate m_runningRate;
    Clock::time_point m_firstCaptureTime{};  // of the running encode: its time 0
    GstClockTime m_lastTimestamp = GST_CLOCK_TIME_NONE;
    // The running encode's first unit, a key frame, has not gone out yet.
    // Set under the pipeline lock, cleared on the streaming thread.
    std::atomic<bool> m_firstUnitPending{false};
    std::string m_error;

    // Guards m_rate and m_lastCaptureTime; nothing else is taken while it is held.
    std::mutex m_rateLock;
    CCaptureRate m_rate;
    Clock::time_point m_lastCaptureTime{};  // of the last frame handed over

    std::mutex m_deliveryLock;  // held while consumers are called
    mutable std::mutex m_consumerLock;  // guards the consumers and the linger state
    std::map<ConsumerId, std::shared_ptr<Consumer>> m_consumers;
    ConsumerId m_nextId = 1;
    bool m_keyFrameWanted = false;
    std::chrono::steady_clock::time_point m_stopAt{};
    bool m_lingering = false;
    bool m_closing = false;
    std::condition_variable m_lingerWake;
    std::atomic<int> m_starts{0};
    std::thread m_lingerThread;  // stops the encode once nobody watched for kLinger
};
