#include "RtspServer.h"

#include <gst/app/gstappsrc.h>

#include <vector>

#include "UnitTimeline.h"

namespace {

constexpr const char* kViewerRole = "viewer";
// Our access units arrive in time; a client too slow for them loses the
// oldest waiting ones rather than delaying the rest.
// The units already carry SPS and PPS before every key frame: the payloader
// adding its own would put them before each slice of a key frame too, and a
// decoder takes parameter sets after a slice as the start of a new picture
// (a key frame of several slices would be shown twice, half drawn first).
// The small units of a frame (delimiter, slices) travel in one packet where
// they fit: every packet costs each TCP client a send of its own. Packets
// keep the payloader's size, which UDP clients take without IP fragments,
// and the unit's end sends at once (the units come whole, never waiting for
// the next frame). The source stamps only a unit that comes unstamped: the
// feed gives each unit its place on the media's running time.
constexpr const char* kMediaLaunch =
    "( appsrc name=h264 is-live=true format=time do-timestamp=true block=false"
    " max-buffers=30 leaky-type=downstream"
    " ! rtph264pay name=pay0 pt=96 config-interval=0 aggregate-mode=max-stap )";

// The authentication object: the stock one with the login check replaced.
struct LhRtspAuth {
    GstRTSPAuth parent;
    CRtspServer* owner;
};
struct LhRtspAuthClass {
    GstRTSPAuthClass parent;
};

GType LhRtspAuthType();

}  // namespace

struct RtspAuthAccess {
    static gboolean Authenticate(GstRTSPAuth* auth, GstRTSPContext* context) {
        return reinterpret_cast<LhRtspAuth*>(auth)->owner->Authenticate(context);
    }
};

namespace {

GType LhRtspAuthType() {
    static GType type = 0;
    static std::once_flag once;
    std::call_once(once, [] {
        type = g_type_register_static_simple(
            GST_TYPE_RTSP_AUTH, "LookhavenRtspAuth", sizeof(LhRtspAuthClass),
            [](gpointer klass, gpointer) {
                GST_RTSP_AUTH_CLASS(klass)->authenticate = &RtspAuthAccess::Authenticate;
            },
            sizeof(LhRtspAuth), nullptr, GTypeFlags(0));
    });
    return type;
}

}  // namespace

struct CRtspServer::Feed {
    CRtspServer* server;
    GstRTSPMedia* media;  // a reference
    GstElement* source;   // a reference
    CH264Encoder::ConsumerId consumer = 0;
    gulong unpreparedHandler = 0;
    CUnitTimeline timeline;  // on the encoder's streaming thread
};

CRtspServer::CRtspServer(CH264Encoder& encoder) : m_encoder(encoder) {}

CRtspServer::~CRtspServer() { Stop(); }

bool CRtspServer::Authenticate(GstRTSPContext* context) {
    // No token means 401 with a request for Basic credentials.
    const gchar* client = context->conn ? gst_rtsp_connection_get_ip(context->conn) : "";
    const std::string address = client ? client : "";
    if (m_login.lockout.isLockedOut && m_login.lockout.isLockedOut(address)) return TRUE;
    gchar* authorization = nullptr;
    if (gst_rtsp_message_get_header(context->request, GST_RTSP_HDR_AUTHORIZATION, &authorization,
                                    0) != GST_RTSP_OK) {
        return TRUE;  // a client asks without credentials first
    }
    if (BasicCredentialsMatch(authorization, m_login)) {
        context->token = m_viewerToken;
    } else if (m_login.lockout.recordFailure) {
        m_login.lockout.recordFailure(address);
    }
    return TRUE;
}

bool CRtspServer::Start(const RtspServerSettings& settings, std::string* error) {
    Stop();
    m_login = settings.login;
    m_server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(m_server,
                                settings.address.empty() ? "0.0.0.0" : settings.address.c_str());
    gst_rtsp_server_set_service(m_server, std::to_string(settings.port).c_str());

    auto* auth = static_cast<GstRTSPAuth*>(g_object_new(LhRtspAuthType(), nullptr));
    reinterpret_cast<LhRtspAuth*>(auth)->owner = this;
    if (!settings.certificateFile.empty()) {
        GError* tlsError = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_files(
            settings.certificateFile.c_str(), settings.keyFile.c_str(), &tlsError);
        if (!certificate) {
            *error = std::string("the certificate for RTSPS cannot be loaded: ") +
                     (tlsError ? tlsError->message : settings.certificateFile);
            g_clear_error(&tlsError);
            g_object_unref(auth);
            Stop();
            return false;
        }
        gst_rtsp_auth_set_tls_certificate(auth, certificate);
        g_object_unref(certificate);
    }
    gst_rtsp_server_set_auth(m_server, auth);
    g_object_unref(auth);
    m_viewerToken = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING,
                                       kViewerRole, nullptr);

    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, kMediaLaunch);
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    // Under TLS the picture travels only inside the encrypted connection:
    // UDP would carry it in the clear.
    const bool tls = !settings.certificateFile.empty();
    gst_rtsp_media_factory_set_protocols(
        factory, tls ? GST_RTSP_LOWER_TRANS_TCP
                     : GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
    gst_rtsp_media_factory_add_role(factory, kViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                    G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                    G_TYPE_BOOLEAN, TRUE, nullptr);
    if (!settings.address.empty()) {
        GstRTSPAddressPool* pool = gst_rtsp_address_pool_new();
        gst_rtsp_address_pool_add_range(pool, settings.address.c_str(), settings.address.c_str(),
                                        kFirstUdpPort, kLastUdpPort, 0);
        gst_rtsp_media_factory_set_address_pool(factory, pool);
        g_object_unref(pool);
    }
    g_signal_connect(factory, "media-configure", G_CALLBACK(OnMediaConfigure), this);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(m_server);
    gst_rtsp_mount_points_add_factory(mounts, kPath, factory);
    g_object_unref(mounts);
    g_signal_connect(m_server, "client-connected", G_CALLBACK(OnClientConnected), this);

    m_context = g_main_context_new();
    m_sourceId = gst_rtsp_server_attach(m_server, m_context);
    if (m_sourceId == 0) {
        *error = "RTSP cannot listen on " + (settings.address.empty() ? "*" : settings.address) +
                 ":" + std::to_string(settings.port);
        Stop();
        return false;
    }
    m_port = gst_rtsp_server_get_bound_port(m_server);
    m_loop = g_main_loop_new(m_context, FALSE);
    m_loopThread = std::thread([loop = m_loop] { g_main_loop_run(loop); });
    return true;
}

void CRtspServer::Stop() {
    if (m_loopThread.joinable()) {
        // Closing a client's connection ends its sessions: on the loop's own
        // thread, where the clients live.
        struct Closing {
            GstRTSPServer* server;
            GMainLoop* loop;
        } closing{m_server, m_loop};
        g_main_context_invoke(
            m_context,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Closing*>(data);
                gst_rtsp_server_client_filter(
                    c->server,
                    [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
                    nullptr);
                g_main_loop_quit(c->loop);
                return G_SOURCE_REMOVE;
            },
            &closing);
        m_loopThread.join();
    }
    std::vector<Feed*> feeds;
    {
        std::lock_guard lock(m_feedLock);
        feeds.assign(m_feeds.begin(), m_feeds.end());
    }
    for (Feed* feed : feeds) {
        g_signal_handler_disconnect(feed->media, feed->unpreparedHandler);
        gst_rtsp_media_unprepare(feed->media);
        EndFeed(feed);
    }
    if (m_server) {
        // The listening source holds the socket: destroyed, it closes it.
        if (m_sourceId != 0) {
            if (GSource* source = g_main_context_find_source_by_id(m_context, m_sourceId)) {
                g_source_destroy(source);
            }
        }
        m_sourceId = 0;
        g_object_unref(m_server);
        m_server = nullptr;
    }
    if (m_loop) g_main_loop_unref(m_loop);
    if (m_context) {
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_unref(m_context);
    }
    m_loop = nullptr;
    m_context = nullptr;
    if (m_viewerToken) gst_rtsp_token_unref(m_viewerToken);
    m_viewerToken = nullptr;
    m_port = 0;
}

void CRtspServer::OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer self) {
    // A viewer joining a media that already plays starts at the next key frame.
    g_signal_connect(client, "play-request",
                     G_CALLBACK(+[](GstRTSPClient*, GstRTSPContext*, gpointer server) {
                         static_cast<CRtspServer*>(server)->m_encoder.RequestKeyFrame();
                     }),
                     self);
}

void CRtspServer::OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self) {
    auto* server = static_cast<CRtspServer*>(self);
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(bin), "h264");
    gst_object_unref(bin);
    if (!source) return;
    auto* feed = new Feed{server, GST_RTSP_MEDIA(g_object_ref(media)), source, 0, 0, {}};
    feed->consumer = server->m_encoder.AddConsumer([source, feed](GstSample* sample) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstCaps* current = gst_app_src_get_caps(GST_APP_SRC(source));
        if (caps && (!current || !gst_caps_is_equal(caps, current))) {
            gst_app_src_set_caps(GST_APP_SRC(source), caps);
        }
        if (current) gst_caps_unref(current);
        // The unit keeps its capture time's spacing on the media's running time.
        GstBuffer* unit = gst_buffer_copy(gst_sample_get_buffer(sample));
        feed->timeline.Stamp(unit, source);
        gst_app_src_push_buffer(GST_APP_SRC(source), unit);
    });
    feed->unpreparedHandler =
        g_signal_connect(media, "unprepared", G_CALLBACK(OnMediaUnprepared), feed);
    std::lock_guard lock(server->m_feedLock);
    server->m_feeds.insert(feed);
}

void CRtspServer::OnMediaUnprepared(GstRTSPMedia* media, gpointer data) {
    auto* feed = static_cast<Feed*>(data);
    g_signal_handler_disconnect(media, feed->unpreparedHandler);
    feed->server->EndFeed(feed);
}

void CRtspServer::EndFeed(Feed* feed) {
    {
        std::lock_guard lock(m_feedLock);
        if (m_feeds.erase(feed) == 0) return;
    }
    m_encoder.RemoveConsumer(feed->consumer);
    gst_object_unref(feed->source);
    g_object_unref(feed->media);
    delete feed;
}
