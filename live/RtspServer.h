#pragma once
// rtsp://HOST:PORT/live: one shared media fed by the shared H.264 encoder,
// however many clients watch, over TCP-interleaved or UDP, with the web
// server's login, and RTSPS with the web server's certificate when its TLS is
// on. The server runs its own main loop thread.
#include <gst/rtsp-server/rtsp-server.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "H264Encoder.h"
#include "RtspLogin.h"

struct RtspServerSettings {
    std::string address;  // the web server's listening address; empty: every address
    int port = 8554;      // 0: a free port, for the tests
    // Both set: RTSPS only, with this PEM certificate and key.
    std::string certificateFile;
    std::string keyFile;
    RtspLogin login;
};

class CRtspServer {
public:
    static constexpr const char* kPath = "/live";
    // The UDP ports clients are sent RTP and RTCP from, on the listening
    // address: the range a firewall opens for RTSP over UDP.
    static constexpr int kFirstUdpPort = 50000;
    static constexpr int kLastUdpPort = 50999;

    explicit CRtspServer(CH264Encoder& encoder);
    ~CRtspServer();
    CRtspServer(const CRtspServer&) = delete;
    CRtspServer& operator=(const CRtspServer&) = delete;

    // False with *error when the server cannot listen or load its certificate.
    bool Start(const RtspServerSettings& settings, std::string* error);
    // Closes every client's connection and ends the media; returns once the
    // main loop thread has ended.
    void Stop();
    int Port() const { return m_port; }

private:
    struct Feed;
    friend struct RtspAuthAccess;

    static void OnMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer self);
    static void OnMediaUnprepared(GstRTSPMedia* media, gpointer feed);
    static void OnClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    void EndFeed(Feed* feed);
    bool Authenticate(GstRTSPContext* context);

    CH264Encoder& m_encoder;
    RtspLogin m_login;
    GstRTSPToken* m_viewerToken = nullptr;
    GstRTSPServer* m_server = nullptr;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::thread m_loopThread;
    guint m_sourceId = 0;  // the listening socket's source in m_context
    int m_port = 0;

    std::mutex m_feedLock;
    std::set<Feed*> m_feeds;  // media being fed; guarded by m_feedLock
};
