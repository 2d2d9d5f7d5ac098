#pragma once
// The queues through which the listener hands requests to the workers.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "LingerGate.h"
#include "PoolRequest.h"
#include "Sync.h"

class CThreadPoolQueue {
public:
    virtual ~CThreadPoolQueue() = default;
    static CThreadPoolQueue* CreateObject() { return new CThreadPoolQueue; }

    // Creating again first closes what an earlier Create made.
    virtual bool Create(unsigned /*size*/) { return false; }
    // Waits up to timeoutMs (kInfinite: no limit) for room.
    virtual bool PostRequest(const CPoolRequest& /*request*/, unsigned /*timeoutMs*/) { return false; }
    virtual bool PostRequestUnchecked(const CPoolRequest& /*request*/) { return false; }
    // Fills request; false on time-out or failure.
    virtual bool GetRequest(CPoolRequest& /*request*/, int /*threadIndex*/, unsigned /*timeoutMs*/) {
        return false;
    }
    virtual bool IsCreated() const { return false; }
    virtual bool SupportsDirected() const { return false; }
    // A worker's short wait on its own kept-alive connection (CLingerGate):
    // what it watches besides the connection, or null when it may not wait
    // now; a wait that began ends with EndLinger, `called` when it took a
    // call from what it watched. A queue without the gate never lets a
    // worker wait.
    virtual CWaitable* BeginLinger() { return nullptr; }
    // Whether a request any worker may take is queued.
    virtual bool HasWaitingRequests() const { return false; }
    virtual void EndLinger(bool /*called*/) {}
};

using ThreadPoolQueueFactory = CThreadPoolQueue* (*)();

// A bounded queue that can address a request to one thread: counts of the
// free slots and the pending requests, one pair shared by the undirected
// requests and one pair per thread index, all under the request lock.
//
// A waiting thread sleeps on a condition variable, and an undirected request
// wakes one waiting thread only: waking every idle worker for each request,
// when all but one find nothing, would cost more than the request itself.
class CDirectedThreadPoolQueue : public CThreadPoolQueue {
public:
    ~CDirectedThreadPoolQueue() override;
    static CThreadPoolQueue* CreateObject() { return new CDirectedThreadPoolQueue; }

    bool Create(unsigned size) override;
    bool PostRequest(const CPoolRequest& request, unsigned timeoutMs) override;
    bool PostRequestUnchecked(const CPoolRequest& request) override;
    // A thread's own directed requests come before the undirected ones.
    bool GetRequest(CPoolRequest& request, int threadIndex, unsigned timeoutMs) override;
    bool IsCreated() const override;
    bool SupportsDirected() const override { return true; }
    CWaitable* BeginLinger() override;
    void EndLinger(bool called) override;
    bool HasWaitingRequests() const override;
    // Discards the pending requests (their data untouched) and the counts;
    // threads waiting to post or to get return false.
    virtual bool Close();

protected:
    // A number of free slots or of pending requests, and the most it may
    // reach; read and changed under the request lock.
    struct Count {
        unsigned value = 0;
        unsigned maximum = 0;
    };

    // Under m_csRequests; -1 when none.
    int FindDirected(int threadIndex) const;
    int FindUndirected() const;
    // Under m_csRequests; null for an index the queue cannot address.
    Count* SlotsFor(const CPoolRequest& request);
    Count* PendingFor(const CPoolRequest& request);
    // Waits on `condition` under `lock` until `ready` holds or the time is up.
    template <typename Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   unsigned timeoutMs, Ready ready);

    mutable std::mutex m_csRequests;  // guards every field below
    bool m_bCreated = false;
    Count m_PostRequestSlots;
    Count m_GetRequestCount;
    std::deque<CPoolRequest> m_Requests;
    std::vector<Count> m_DirectedPostSlots;
    std::vector<Count> m_DirectedGetCounts;
    unsigned m_IdleThreads = 0;  // waiting in GetRequest
    CLingerGate m_Linger;
    std::condition_variable m_RequestPosted;  // a pending count rose, or the queue closed
    std::condition_variable m_SlotFreed;  // a free-slot count rose, or the queue closed
};

// The directed queue of the web server: connections still pending when it is
// destroyed are closed.
class CHttpDirectedThreadPoolQueue : public CDirectedThreadPoolQueue {
public:
    ~CHttpDirectedThreadPoolQueue() override;
    static CThreadPoolQueue* CreateObject() { return new CHttpDirectedThreadPoolQueue; }
};

// An unbounded first-in first-out queue served to whichever thread asks; it
// cannot address threads. Pending connections are closed when it is
// destroyed, so that no client waits for an answer that never comes.
class CIOCPThreadPoolQueue : public CThreadPoolQueue {
public:
    ~CIOCPThreadPoolQueue() override;
    static CThreadPoolQueue* CreateObject() { return new CIOCPThreadPoolQueue; }

    bool Create(unsigned size) override;
    // A directed request is refused; posting never waits.
    bool PostRequest(const CPoolRequest& request, unsigned timeoutMs) override;
    bool PostRequestUnchecked(const CPoolRequest& request) override;
    bool GetRequest(CPoolRequest& request, int threadIndex, unsigned timeoutMs) override;
    bool IsCreated() const override;
    bool SupportsDirected() const override { return false; }
    bool HasWaitingRequests() const override;
    bool Close();

private:
    mutable std::mutex m_lock;  // guards both fields
    std::condition_variable m_arrived;
    bool m_bCreated = false;
    std::deque<CPoolRequest> m_Requests;
};
