#pragma once
// How the workers reach the WebRTC sessions: the program hands them over while
// they run and takes them back before they stop; a worker holds its own
// reference for the request it answers, so taking them back never pulls them
// from under it. Offers block a worker until ICE gathering completes, so
// only a share of the pool may wait on them at once. Any thread.
#include <memory>
#include <mutex>

#include "StreamSlots.h"
#include "WhepSessions.h"

class CWhepGate {
public:
    // Null: WHEP answers 503.
    void SetSessions(std::shared_ptr<IWhepSessions> sessions) {
        std::lock_guard lock(m_lock);
        m_sessions = std::move(sessions);
    }
    std::shared_ptr<IWhepSessions> Sessions() const {
        std::lock_guard lock(m_lock);
        return m_sessions;
    }

    // The workers that may wait on an offer at once: half the pool, at
    // least one, so the rest go on serving pictures and pages.
    static int OfferWorkers(int poolSize) { return poolSize / 2 > 1 ? poolSize / 2 : 1; }
    // Held while a worker waits on an offer; null when OfferWorkers already wait.
    std::unique_ptr<CStreamSlots::Slot> TakeOfferTurn(int poolSize) {
        return m_waiting.Reserve(OfferWorkers(poolSize));
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<IWhepSessions> m_sessions;
    CStreamSlots m_waiting;
};
