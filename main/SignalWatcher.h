#pragma once
// SIGINT and SIGTERM end the run through the close handling instead of killing
// the process: they are blocked in every thread and a watcher thread waits for
// them, calling `onTerminate` (from its own thread) for each.
#include <atomic>
#include <functional>
#include <thread>

class CSignalWatcher {
public:
    // Must run in main() before any thread starts, so that every thread
    // inherits the blocked set. Also ignores SIGPIPE: a client that goes away
    // while we send is the socket code's business.
    static void BlockTerminationSignals();

    explicit CSignalWatcher(std::function<void()> onTerminate);
    ~CSignalWatcher();
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

private:
    void Watch();

    std::function<void()> m_onTerminate;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
