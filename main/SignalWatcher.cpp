/*
 * Receives the termination signals with sigwait on a thread of its own, so the callback runs as
 * ordinary code and not inside a signal handler.
 */
#include "SignalWatcher.h"

#include <pthread.h>
#include <signal.h>

namespace {

// SIGUSR1 only wakes the watcher when it is told to end.
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

void CSignalWatcher::BlockTerminationSignals() {
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

CSignalWatcher::CSignalWatcher(std::function<void()> onTerminate)
    : m_onTerminate(std::move(onTerminate)), m_thread([this] { Watch(); }) {}

CSignalWatcher::~CSignalWatcher() {
    // The flag must be set before the signal is sent: Watch ignores a SIGUSR1 that it sees with
    // the flag still false, and join would then wait for ever.
    m_stopping = true;
    pthread_kill(m_thread.native_handle(), SIGUSR1);
    m_thread.join();
}

void CSignalWatcher::Watch() {
    const sigset_t set = WatchedSignals();
    for (;;) {
        int received = 0;
        if (sigwait(&set, &received) != 0) continue;
        if (m_stopping) return;
        if (received != SIGUSR1) m_onTerminate();
    }
}
