/*
 * Builds a GStreamer pipeline around one capture source and runs it, handing frames to a receiver
 * and errors to an event queue. AddSource, SetFormat and AddGrabber must succeed before Render,
 * which sets the output format and links the source to the converter; Run comes after that. Frames
 * reach OnNewSample on a streaming thread, while errors reach OnBusMessage on the posting thread.
 * Both get the graph as a raw pointer, so the destructor stops the pipeline before the members go.
 * The graph lists itself and its queue in the shared backend state under that state's lock.
 */
#include <gst/app/gstappsink.h>

#include <algorithm>
#include <atomic>

#include "GstCaptureInternal.h"

class GstCaptureGraph : public ICaptureGraph {
public:
    explicit GstCaptureGraph(std::shared_ptr<GstCaptureBackend::State> state);
    ~GstCaptureGraph() override;

    bool AddSource(std::shared_ptr<ICaptureSource> source) override;
    void RemoveSource() override;
    bool SetFormat(const CaptureFormat& format) override;
    bool AddGrabber() override;
    bool Render() override;
    void SetSampleReceiver(ISampleReceiver* receiver) override { m_receiver = receiver; }
    std::shared_ptr<CaptureEventQueue> Events() override { return m_events; }
    bool Run() override { return ChangeState(GST_STATE_PLAYING); }
    bool Pause() override { return ChangeState(GST_STATE_PAUSED); }
    bool Stop() override;

    void FailSource();

private:
    bool ChangeState(GstState target);
    GstElement* AddElement(const char* factory, const char* name);
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);

    std::shared_ptr<GstCaptureBackend::State> m_state;
    GstRef<GstElement> m_pipeline;
    std::shared_ptr<GstCaptureSource> m_source;
    CaptureFormat m_format;
    // The chain from the converter to the sink, added by AddGrabber.
    GstElement* m_convert = nullptr;
    // Borrowed, like the pointers beside it: the pipeline owns the elements, so they are not
    // unreferenced here.
    GstElement* m_filter = nullptr;
    GstElement* m_sink = nullptr;
    // Written on the UI thread before the pipeline runs, read on the streaming thread.
    std::atomic<ISampleReceiver*> m_receiver{nullptr};
    // Made with the source; the bus handler posts into it from streaming threads.
    std::shared_ptr<CaptureEventQueue> m_events;
};

GstCaptureGraph::GstCaptureGraph(std::shared_ptr<GstCaptureBackend::State> state)
    : m_state(std::move(state)), m_pipeline(gst_pipeline_new("capture")) {
    // A new pipeline comes with a floating reference; sinking it makes it the one that m_pipeline
    // gives up on destruction.
    gst_object_ref_sink(m_pipeline.get());
    GstRef<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &GstCaptureGraph::OnBusMessage, this, nullptr);
    std::lock_guard lock(m_state->lock);
    m_state->graphs.push_back(this);
}

GstCaptureGraph::~GstCaptureGraph() {
    {
        std::lock_guard lock(m_state->lock);
        auto& graphs = m_state->graphs;
        // Leaving the list first, under the lock, keeps anyone who walks it under that lock from
        // finding a graph that is being torn down.
        graphs.erase(std::remove(graphs.begin(), graphs.end(), this), graphs.end());
    }
    // Joins the streaming threads, so neither the receiver nor the bus handler
    // is called once this returns.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    GstRef<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

bool GstCaptureGraph::AddSource(std::shared_ptr<ICaptureSource> source) {
    auto gstSource = std::dynamic_pointer_cast<GstCaptureSource>(source);
    if (!gstSource || m_source) return false;
    // An element can be renamed only while it has no parent, so this precedes adding it to the
    // pipeline.
    gst_element_set_name(gstSource->Element(), "Cap");
    if (!gst_bin_add(GST_BIN(m_pipeline.get()), gstSource->Element())) return false;
    m_source = std::move(gstSource);
    m_events = std::make_shared<CaptureEventQueue>(m_source->Name());
    std::lock_guard lock(m_state->lock);
    // The state holds a weak reference, so this entry does not keep the queue alive once the graph
    // and its other holders let go.
    m_state->queues.push_back(m_events);
    return true;
}

void GstCaptureGraph::RemoveSource() {
    if (!m_source) return;
    // The source is stopped here because the pipeline no longer changes its state once it has left
    // the bin.
    gst_element_set_state(m_source->Element(), GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_pipeline.get()), m_source->Element());
    m_source.reset();
}

bool GstCaptureGraph::SetFormat(const CaptureFormat& format) {
    if (format.width <= 0 || format.height <= 0) return false;
    m_format = format;
    return true;
}

GstElement* GstCaptureGraph::AddElement(const char* factory, const char* name) {
    GstElement* element = gst_element_factory_make(factory, name);
    if (element && !gst_bin_add(GST_BIN(m_pipeline.get()), element)) element = nullptr;
    return element;
}

bool GstCaptureGraph::AddGrabber() {
    if (m_sink) return true;
    m_convert = AddElement("videoconvert", "convert");
    GstElement* scale = AddElement("videoscale", "scale");
    GstElement* rate = AddElement("videorate", "rate");
    m_filter = AddElement("capsfilter", "format");
    m_sink = AddElement("appsink", "Grabber");
    if (!m_convert || !scale || !rate || !m_filter || !m_sink) return false;
    if (!gst_element_link_many(m_convert, scale, rate, m_filter, m_sink, nullptr)) return false;

    // The newest frame is all that matters: one buffer, late ones dropped, no
    // waiting for the clock.
    GstAppSink* sink = GST_APP_SINK(m_sink);
    gst_app_sink_set_max_buffers(sink, 1);
    gst_app_sink_set_drop(sink, TRUE);
    g_object_set(m_sink, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstCaptureGraph::OnNewSample;
    gst_app_sink_set_callbacks(sink, &callbacks, this, nullptr);
    return true;
}

bool GstCaptureGraph::Render() {
    if (!m_source || !m_sink || m_format.width <= 0) return false;

    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
                            m_format.width, "height", G_TYPE_INT, m_format.height, nullptr);
    // averageTimePerFrame counts 100-nanosecond units: 1333333 gives 75, so 75/10 or 7.5 frames a
    // second, and 333333 gives 300/10. Zero or less leaves the rate open.
    if (m_format.averageTimePerFrame > 0) {
        // Whole frames per 10 seconds keep fractional rates such as 7.5 exact.
        gint num = static_cast<gint>(100000000 / m_format.averageTimePerFrame);
        gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, num, 10, nullptr);
    }
    g_object_set(m_filter, "caps", caps, nullptr);
    gst_caps_unref(caps);

    // Pin the device to the kind of media this size came in, so that a JPEG
    // size is decoded and a raw one is not.
    GstElement* native = AddElement("capsfilter", "native");
    if (!native) return false;
    GstElement* decoder = nullptr;
    // A capability index outside the source's list counts as Raw. For Other the native filter gets
    // no caps and so lets everything through.
    NativeMedia media = m_source->MediaOf(m_format.capability);
    if (media != NativeMedia::Other) {
        GstCaps* nativeCaps =
            gst_caps_new_empty_simple(media == NativeMedia::Jpeg ? "image/jpeg" : "video/x-raw");
        g_object_set(native, "caps", nativeCaps, nullptr);
        gst_caps_unref(nativeCaps);
    }
    if (media == NativeMedia::Jpeg) {
        decoder = AddElement("jpegdec", "decoder");
        if (!decoder) return false;
    }
    bool linked =
        decoder ? gst_element_link_many(m_source->Element(), native, decoder, m_convert, nullptr)
                : gst_element_link_many(m_source->Element(), native, m_convert, nullptr);
    return linked;
}

bool GstCaptureGraph::ChangeState(GstState target) {
    // A change still in progress counts as success; a failure that shows up later arrives as an
    // error on the bus.
    return gst_element_set_state(m_pipeline.get(), target) != GST_STATE_CHANGE_FAILURE;
}

bool GstCaptureGraph::Stop() {
    // The elements and links stay in place, so a later Run can start the same pipeline again.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    return true;
}

// Runs on whichever thread posts: nothing pops this bus, so every message is
// handled here and dropped.
GstBusSyncReply GstCaptureGraph::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* graph = static_cast<GstCaptureGraph*>(self);
    // m_events is null until AddSource has run. An error from any element, not just the source, is
    // reported as the device being lost.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && graph->m_events) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        g_printerr("capture: %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                   error ? error->message : "error");
        if (error) g_error_free(error);
        graph->m_events->PostDeviceRemoved();
    }
    return GST_BUS_DROP;
}

GstFlowReturn GstCaptureGraph::OnNewSample(GstAppSink* sink, gpointer self) {
    auto* graph = static_cast<GstCaptureGraph*>(self);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_EOS;
    ISampleReceiver* receiver = graph->m_receiver.load();
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (receiver && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        GstClockTime pts = GST_BUFFER_PTS(buffer);
        // Timestamps are in nanoseconds: 1500000000 becomes 1.5 seconds, and a buffer without one
        // is reported at 0.
        double seconds = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<double>(pts) / GST_SECOND : 0.0;
        // The mapped bytes are valid only until the unmap below, so the receiver must copy
        // whatever it wants to keep.
        receiver->BufferCB(seconds, map.data, static_cast<long>(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void GstCaptureGraph::FailSource() {
    if (!m_source) return;
    // Posts an error in the source's name, which OnBusMessage turns into the loss event before
    // this call returns.
    GST_ELEMENT_ERROR(m_source->Element(), RESOURCE, READ, ("The device has been removed."),
                      (nullptr));
}

std::unique_ptr<ICaptureGraph> MakeGstCaptureGraph(
    std::shared_ptr<GstCaptureBackend::State> state) {
    return std::make_unique<GstCaptureGraph>(std::move(state));
}

// Lets code that sees only the forward declaration of the graph class reach FailSource.
void FailSourceForTesting(GstCaptureGraph& graph) {
    graph.FailSource();
}
