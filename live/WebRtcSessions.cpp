/*
 * Serves the shared encoder's H.264 to each viewer through a GStreamer pipeline of its own, and
 * keeps those pipelines from the browser's offer to their end. An offer is built into a pipeline,
 * negotiated, attached to the encoder as a consumer and only then entered in the session map.
 * GStreamer's callbacks merely record state in the session's atomics and wake the reaper thread,
 * which does the stopping. Whoever removes a session from the map, under the lock, is the one to
 * tear it down, after letting go of the lock. Packets are dropped until the viewer's certificate
 * has matched the offer's fingerprint.
 */
#include "WebRtcSessions.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "DtlsFingerprint.h"
#include "H264Encoder.h"
#include "WebRtcOffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Raw steady-clock ticks fit in an atomic integer, and changes to the wall clock cannot make a
// session look idle.
std::int64_t NowTicks() { return Clock::now().time_since_epoch().count(); }

// The id is the DELETE address's last part: not guessable from another's.
std::string NewSessionId() {
    // Four 32-bit words give 32 hex digits. Each word is written lowest digit first: 0x1234abcd
    // becomes "dcba4321". The order is of no matter, since the id is only compared whole.
    std::random_device entropy;
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = entropy();
        for (int j = 0; j < 8; ++j, word >>= 4) id += kHex[word & 15];
    }
    return id;
}

// The payload type is the one picked from the viewer's offer. It stands in both the payloader and
// the caps behind it, and the two must agree or the elements will not link up. The names src, pay
// and webrtc are how Build finds the elements again.
std::string PipelineText(int payloadType) {
    const std::string pt = std::to_string(payloadType);
    // Access units go out as they come (no aggregation delay); SPS and PPS go
    // with every key frame, so a viewer can start at any of them. Frames that
    // wait while the connection forms are dropped oldest first.
    return
        "appsrc name=src is-live=true format=time do-timestamp=true block=false"
        " max-buffers=30 leaky-type=downstream"
        " caps=video/x-h264,stream-format=byte-stream,alignment=au"
        " ! rtph264pay name=pay config-interval=-1 aggregate-mode=zero-latency pt=" + pt +
        " ! application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=" + pt +
        " ! webrtcbin name=webrtc bundle-policy=max-bundle";
}

}  // namespace

// GStreamer callbacks and the encoder's consumer hold plain pointers to this object, so it must
// stay alive until Teardown has detached them. The atomics are written on GStreamer's threads and
// read by the reaper with no lock in common.
struct WebRtcSession {
    std::string id;
    // Stored only once negotiation has succeeded, so an offer that fails ends without this being
    // called.
    CWebRtcSessions::Ended onEnded;
    CH264Encoder* encoder = nullptr;
    // These three are references owned by the session. Teardown takes a non-null pipeline to mean
    // that the other two are set as well.
    GstElement* pipeline = nullptr;
    GstElement* source = nullptr;
    GstElement* webrtc = nullptr;
    // Zero means that no consumer is registered.
    CH264Encoder::ConsumerId consumer = 0;

    std::atomic<std::uint64_t> bytesSent{0};
    std::string peerFingerprint;  // as the offer announced it
    std::atomic<bool> peerVerified{false};
    // Each entry holds a reference of its own, given back in Teardown.
    std::vector<GstElement*> dtlsDecoders;  // watched for the viewer's certificate
    std::atomic<bool> connected{false};
    std::atomic<bool> failed{false};
    std::atomic<std::int64_t> lastSent{0};     // Clock ticks
    std::atomic<std::int64_t> lastHeardOf{0};  // the viewer's last RTCP
    // Makes sure that onEnded runs at most once.
    std::atomic<bool> ended{false};

    // Guards gatheringComplete, which a GStreamer thread sets while Negotiate waits for it.
    std::mutex gatherLock;
    std::condition_variable gathered;
    bool gatheringComplete = false;

    // Wakes the reaper of the owning Impl, so the session must be torn down before that Impl goes.
    std::function<void()> wakeReaper;
};

namespace {

// libnice would otherwise ask the LAN's router (UPnP) to forward ports to us
// for every viewer: the host candidates and the STUN server are what we offer.
void KeepIceOffTheRouter(GstWebRTCICE* ice) {
    // Reading a property that an object lacks only logs a warning, so each one is looked up first.
    // An ICE agent without these properties is left as it is.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) return;
    GObject* agent = nullptr;
    g_object_get(ice, "agent", &agent, nullptr);
    if (!agent) return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) {
        g_object_set(agent, "upnp", FALSE, nullptr);
    }
    // g_object_get handed out a reference of its own.
    g_object_unref(agent);
}

void OnGatheringState(GstElement* webrtc, GParamSpec*, WebRtcSession* session) {
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
    {
        // Set under the lock, so that the change cannot fall between the waiter's check of the
        // flag and its going to sleep.
        std::lock_guard lock(session->gatherLock);
        session->gatheringComplete = true;
    }
    session->gathered.notify_all();
}

// Runs on a GStreamer thread, which must not stop the pipeline it belongs to: failure is only
// flagged here and the reaper does the rest. A mere "disconnected" changes nothing, because ICE
// may recover; if it doesn't, the viewer's RTCP stays away and the idle time-out ends the session.
void OnConnectionState(GstElement* webrtc, GParamSpec*, WebRtcSession* session) {
    GstWebRTCPeerConnectionState state;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
        // The exchange lets a repeated "connected" notification pass without asking for another
        // key frame, which the encoder would have to make for every viewer.
        if (!session->connected.exchange(true)) {
            // The viewer's decoder starts at a key frame: the next frame is one.
            session->encoder->RequestKeyFrame();
            // Restarts the idle time, so that the time spent connecting does not count against the
            // first packet.
            session->lastSent = NowTicks();
        }
    } else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED ||
               state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED) {
        session->connected = false;
        session->failed = true;
        session->wakeReaper();
    }
}

// A failed ICE connection ends the session by itself, without waiting for the combined connection
// state to say so.
void OnIceConnectionState(GstElement* webrtc, GParamSpec*, WebRtcSession* session) {
    GstWebRTCICEConnectionState state;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) {
        session->failed = true;
        session->wakeReaper();
    }
}

// An element that fails (DTLS refusing the viewer's certificate among them)
// ends the session.
GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        auto* session = static_cast<WebRtcSession*>(data);
        session->failed = true;
        session->wakeReaper();
    }
    // A sync handler that returns GST_BUS_DROP has to release the message itself. Dropping
    // messages of every kind also keeps them from piling up in the bus's queue, which nothing here
    // reads.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Any RTCP from the viewer (receiver reports, feedback) shows it still
// listens: UDP sent to a viewer that went away raises no error here.
GstPadProbeReturn OnViewerRtcp(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<WebRtcSession*>(data)->lastHeardOf = NowTicks();
    return GST_PAD_PROBE_OK;
}

// Adds the payload without the RTP header: a 1200-byte packet with a plain 12-byte header counts
// as 1188. A buffer that cannot be mapped as RTP adds nothing.
void CountPayload(GstBuffer* buffer, std::uint64_t* bytes) {
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
        *bytes += gst_rtp_buffer_get_payload_len(&rtp);
        gst_rtp_buffer_unmap(&rtp);
    }
}

// webrtcbin does not compare the viewer's certificate with the offer's
// fingerprint: nothing goes out until this has.
void OnPeerCertificate(GstElement* dtls, GParamSpec*, WebRtcSession* session) {
    gchar* pem = nullptr;
    g_object_get(dtls, "peer-pem", &pem, nullptr);
    // peerFingerprint is read here without a lock: Offer stores it before Negotiate connects this
    // handler, and it does not change afterwards.
    if (pem && CertificateMatches(pem, session->peerFingerprint)) {
        session->peerVerified = true;
    } else if (pem) {
        // A certificate that does not match ends the session. With no certificate yet (pem is
        // null) neither branch runs, and packets go on being dropped.
        session->failed = true;
        session->wakeReaper();
    }
    g_free(pem);
}

// Sits on the payloader's output, so it sees the packets before webrtcbin does. It holds them back
// until the certificate is verified, and after that counts the payload and keeps the session from
// going idle.
GstPadProbeReturn OnPayloaded(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* session = static_cast<WebRtcSession*>(data);
    if (!session->peerVerified) return GST_PAD_PROBE_DROP;
    // Before the connection forms webrtcbin sends nothing on: not counted.
    if (!session->connected) return GST_PAD_PROBE_OK;
    std::uint64_t bytes = 0;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        CountPayload(GST_PAD_PROBE_INFO_BUFFER(info), &bytes);
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        // The payloader may push the packets of one frame together as a list; each of them is
        // counted.
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
            CountPayload(gst_buffer_list_get(list, i), &bytes);
        }
    }
    if (bytes > 0) {
        // Added once per buffer or list, so the reaper's idle check moves on with each push that
        // carried payload.
        session->bytesSent += bytes;
        session->lastSent = NowTicks();
    }
    return GST_PAD_PROBE_OK;
}

// A viewer that lost a picture asks for a key frame (PLI, FIR): the shared
// encoder makes one for everybody.
GstPadProbeReturn OnUpstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && gst_video_event_is_force_key_unit(event)) {
        static_cast<WebRtcSession*>(data)->encoder->RequestKeyFrame();
    }
    // The event is passed on whether or not it asked for a key frame.
    return GST_PAD_PROBE_OK;
}

// Waits for webrtcbin's reply to one step of the exchange; the reply's
// structure (may be null) goes to the caller.
const GstStructure* Await(GstPromise* promise, std::string* error) {
    // Callers pass in an empty *error, because null is ambiguous: with *error still empty the step
    // succeeded and merely had nothing to return, otherwise it failed. The structure belongs to
    // the promise, so it must be used before the promise is released.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        *error = "the WebRTC negotiation was interrupted";
        return nullptr;
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error")) {
        GError* failure = nullptr;
        // This hands out a copy of the GError, which is freed below once its text has been taken.
        gst_structure_get(reply, "error", G_TYPE_ERROR, &failure, nullptr);
        *error = failure ? failure->message : "the WebRTC negotiation failed";
        g_clear_error(&failure);
        return nullptr;
    }
    return reply;
}

}  // namespace

struct CWebRtcSessions::Impl {
    CH264Encoder& encoder;
    const WebRtcSettings settings;

    // Not to be held during Teardown, which waits for a pipeline to stop and then runs the
    // caller's onEnded.
    mutable std::mutex lock;  // guards sessions and closing
    std::map<std::string, std::shared_ptr<WebRtcSession>> sessions;
    bool closing = false;
    std::condition_variable reaperWake;
    std::thread reaper;  // ends sessions whose connection failed or went idle

    Impl(CH264Encoder& e, WebRtcSettings s) : encoder(e), settings(std::move(s)) {
        // Started in the constructor's body, when every member the loop uses has been initialised.
        reaper = std::thread([this] { ReapLoop(); });
    }

    std::shared_ptr<WebRtcSession> Build(int payloadType, std::string* error);
    // False with *error when no answer was made; *offersFault then says
    // whether webrtcbin refused the offer itself (the viewer's fault) rather
    // than failing on our side.
    bool Negotiate(WebRtcSession& session, const std::string& offerSdp, std::string* answerSdp,
                   std::string* error, bool* offersFault);
    // Connects the certificate and RTCP watchers. False when there is no DTLS decoder to watch.
    static bool WatchTransport(WebRtcSession& session);
    void Teardown(WebRtcSession& session);
    void EndEach(std::vector<std::shared_ptr<WebRtcSession>> ending);
    void ReapLoop();
};

// Returns a playing pipeline with its callbacks attached, not yet in the map and not yet fed by
// the encoder. On failure it returns null with *error set, and whatever had been made is released.
std::shared_ptr<WebRtcSession> CWebRtcSessions::Impl::Build(int payloadType, std::string* error) {
    auto session = std::make_shared<WebRtcSession>();
    session->encoder = &encoder;
    session->wakeReaper = [this] { reaperWake.notify_all(); };
    GError* failure = nullptr;
    GstElement* pipeline = gst_parse_launch(PipelineText(payloadType).c_str(), &failure);
    // gst_parse_launch can return a partly built pipeline along with an error, so either one
    // counts as failure and both are released.
    if (!pipeline || failure) {
        *error = std::string("the WebRTC session cannot be built: ") +
                 (failure ? failure->message : "unknown element");
        g_clear_error(&failure);
        if (pipeline) gst_object_unref(pipeline);
        return nullptr;
    }
    session->pipeline = pipeline;
    // gst_bin_get_by_name returns a new reference, which Teardown gives back. From here on,
    // failures leave through Teardown.
    session->source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    session->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
    if (!settings.stunServer.empty()) {
        g_object_set(session->webrtc, "stun-server", settings.stunServer.c_str(), nullptr);
    }

    GstWebRTCICE* ice = nullptr;
    g_object_get(session->webrtc, "ice-agent", &ice, nullptr);
    if (!ice) {
        *error = "webrtcbin has no ICE agent";
        Teardown(*session);
        return nullptr;
    }
    KeepIceOffTheRouter(ice);
    gboolean added = TRUE;
    if (settings.bindAddress != "0.0.0.0" && !settings.bindAddress.empty()) {
        g_signal_emit_by_name(ice, "add-local-ip-address", settings.bindAddress.c_str(), &added);
    }
    gst_object_unref(ice);
    if (!added) {
        *error = "ICE cannot use the address " + settings.bindAddress;
        Teardown(*session);
        return nullptr;
    }
    // Connected before the pipeline starts and before any description is set, so that no change of
    // state goes unseen.
    g_signal_connect(session->webrtc, "notify::ice-gathering-state", G_CALLBACK(OnGatheringState),
                     session.get());
    g_signal_connect(session->webrtc, "notify::connection-state", G_CALLBACK(OnConnectionState),
                     session.get());
    g_signal_connect(session->webrtc, "notify::ice-connection-state",
                     G_CALLBACK(OnIceConnectionState), session.get());
    GstBus* bus = gst_element_get_bus(pipeline);
    // Called on the thread that posts the message, so no main loop has to run for it.
    gst_bus_set_sync_handler(bus, OnBusMessage, session.get(), nullptr);
    gst_object_unref(bus);
    GstElement* pay = gst_bin_get_by_name(GST_BIN(pipeline), "pay");
    GstPad* payloaded = gst_element_get_static_pad(pay, "src");
    gst_pad_add_probe(payloaded,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      OnPayloaded, session.get(), nullptr);
    gst_object_unref(payloaded);
    gst_object_unref(pay);
    // Key frame requests travel upstream from webrtcbin through the payloader and arrive at this
    // pad.
    GstPad* sourcePad = gst_element_get_static_pad(session->source, "src");
    gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnUpstreamEvent,
                      session.get(), nullptr);
    gst_object_unref(sourcePad);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = "the WebRTC session does not start";
        Teardown(*session);
        return nullptr;
    }
    return session;
}

// Sets the offer, creates the answer, sets it as the local description and waits for the ICE
// candidates. It leaves the session to its caller on failure, and Offer then tears it down.
bool CWebRtcSessions::Impl::Negotiate(WebRtcSession& session, const std::string& offerSdp,
                                      std::string* answerSdp, std::string* error,
                                      bool* offersFault) {
    // Setting the offer and answering it fail only on what the offer says.
    *offersFault = true;
    GstSDPMessage* offer = nullptr;
    gst_sdp_message_new_from_text(offerSdp.c_str(), &offer);
    // The description takes over the parsed message, so freeing remote further down frees both.
    GstWebRTCSessionDescription* remote =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, offer);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(session.webrtc, "set-remote-description", remote, promise);
    // A null reply with no error text is a success here, since this step has nothing to return.
    bool ok = Await(promise, error) != nullptr || error->empty();
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(remote);
    if (!ok) return false;

    promise = gst_promise_new();
    g_signal_emit_by_name(session.webrtc, "create-answer", nullptr, promise);
    GstWebRTCSessionDescription* answer = nullptr;
    // The answer is copied out of the reply before the promise that owns the reply is released.
    if (const GstStructure* reply = Await(promise, error)) {
        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    }
    gst_promise_unref(promise);
    if (!answer) {
        if (error->empty()) *error = "webrtcbin made no answer to the offer";
        return false;
    }
    *offersFault = false;
    promise = gst_promise_new();
    // Setting the local description is what makes webrtcbin start gathering candidates.
    g_signal_emit_by_name(session.webrtc, "set-local-description", answer, promise);
    ok = Await(promise, error) != nullptr || error->empty();
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(answer);
    if (!ok) return false;

    {
        std::unique_lock lock(session.gatherLock);
        // The predicate is checked before the first wait, so gathering that has already completed
        // returns at once, and a spurious wake-up does not end the wait.
        if (!session.gathered.wait_for(lock, settings.gatherTimeout,
                                       [&] { return session.gatheringComplete; })) {
            *error = "ICE gathering did not complete within " +
                     std::to_string(settings.gatherTimeout.count()) + " ms";
            return false;
        }
    }
    // Done before the answer goes back to the viewer, so the certificate handler is in place
    // before the viewer can begin the DTLS handshake.
    if (!WatchTransport(session)) {
        *error = "the viewer's DTLS certificate cannot be checked";
        return false;
    }
    // Read back from webrtcbin because the answer created above predates the gathering: this one
    // carries the candidates, which the viewer gets in no other way.
    GstWebRTCSessionDescription* local = nullptr;
    g_object_get(session.webrtc, "local-description", &local, nullptr);
    if (!local) {
        *error = "webrtcbin holds no answer";
        return false;
    }
    gchar* text = gst_sdp_message_as_text(local->sdp);
    *answerSdp = text;
    g_free(text);
    gst_webrtc_session_description_free(local);
    return true;
}

// The transport's DTLS decoders and the RTCP it receives exist once the
// offer is set.
bool CWebRtcSessions::Impl::WatchTransport(WebRtcSession& session) {
    if (GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(session.webrtc), "rtpbin")) {
        GstIterator* pads = gst_element_iterate_sink_pads(rtpbin);
        GValue pad = G_VALUE_INIT;
        while (gst_iterator_next(pads, &pad) == GST_ITERATOR_OK) {
            auto* sinkPad = GST_PAD(g_value_get_object(&pad));
            // rtpbin numbers its request pads, as in recv_rtcp_sink_0, so only the start of the
            // name is compared.
            if (g_str_has_prefix(GST_PAD_NAME(sinkPad), "recv_rtcp_sink")) {
                gst_pad_add_probe(sinkPad,
                                  static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                               GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  OnViewerRtcp, &session, nullptr);
            }
            // Drops the reference the iterator put into the value, so that the next round can fill
            // it again.
            g_value_reset(&pad);
        }
        g_value_unset(&pad);
        gst_iterator_free(pads);
        gst_object_unref(rtpbin);
    }
    // Stays false when no decoder is found. Nothing could then set peerVerified and OnPayloaded
    // would drop every packet, so Negotiate gives up instead.
    bool watched = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(session.webrtc));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        // Decoders are recognised by their factory, as instance names are generated.
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "dtlsdec") == 0) {
            g_signal_connect(element, "notify::peer-pem", G_CALLBACK(OnPeerCertificate), &session);
            // The extra reference keeps the element valid until Teardown has disconnected the
            // handler.
            session.dtlsDecoders.push_back(GST_ELEMENT(gst_object_ref(element)));
            watched = true;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return watched;
}

// Copes with a session that got only part of the way, and a second call in turn finds nothing left
// to do. It blocks while the pipeline stops, so it must not run on one of the pipeline's own
// threads.
void CWebRtcSessions::Impl::Teardown(WebRtcSession& session) {
    // The encoder calls the consumer no more once this returns.
    if (session.consumer) encoder.RemoveConsumer(std::exchange(session.consumer, 0));
    if (session.pipeline) {
        // Stops the streaming threads, and with them the pad probes that hold a pointer to the
        // session.
        gst_element_set_state(session.pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(session.pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        g_signal_handlers_disconnect_by_data(session.webrtc, &session);
        for (GstElement* dtls : session.dtlsDecoders) {
            g_signal_handlers_disconnect_by_data(dtls, &session);
            gst_object_unref(dtls);
        }
        session.dtlsDecoders.clear();
        gst_object_unref(session.source);
        gst_object_unref(session.webrtc);
        gst_object_unref(session.pipeline);
        session.pipeline = session.source = session.webrtc = nullptr;
    }
    // Comes last, when the pipeline has stopped and bytesSent is final.
    if (!session.ended.exchange(true) && session.onEnded) session.onEnded(session.bytesSent);
}

// The sessions passed in must already be out of the map, so that no other thread ends them too.
// Returns when all of them have been torn down.
void CWebRtcSessions::Impl::EndEach(std::vector<std::shared_ptr<WebRtcSession>> ending) {
    if (ending.size() == 1) {
        Teardown(*ending.front());
        return;
    }
    // A pipeline takes a moment to stop: many end side by side.
    std::vector<std::thread> stopping;
    // Each thread holds its own shared pointer, so its session lives until that Teardown is done.
    for (auto& session : ending) stopping.emplace_back([this, session] { Teardown(*session); });
    for (auto& thread : stopping) thread.join();
}

void CWebRtcSessions::Impl::ReapLoop() {
    std::unique_lock guard(lock);
    while (!closing) {
        // The time limit serves two ends: nothing signals that a session has gone idle, and a
        // notification sent while the loop is busy elsewhere would be lost. A flagged failure is
        // then picked up on the next round. Waking for no reason does no harm, as everything is
        // checked afresh.
        reaperWake.wait_for(guard, std::chrono::milliseconds(200));
        if (closing) break;
        // Converted to the clock's own unit because raw ticks are compared. With a time-out of 10
        // s and the clock at 50 s the limit is 40 s: a session that last sent at 39 s is ended,
        // one at 41 s stays.
        const std::int64_t idleBefore =
            NowTicks() - std::chrono::duration_cast<Clock::duration>(settings.idleTimeout).count();
        std::vector<std::shared_ptr<WebRtcSession>> ending;
        for (auto it = sessions.begin(); it != sessions.end();) {
            WebRtcSession& s = *it->second;
            // Either direction going quiet is enough: sending carries on to a viewer that has
            // vanished, and only its missing RTCP gives that away.
            if (s.failed || s.lastSent < idleBefore || s.lastHeardOf < idleBefore) {
                ending.push_back(it->second);
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        if (ending.empty()) continue;
        // Released because Teardown blocks and calls onEnded; a callback asking for SessionCount
        // would otherwise deadlock on this lock.
        guard.unlock();
        EndEach(std::move(ending));
        guard.lock();
    }
}

CWebRtcSessions::CWebRtcSessions(CH264Encoder& encoder, WebRtcSettings settings)
    : m_impl(std::make_unique<Impl>(encoder, std::move(settings))) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) g_clear_error(&error);
}

// The reaper is stopped and joined first, so that EndAll is left alone with the remaining sessions
// while the Impl they point to still exists.
CWebRtcSessions::~CWebRtcSessions() {
    {
        std::lock_guard guard(m_impl->lock);
        m_impl->closing = true;
    }
    m_impl->reaperWake.notify_all();
    m_impl->reaper.join();
    EndAll();
}

WebRtcAnswer CWebRtcSessions::Offer(const std::string& offerSdp, Ended onEnded) {
    WebRtcAnswer answer;
    // Settled before anything is built: an offer without a usable H.264 format costs no pipeline.
    const H264OfferChoice choice = ChooseH264Format(offerSdp);
    if (!choice.usable) {
        answer.outcome = WebRtcAnswer::Outcome::BadOffer;
        answer.error = choice.error;
        return answer;
    }
    auto session = m_impl->Build(choice.payloadType, &answer.error);
    // The outcome stays Failed, its default, since the fault is not in the offer.
    if (!session) return answer;
    // Must precede Negotiate, which connects the handler that compares against it.
    session->peerFingerprint = OfferFingerprint(offerSdp);
    bool offersFault = false;
    if (!m_impl->Negotiate(*session, offerSdp, &answer.sdp, &answer.error, &offersFault)) {
        if (offersFault) {
            answer.outcome = WebRtcAnswer::Outcome::BadOffer;
            answer.error = "the offer cannot be answered: " + answer.error;
        }
        m_impl->Teardown(*session);
        answer.sdp.clear();
        return answer;
    }
    session->id = NewSessionId();
    session->onEnded = std::move(onEnded);
    // Both start at now; left at zero they would make the reaper end the session on its next
    // round.
    session->lastSent = session->lastHeardOf = NowTicks();
    // A plain pointer will do, because Teardown removes the consumer before the session can go
    // away.
    WebRtcSession* raw = session.get();
    session->consumer = m_impl->encoder.AddConsumer([raw](GstSample* sample) {
        GstBuffer* unit = gst_sample_get_buffer(sample);
        // The same memory, the session's own timestamps: each webrtcbin runs
        // on its own clock from its own start.
        GstBuffer* copy = gst_buffer_copy_region(
            unit, static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_MEMORY), 0,
            static_cast<gsize>(-1));
        // appsrc takes ownership of the copy, so it is not released here. The copy carries no
        // timestamps, and do-timestamp has appsrc set them.
        gst_app_src_push_buffer(GST_APP_SRC(raw->source), copy);
    });
    {
        std::lock_guard guard(m_impl->lock);
        // Entered last, so that the reaper and End see only sessions that are fully set up.
        m_impl->sessions[session->id] = session;
    }
    answer.outcome = WebRtcAnswer::Outcome::Created;
    answer.sessionId = session->id;
    return answer;
}

bool CWebRtcSessions::End(const std::string& sessionId) {
    std::shared_ptr<WebRtcSession> session;
    {
        std::lock_guard guard(m_impl->lock);
        auto it = m_impl->sessions.find(sessionId);
        if (it == m_impl->sessions.end()) return false;
        // Taken out of the map under the lock: of two calls with the same id, one gets the session
        // and the other returns false.
        session = it->second;
        m_impl->sessions.erase(it);
    }
    m_impl->Teardown(*session);
    return true;
}

void CWebRtcSessions::EndAll() {
    std::vector<std::shared_ptr<WebRtcSession>> ending;
    {
        std::lock_guard guard(m_impl->lock);
        for (auto& entry : m_impl->sessions) ending.push_back(entry.second);
        // The map is emptied before the sessions are stopped, so SessionCount may already be zero
        // while they are still ending.
        m_impl->sessions.clear();
    }
    if (!ending.empty()) m_impl->EndEach(std::move(ending));
}

int CWebRtcSessions::SessionCount() const {
    std::lock_guard guard(m_impl->lock);
    return static_cast<int>(m_impl->sessions.size());
}
