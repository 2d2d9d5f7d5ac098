/*
 * Forwards WHEP offers and endings to the WebRTC sessions and lets Close detach them while calls
 * are running. Offer and End borrow the pointer with Use and return it with Release, so the lock
 * is not held during a session call.
 */
#include "WhepOverWebRtc.h"

#include "WebRtcSessions.h"

CWebRtcSessions* CWhepOverWebRtc::Use() {
    std::lock_guard lock(m_lock);
    // A null result is not counted, so the caller must not call Release for it.
    if (m_sessions) ++m_inUse;
    return m_sessions;
}

void CWhepOverWebRtc::Release() {
    std::lock_guard lock(m_lock);
    if (--m_inUse == 0) m_idle.notify_all();
}

IWhepSessions::Answer CWhepOverWebRtc::Offer(const std::string& offerSdp, Ended onEnded) {
    Answer answer;
    CWebRtcSessions* sessions = Use();
    if (!sessions) return answer;
    const WebRtcAnswer made = sessions->Offer(offerSdp, std::move(onEnded));
    bool closed = false;
    {
        std::lock_guard lock(m_lock);
        // Close may have begun during the offer; the borrowed pointer stays usable because Close
        // waits for this call's Release.
        closed = m_sessions == nullptr;
    }
    switch (made.outcome) {
        case WebRtcAnswer::Outcome::Created:
            if (closed) {
                // Made while the sessions stop: never handed to the browser.
                sessions->End(made.sessionId);
                break;
            }
            answer.outcome = Answer::Outcome::Created;
            answer.sessionId = made.sessionId;
            answer.sdp = made.sdp;
            break;
        case WebRtcAnswer::Outcome::BadOffer: answer.outcome = Answer::Outcome::BadOffer; break;
        case WebRtcAnswer::Outcome::Failed: answer.outcome = Answer::Outcome::Failed; break;
    }
    answer.error = made.error;
    Release();
    return answer;
}

bool CWhepOverWebRtc::End(const std::string& sessionId) {
    CWebRtcSessions* sessions = Use();
    if (!sessions) return false;
    const bool ended = sessions->End(sessionId);
    Release();
    return ended;
}

void CWhepOverWebRtc::Close() {
    CWebRtcSessions* sessions = nullptr;
    {
        std::unique_lock lock(m_lock);
        sessions = m_sessions;
        // Cleared before the wait so that no new call can join. The wait gives up the lock, which
        // Release needs to bring the count to 0.
        m_sessions = nullptr;
        m_idle.wait(lock, [&] { return m_inUse == 0; });
    }
    // A second Close finds null here and ends nothing.
    if (sessions) sessions->EndAll();
}
