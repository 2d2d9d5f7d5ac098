#pragma once
// A thread that can be created held and let go later, so that its owner can
// finish setting up what the body will use before it runs.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread();  // joins; a thread never resumed ends without running its body
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // False when the system gives no thread.
    bool Create(std::function<void()> body, bool suspended);
    void Resume();
    // Whether the body has not returned yet (tested without waiting).
    bool IsRunning() const;
    void Join();

private:
    void Release(bool runBody);

    std::thread m_thread;
    mutable std::mutex m_lock;  // guards the three flags below
    std::condition_variable m_released;
    bool m_isReleased = false;
    bool m_runBody = false;
    bool m_finished = false;
};
