#pragma once
// The web server's WHEP address over the WebRTC sessions: offers and DELETEs
// go to the sessions while they run. Close takes them away: offers under way
// are waited for (an offer cannot be cut short, and the sessions must not die
// under it), then every session is ended. Any thread.
#include <condition_variable>
#include <mutex>

#include "WhepSessions.h"

class CWebRtcSessions;

class CWhepOverWebRtc : public IWhepSessions {
public:
    explicit CWhepOverWebRtc(CWebRtcSessions& sessions) : m_sessions(&sessions) {}

    Answer Offer(const std::string& offerSdp, Ended onEnded) override;
    bool End(const std::string& sessionId) override;
    // From now on offers are Unavailable; returns once every session has ended.
    void Close();

private:
    // The sessions for one call, counted until Release; null once closed.
    CWebRtcSessions* Use();
    void Release();

    std::mutex m_lock;
    std::condition_variable m_idle;
    CWebRtcSessions* m_sessions;  // null once closed
    int m_inUse = 0;
};
