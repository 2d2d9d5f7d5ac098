#include "H264Encoder.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Image.h"

namespace {

std::string PipelineText(const H264EncoderSettings& s, int width, int height, FrameRate rate) {
    const int keyFrameDistance = std::max(
        1, static_cast<int>(std::lround(rate.PerSecond() * s.keyFrameIntervalSeconds)));
    // Frames arrive as the window shows them, bottom row first: converted to
    // I420 first, the flip moves a third of the bytes it would move in BGR.
    // A slow encode drops the older waiting frame, never delays the newest.
    // The frames carry their capture times; x264 (constant rate under the
    // zero-latency tuning) takes its bits per frame from the caps' rate.
    return "appsrc name=src is-live=true format=time block=false"
           " max-buffers=2 leaky-type=downstream"
           " caps=video/x-raw,format=BGR,width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=" +
           std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator) +
           " ! videoconvert ! video/x-raw,format=I420 ! videoflip video-direction=vert"
           " ! x264enc tune=zerolatency speed-preset=superfast bframes=0"
           " bitrate=" + std::to_string(s.bitrateKbps) +
           " key-int-max=" + std::to_string(keyFrameDistance) +
           // Key frames on the interval and on request only: x264's own at
           // scene cuts came every second or so on a scrolling picture (and
           // on every jolt of a camera), each costing a key frame's bits.
           " option-string=scenecut=0" +
           // Main: every H.264 WebRTC browser offers it (Chromium offers no
           // plain High), and every player decodes it.
           " ! video/x-h264,profile=main,stream-format=byte-stream,alignment=au"
           " ! h264parse config-interval=-1"
           " ! appsink name=sink sync=false max-buffers=8 drop=true";
}

void DropHeldPicture(gpointer holder) {
    delete static_cast<std::shared_ptr<const Image>*>(holder);
}

}  // namespace

CH264Encoder::CH264Encoder(H264EncoderSettings settings) : m_settings(settings) {
    m_rate.Announce(settings.frameRate);
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        m_error = error ? error->message : "GStreamer cannot start";
        g_clear_error(&error);
    }
    m_lingerThread = std::thread([this] { LingerLoop(); });
}

CH264Encoder::~CH264Encoder() {
    {
        std::lock_guard lock(m_consumerLock);
        m_closing = true;
    }
    m_lingerWake.notify_all();
    m_lingerThread.join();
    std::lock_guard lock(m_pipelineLock);
    StopPipeline();
}

CH264Encoder::ConsumerId CH264Encoder::AddConsumer(Consumer consumer) {
    std::lock_guard lock(m_consumerLock);
    const ConsumerId id = m_nextId++;
    m_consumers[id] = std::make_shared<Consumer>(std::move(consumer));
    m_lingering = false;
    m_keyFrameWanted = true;
    return id;
}

void CH264Encoder::RemoveConsumer(ConsumerId id) {
    {
        std::lock_guard lock(m_consumerLock);
        if (m_consumers.erase(id) == 0) return;
        if (m_consumers.empty()) {
            m_lingering = true;
            m_stopAt = std::chrono::steady_clock::now() + kLinger;
        }
    }
    m_lingerWake.notify_all();
    // A delivery under way may still call the consumer; once it is over, the
    // caller may free what the consumer refers to.
    std::lock_guard delivering(m_deliveryLock);
}

void CH264Encoder::RequestKeyFrame() {
    std::lock_guard lock(m_consumerLock);
    m_keyFrameWanted = true;
}

void CH264Encoder::AnnounceCaptureRate(double framesPerSecond) {
    std::lock_guard lock(m_rateLock);
    m_rate.Announce(framesPerSecond);
}

void CH264Encoder::PushFrame(std::shared_ptr<const Image> picture, Clock::time_point captureTime) {
    if (!picture || picture->GetBitsPerPixel() != 24 || picture->GetWidth() <= 0 ||
        picture->GetHeight() <= 0) {
        return;
    }
    {
        std::lock_guard lock(m_rateLock);
        // A frame painted again, without a new sample in between, comes
        // again with its capture time: it is no new picture of the stream.
        if (captureTime == m_lastCaptureTime) return;
        m_lastCaptureTime = captureTime;
        // Measured while nobody watches too, so the first viewer's encode
        // starts at the rate the frames come at.
        m_rate.Observe(captureTime);
    }
    bool keyFrame = false;
    {
        std::lock_guard lock(m_consumerLock);
        if (m_consumers.empty()) return;
        keyFrame = std::exchange(m_keyFrameWanted, false);
    }
    std::lock_guard lock(m_pipelineLock);
    DrainBus();
    const int width = picture->GetWidth(), height = picture->GetHeight();
    FrameRate rate;
    bool rateDeparts;
    {
        std::lock_guard lock(m_rateLock);
        rate = m_rate.Target();
        rateDeparts = m_rate.Departs(m_runningRate);
    }
    if (m_pipeline && (width != m_width || height != m_height || rateDeparts)) StopPipeline();
    if (!m_pipeline) {
        if (!StartPipeline(width, height, rate.Known() ? rate : kAssumedRate)) return;
        m_firstCaptureTime = captureTime;
    }
    // A new encode begins with a key frame: whoever joined before its first
    // unit went out gets that one.
    if (m_firstUnitPending) keyFrame = false;
    const gsize size = static_cast<gsize>(picture->GetStride()) * static_cast<gsize>(height);
    auto* data = const_cast<std::uint8_t*>(picture->GetBits());
    GstBuffer* buffer = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, data, size, 0, size,
        new std::shared_ptr<const Image>(std::move(picture)), DropHeldPicture);
    GST_BUFFER_PTS(buffer) = TimestampOf(captureTime);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(
        GST_SECOND, m_runningRate.denominator, m_runningRate.numerator);
    if (keyFrame) {
        gst_element_send_event(
            m_sink, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    }
    gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer);
}

GstClockTime CH264Encoder::TimestampOf(Clock::time_point captureTime) {
    // The capture time from the encode's first frame, never behind the last.
    GstClockTime timestamp = 0;
    if (captureTime > m_firstCaptureTime) {
        timestamp = static_cast<GstClockTime>(
            std::chrono::nanoseconds(captureTime - m_firstCaptureTime).count());
    }
    if (GST_CLOCK_TIME_IS_VALID(m_lastTimestamp) && timestamp <= m_lastTimestamp) {
        timestamp = m_lastTimestamp + 1;
    }
    m_lastTimestamp = timestamp;
    return timestamp;
}

bool CH264Encoder::StartPipeline(int width, int height, FrameRate rate) {
    GError* error = nullptr;
    GstElement* pipeline =
        gst_parse_launch(PipelineText(m_settings, width, height, rate).c_str(), &error);
    if (!pipeline || error) {
        m_error = std::string("the H.264 encoder cannot be built: ") +
                  (error ? error->message : "unknown element");
        g_clear_error(&error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    m_pipeline = pipeline;
    m_source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    m_sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample) {
            static_cast<CH264Encoder*>(self)->Deliver(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, this, nullptr);
    m_width = width;
    m_height = height;
    m_runningRate = rate;
    m_lastTimestamp = GST_CLOCK_TIME_NONE;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        m_error = "the H.264 encoder does not start";
        StopPipeline();
        return false;
    }
    m_error.clear();
    m_firstUnitPending = true;
    ++m_starts;
    return true;
}

void CH264Encoder::StopPipeline() {
    if (!m_pipeline) return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_source);
    gst_object_unref(m_sink);
    gst_object_unref(m_pipeline);
    m_pipeline = m_source = m_sink = nullptr;
    m_width = m_height = 0;
    m_runningRate = {};
}

void CH264Encoder::DrainBus() {
    if (!m_pipeline) return;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    bool failed = false;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        m_error = std::string("the H.264 encoder failed: ") + (error ? error->message : "");
        g_clear_error(&error);
        gst_message_unref(message);
        failed = true;
    }
    gst_object_unref(bus);
    // The next frame builds it again.
    if (failed) StopPipeline();
}

void CH264Encoder::Deliver(GstSample* sample) {
    std::vector<std::shared_ptr<Consumer>> consumers;
    std::lock_guard delivering(m_deliveryLock);
    m_firstUnitPending = false;  // before the consumers are read: a later joiner asks anew
    {
        std::lock_guard lock(m_consumerLock);
        consumers.reserve(m_consumers.size());
        for (const auto& entry : m_consumers) consumers.push_back(entry.second);
    }
    for (const auto& consumer : consumers) (*consumer)(sample);
}

void CH264Encoder::LingerLoop() {
    std::unique_lock lock(m_consumerLock);
    while (!m_closing) {
        if (!m_lingering) {
            m_lingerWake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_stopAt) {
            m_lingerWake.wait_until(lock, m_stopAt);
            continue;
        }
        m_lingering = false;
        lock.unlock();
        {
            // The consumer lock is not held while the pipeline stops: its
            // streaming thread may be waiting for it in a delivery.
            std::lock_guard pipeline(m_pipelineLock);
            bool watched;
            {
                std::lock_guard again(m_consumerLock);
                watched = !m_consumers.empty();
            }
            if (!watched) StopPipeline();
        }
        lock.lock();
    }
}

bool CH264Encoder::IsRunning() const {
    std::lock_guard lock(m_pipelineLock);
    return m_pipeline != nullptr;
}

int CH264Encoder::ConsumerCount() const {
    std::lock_guard lock(m_consumerLock);
    return static_cast<int>(m_consumers.size());
}

FrameRate CH264Encoder::RunningRate() const {
    std::lock_guard lock(m_pipelineLock);
    return m_runningRate;
}

std::string CH264Encoder::LastError() const {
    std::lock_guard lock(m_pipelineLock);
    return m_error;
}
