/*
 * Runs a GStreamer pipeline around a webrtcbin and turns its asynchronous signals into calls a
 * test can block on. The order is MakeOffer, pass the text to the sender, Accept its answer, then
 * WaitForUnits. Once media arrives, OnPad attaches a depayloading chain to the new pad, and its
 * appsink counts samples on a streaming thread. The gathering flag and the unit count are set
 * under m_lock, with m_changed waking the waiting caller. Vanish drops the pipeline, so neither
 * MakeOffer nor Accept may follow it.
 */
#pragma once
// A WebRTC viewer as a browser is one: a webrtcbin that offers to receive
// H.264 (recvonly), gathers its candidates on 127.0.0.1, takes the answer
// and depayloads (and, if asked, decodes) what arrives.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// The signal handlers and the appsink callback hold a bare pointer to this object, so it must stay
// in place while the pipeline runs. The destructor stops the pipeline before the fields go.
class WebRtcReceiver {
public:
    // Called on a streaming thread with each decoded picture (GRAY8).
    using PictureSink = std::function<void(GstSample* picture)>;

    explicit WebRtcReceiver(std::string profileLevelId = "640c1f", PictureSink pictures = nullptr)
        : m_profileLevelId(std::move(profileLevelId)), m_pictures(std::move(pictures)) {
        gst_init(nullptr, nullptr);
        m_pipeline = gst_pipeline_new(nullptr);
        m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 50,
                     nullptr);
        gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
        GstWebRTCICE* ice = nullptr;
        g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
        gboolean added = FALSE;
        // Keeps gathering to loopback. It has to come before MakeOffer sets the local description,
        // because that starts the gathering.
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        GObject* agent = nullptr;  // no UPnP port mapping on the LAN's router
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
        gst_object_unref(ice);
        // Both handlers are connected before the pipeline starts, so no pad or state change goes
        // unseen.
        g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(OnPad), this);
        g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(OnGathering), this);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~WebRtcReceiver() { Vanish(); }

    // The offer as a browser makes it, its candidates included.
    std::string MakeOffer() {
        // The caps decide what is offered: H.264 as payload 102 with the profile given to the
        // constructor, which lets a test offer a profile the sender has to refuse.
        GstCaps* caps = gst_caps_from_string(
            ("application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=102,"
             "packetization-mode=(string)1,level-asymmetry-allowed=(string)1,profile-level-id=(string)" +
             m_profileLevelId).c_str());
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(m_webrtc, "add-transceiver",
                              GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
        gst_caps_unref(caps);
        if (transceiver) gst_object_unref(transceiver);
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
        gst_promise_wait(promise);
        GstWebRTCSessionDescription* offer = nullptr;
        const GstStructure* reply = gst_promise_get_reply(promise);
        // gst_structure_get hands out a copy of the boxed offer, so it outlives the promise and is
        // freed separately below.
        if (reply) gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        gst_promise_unref(promise);
        if (!offer) return {};
        promise = gst_promise_new();
        // This starts the gathering, but its promise can resolve before the candidates are in,
        // hence the separate wait for m_gathered.
        g_signal_emit_by_name(m_webrtc, "set-local-description", offer, promise);
        gst_promise_wait(promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(offer);
        {
            std::unique_lock lock(m_lock);
            // On a time-out the method carries on with whatever candidates have been found by
            // then.
            m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_gathered; });
        }
        ReportOften();
        GstWebRTCSessionDescription* local = nullptr;
        // The description is read back because the offer created above predates the candidates;
        // this one includes them.
        g_object_get(m_webrtc, "local-description", &local, nullptr);
        if (!local) return {};
        gchar* text = gst_sdp_message_as_text(local->sdp);
        std::string sdp = text;
        g_free(text);
        gst_webrtc_session_description_free(local);
        return sdp;
    }

    bool Accept(const std::string& answerSdp) {
        GstSDPMessage* message = nullptr;
        gst_sdp_message_new_from_text(answerSdp.c_str(), &message);
        GstWebRTCSessionDescription* answer =
            gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        GstPromise* promise = gst_promise_new();
        g_signal_emit_by_name(m_webrtc, "set-remote-description", answer, promise);
        const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
        const GstStructure* reply = gst_promise_get_reply(promise);
        // A reply alone is not success: webrtcbin reports a refused description as a reply with an
        // error field, while a success may carry no structure at all.
        const bool ok = replied && !(reply && gst_structure_has_field(reply, "error"));
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(answer);
        return ok;
    }

    // Access units depayloaded (and decoded, with a picture sink) from the
    // first key frame on.
    int Units() const { return m_units; }
    template <typename Duration>
    bool WaitForUnits(int count, Duration limit) {
        // The count is tested under the lock the callback holds while raising it, so a wake-up
        // cannot fall between the test and the wait. Returns false if the limit passes first.
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] { return m_units >= count; });
    }

    // The viewer goes away without a word, as a closed browser tab does.
    void Vanish() {
        // Lets the destructor run after an explicit Vanish.
        if (!m_pipeline) return;
        // Going to NULL ends the streaming threads, so it must precede the unref; after it no
        // callback touches this object.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = m_webrtc = nullptr;
    }

private:
    // Receiver reports about twice a second, as a browser sends them
    // (GStreamer's own default is every few seconds).
    void ReportOften() {
        // webrtcbin is itself a bin, and its RTCP timing is set on the RTP session inside it.
        // Session 0 is the bundled one; without it the defaults stay.
        GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(m_webrtc), "rtpbin");
        if (!rtpbin) return;
        GObject* session = nullptr;
        g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &session);
        if (session) {
            // The cast matters: a variadic call must pass exactly the 64-bit width the property
            // reads. The value is in nanoseconds, 500,000,000 here.
            g_object_set(session, "rtcp-min-interval", static_cast<guint64>(500 * GST_MSECOND), nullptr);
            g_object_unref(session);
        }
        gst_object_unref(rtpbin);
    }

    static void OnGathering(GstElement* webrtc, GParamSpec*, WebRtcReceiver* self) {
        GstWebRTCICEGatheringState state;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
        std::lock_guard lock(self->m_lock);
        self->m_gathered = true;
        self->m_changed.notify_all();
    }

    static void OnPad(GstElement*, GstPad* pad, WebRtcReceiver* self) {
        // webrtcbin's own sink pads raise the same signal; received media comes out of source
        // pads.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
        const char* chain = self->m_pictures
            ? "rtph264depay ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8"
              " ! appsink name=sink sync=false emit-signals=false"
            : "rtph264depay ! h264parse ! video/x-h264,alignment=au"
              " ! appsink name=sink sync=false emit-signals=false";
        // TRUE exposes the unlinked input of the depayloader as a pad of the bin named "sink". The
        // appsink is also called "sink", but that is an element name, so the two lookups below do
        // not clash.
        GstElement* bin = gst_parse_bin_from_description(chain, TRUE, nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink* appsink, gpointer data) {
            auto* receiver = static_cast<WebRtcReceiver*>(data);
            GstSample* sample = gst_app_sink_pull_sample(appsink);
            if (!sample) return GST_FLOW_OK;
            // Runs without m_lock, so a slow picture sink does not block Units or WaitForUnits.
            // The sample is released right after, so a sink that keeps it must take its own
            // reference.
            if (receiver->m_pictures) receiver->m_pictures(sample);
            // A decoder starts at a key frame: what comes before it is lost.
            const bool key = !GST_BUFFER_FLAG_IS_SET(gst_sample_get_buffer(sample),
                                                     GST_BUFFER_FLAG_DELTA_UNIT);
            gst_sample_unref(sample);
            std::lock_guard lock(receiver->m_lock);
            // Counting starts with the key frame itself: two delta units, a key frame and two more
            // deltas give 3 units.
            receiver->m_keySeen = receiver->m_keySeen || key;
            if (receiver->m_keySeen) ++receiver->m_units;
            receiver->m_changed.notify_all();
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, self, nullptr);
        gst_object_unref(sink);
        gst_bin_add(GST_BIN(self->m_pipeline), bin);
        // The callbacks are already set when the bin starts, and the link comes last, so data
        // meets elements that are ready for it.
        gst_element_sync_state_with_parent(bin);
        GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }

    const std::string m_profileLevelId;
    const PictureSink m_pictures;
    GstElement* m_pipeline = nullptr;
    // Borrowed: the pipeline owns this element from gst_bin_add on, so it is not unreferenced
    // here.
    GstElement* m_webrtc = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_gathered = false;
    bool m_keySeen = false;
    // Raised under m_lock for the waiters, and atomic so that Units can read it without the lock.
    std::atomic<int> m_units{0};
};
