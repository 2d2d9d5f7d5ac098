#pragma once
// What the WHEP address needs of the WebRTC sessions the program runs beside
// the server: an offer answered with a session, and a session ended by its
// id. The program implements it over its WebRTC sessions; the server only
// holds it while it is handed one (WhepGate.h). Any thread.
#include <cstdint>
#include <functional>
#include <string>

class IWhepSessions {
public:
    struct Answer {
        enum class Outcome {
            Created,      // sessionId and sdp are set
            BadOffer,     // the offer cannot be answered: the client's fault
            Failed,       // the session could not be made: the server's fault
            Unavailable,  // WebRTC is not running (stopping, or off)
        };
        Outcome outcome = Outcome::Unavailable;
        std::string sessionId;
        std::string sdp;
        std::string error;  // BadOffer, Failed: why, for the activity log
    };
    // Called once when a created session ends, for whatever reason, with the
    // bytes it sent; never for an offer that created none. Must not block.
    using Ended = std::function<void(std::uint64_t bytesSent)>;

    // Blocks until the answer is ready: ICE gathering completes before it
    // (the client needs no trickle), so this may take seconds.
    virtual Answer Offer(const std::string& offerSdp, Ended onEnded) = 0;
    // False when no such session runs.
    virtual bool End(const std::string& sessionId) = 0;

protected:
    ~IWhepSessions() = default;
};
