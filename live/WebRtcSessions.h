#pragma once
// One WebRTC viewer per session, each a webrtcbin fed from the one shared
// H.264 encode (a payloader per viewer, never an encoder per viewer). The web
// server's WHEP address hands the browser's offer here and gets the answer
// back once ICE gathering has completed, so the browser needs no trickle.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CH264Encoder;

struct WebRtcSettings {
    // The web server's listening address: the host candidates offered.
    std::string bindAddress = "127.0.0.1";
    // "stun://host:port", or empty: only host candidates (viewers on the LAN).
    std::string stunServer;
    // An offer whose ICE gathering has not completed by then is refused.
    std::chrono::milliseconds gatherTimeout{5000};
    // A session that has sent nothing for this long is ended (a viewer that
    // went away without DELETE, a connection that never formed).
    std::chrono::milliseconds idleTimeout{10000};
};

struct WebRtcAnswer {
    enum class Outcome { Created, BadOffer, Failed };
    Outcome outcome = Outcome::Failed;
    std::string sessionId;  // Created: the id for DELETE /whep/<sessionId>
    std::string sdp;        // Created: the SDP answer, candidates included
    std::string error;      // BadOffer, Failed: why, for the activity log
};

class CWebRtcSessions {
public:
    // Called once per session when it ends, for whatever reason (End, EndAll,
    // ICE or DTLS failure, the idle time-out), with the payload bytes it sent.
    // Called on a GStreamer or timer thread; must not block.
    using Ended = std::function<void(std::uint64_t bytesSent)>;

    CWebRtcSessions(CH264Encoder& encoder, WebRtcSettings settings);
    ~CWebRtcSessions();  // ends every session
    CWebRtcSessions(const CWebRtcSessions&) = delete;
    CWebRtcSessions& operator=(const CWebRtcSessions&) = delete;

    // Blocks until the answer is ready (at most gatherTimeout). On Created the
    // session holds a consumer of the encoder until it ends.
    WebRtcAnswer Offer(const std::string& offerSdp, Ended onEnded);
    // False when no such session runs.
    bool End(const std::string& sessionId);
    // Ends every session; returns when each one's Ended has been called.
    void EndAll();
    int SessionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
