/*
 * Starts a system thread at once but makes it wait for Release, which either lets the body run or
 * ends the thread without it.
 */
#include "WorkerThread.h"

#include <system_error>

CWorkerThread::~CWorkerThread() { Join(); }

bool CWorkerThread::Create(std::function<void()> body, bool suspended) {
    try {
        m_thread = std::thread([this, body = std::move(body)] {
            bool run;
            {
                std::unique_lock lock(m_lock);
                m_released.wait(lock, [this] { return m_isReleased; });
                run = m_runBody;
            }
            if (run) body();
            std::lock_guard lock(m_lock);
            m_finished = true;
        });
    } catch (const std::system_error&) {
        return false;
    }
    if (!suspended) Resume();
    return true;
}

void CWorkerThread::Release(bool runBody) {
    {
        std::lock_guard lock(m_lock);
        // The first release decides: a Join after Resume cannot cancel the body.
        if (m_isReleased) return;
        m_isReleased = true;
        m_runBody = runBody;
    }
    m_released.notify_all();
}

void CWorkerThread::Resume() { Release(true); }

bool CWorkerThread::IsRunning() const {
    std::lock_guard lock(m_lock);
    return m_thread.joinable() && !m_finished;
}

void CWorkerThread::Join() {
    if (!m_thread.joinable()) return;
    // A thread still held has to be let go here, or the join would never return.
    Release(false);
    m_thread.join();
}
