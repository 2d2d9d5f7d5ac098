#pragma once
// The queues through which the listener hands requests to the workers.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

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
};

using ThreadPoolQueueFactory = CThreadPoolQueue* (*)();

// A bounded queue that can address a request to one thread: counting
// semaphores for the free slots and the pending requests, one pair shared by
// the undirected requests and one pair per thread index.
class CDirectedThreadPoolQueue : public CThreadPoolQueue {
public:
    ~CDirectedThreadPoolQueue() override;
    static CThreadPoolQueue* CreateObject() { return new CDirectedThreadPoolQueue; }

    bool Create(unsigned size) override;
    bool PostRequest(const CPoolRequest& request, unsigned timeoutMs) override;
    bool PostRequestUnchecked(const CPoolRequest& request) override;
    // A thread's own directed requests come before the undirected ones.
    bool GetRequest(CPoolRequest& request, int threadIndex, unsigned timeoutMs) override;
    bool IsCreated() const override { return m_PostRequestSemaphore.IsCreated(); }
    bool SupportsDirected() const override { return true; }
    // Discards the pending requests (their data untouched) and the semaphores.
    virtual bool Close();

protected:
    // Under m_csRequests; -1 when none.
    int FindDirected(int threadIndex) const;
    int FindUndirected() const;
    CSemaphore* PostSemaphoreFor(const CPoolRequest& request);
    CSemaphore* GetSemaphoreFor(const CPoolRequest& request);

    CSemaphore m_PostRequestSemaphore;
    CSemaphore m_GetRequestSemaphore;
    std::mutex m_csRequests;  // guards m_Requests only; never held while waiting
    std::deque<CPoolRequest> m_Requests;
    std::vector<std::unique_ptr<CSemaphore>> m_DirectedPostSemaphores;
    std::vector<std::unique_ptr<CSemaphore>> m_DirectedGetSemaphores;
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
    bool Close();

private:
    mutable std::mutex m_lock;  // guards both fields
    std::condition_variable m_arrived;
    bool m_bCreated = false;
    std::deque<CPoolRequest> m_Requests;
};
