#pragma once
// The worker pool: a fixed set of worker objects, each on its own thread,
// fed through one queue; optionally each thread is replaced in turn at a
// fixed interval (thread lifetime).
#include <memory>
#include <mutex>
#include <vector>

#include "Sync.h"
#include "ThreadPoolClient.h"
#include "ThreadPoolQueue.h"
#include "WorkerThread.h"

class CThreadPool {
public:
    CThreadPool() = default;
    virtual ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // Creates poolSize workers of clientClass, each on a thread (left held
    // when suspended is set), and a queueClass queue created with queueSize.
    // Priority and stack size are kept for the threads' replacements.
    virtual bool Start(ThreadPoolClientFactory clientClass, ThreadPoolQueueFactory queueClass,
                       int poolSize, unsigned queueSize, bool suspended, int priority = 0,
                       unsigned stackSize = 0);
    // Ends every worker (each finishes its current request) and the monitor,
    // then destroys the workers and the queue. Safe when nothing runs.
    virtual void Stop();
    virtual CThreadPoolClient* GetClient(int index);
    // True when every worker's InitInstance returned true; false without workers.
    virtual bool WaitForThreadsInitInstance();
    // Each worker's thread is replaced once per `minutes`, spread evenly; needs
    // a queue that can direct a stop request to one thread.
    virtual bool SetMaxThreadClientLifetime(bool enable, unsigned minutes);
    // Replaces the thread of the next worker in index order.
    virtual bool RecycleThread();

    CThreadPoolQueue* GetQueue() { return m_pQueue.get(); }
    int GetPoolSize();
    // The length of the lifetime's unit (a minute: 60000 ms); tests shorten it.
    void SetLifetimeUnitMs(unsigned ms) { m_nLifetimeUnitMs = ms; }

protected:
    virtual void MonitorLifetimes();

private:
    static void WorkerBody(CThreadPoolClient* client);
    bool StartThread(CThreadPoolClient* client, bool suspended);
    void StopMonitor();

    std::vector<std::unique_ptr<CThreadPoolClient>> m_Clients;
    std::unique_ptr<CThreadPoolQueue> m_pQueue;
    std::recursive_mutex m_csClients;  // guards m_Clients, m_pQueue and the lifetime fields
    bool m_bMaxLifetime = false;
    unsigned m_dwMaxLifetime = 0;
    std::unique_ptr<CWorkerThread> m_pLifetimeMonitorThread;  // UI/listener thread only
    CEvent m_evtRequestLifetimeThread;
    int m_nLifetimeIndex = 0;
    unsigned m_nLifetimeUnitMs = 60000;
};
