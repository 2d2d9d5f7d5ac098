#pragma once
// A worker object of the thread pool. The pool creates one per thread through
// the client class's factory, keeps it across thread recyclings and destroys
// it when it stops.
#include <atomic>
#include <memory>

#include "PoolRequest.h"
#include "Sync.h"
#include "WorkerThread.h"

class CThreadPool;
class CThreadPoolQueue;

class CThreadPoolClient {
public:
    CThreadPoolClient() = default;
    virtual ~CThreadPoolClient() = default;
    CThreadPoolClient(const CThreadPoolClient&) = delete;
    CThreadPoolClient& operator=(const CThreadPoolClient&) = delete;

    static CThreadPoolClient* CreateObject() { return new CThreadPoolClient; }

    // Raises the stop flag; workers that wait on something of their own also wake it.
    virtual void RequestStop() { m_bRequestToStop.exchange(1); }
    // Run on the worker's thread before its first request and after it.
    virtual bool InitInstance() { return true; }
    virtual bool ExitInstance() { return true; }
    // False ends the worker's loop.
    virtual bool ProcessRequest(CPoolRequest& request);

    bool IsStopRequested() const { return m_bRequestToStop.load() != 0; }
    int GetThreadIndex() const { return m_nThreadIndex; }
    // The queue this worker takes its requests from; null outside a pool.
    CThreadPoolQueue* GetQueue() const;
    // Lets a thread created suspended run.
    void ResumeThread();

private:
    friend class CThreadPool;

    // Written by the pool under its client-list lock; the flags by interlocked exchange.
    std::unique_ptr<CWorkerThread> m_pWorkerThread;
    CThreadPool* m_pPool = nullptr;
    std::atomic<int> m_bRequestToStop{0};
    CEvent m_evtInitCompleted;
    std::atomic<int> m_lInitialized{0};
    int m_nPriority = 0;
    unsigned m_nStackSize = 0;
    int m_nThreadIndex = -1;
};

using ThreadPoolClientFactory = CThreadPoolClient* (*)();
