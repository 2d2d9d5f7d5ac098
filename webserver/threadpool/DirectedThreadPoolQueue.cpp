/*
 * Passes requests from posting threads to workers through a bounded and an unbounded kind of
 * queue, each guarded by one mutex with condition variables for those who wait. In the bounded
 * kind, PostRequest takes a free slot and then queues through PostRequestUnchecked; GetRequest
 * removes an entry, lowers its pending count and gives a slot back. Create must come before
 * posting, and Close lowers the created flag, which the waits test, before it wakes the waiters.
 */
#include <chrono>

#include "PolledConnection.h"
#include "ThreadPoolQueue.h"

CDirectedThreadPoolQueue::~CDirectedThreadPoolQueue() { Close(); }

// The size sets both how many requests each count may hold and how many thread indices can be
// addressed: Create(4) gives indices 0 to 3 with 4 slots each, plus 4 slots shared by the
// undirected requests.
bool CDirectedThreadPoolQueue::Create(unsigned size) {
    Close();
    // Without a slot nothing could ever be posted.
    if (size == 0) return false;
    std::lock_guard lock(m_csRequests);
    m_PostRequestSlots = Count{size, size};
    m_GetRequestCount = Count{0, size};
    m_DirectedPostSlots.assign(size, Count{size, size});
    m_DirectedGetCounts.assign(size, Count{0, size});
    m_bCreated = true;
    return true;
}

bool CDirectedThreadPoolQueue::IsCreated() const {
    std::lock_guard lock(m_csRequests);
    return m_bCreated;
}

CDirectedThreadPoolQueue::Count* CDirectedThreadPoolQueue::SlotsFor(const CPoolRequest& request) {
    if (!request.m_bDirected) return &m_PostRequestSlots;
    if (request.m_nThreadIndex < 0 ||
        request.m_nThreadIndex >= static_cast<int>(m_DirectedPostSlots.size())) {
        return nullptr;
    }
    return &m_DirectedPostSlots[request.m_nThreadIndex];
}

CDirectedThreadPoolQueue::Count* CDirectedThreadPoolQueue::PendingFor(const CPoolRequest& request) {
    if (!request.m_bDirected) return &m_GetRequestCount;
    if (request.m_nThreadIndex < 0 ||
        request.m_nThreadIndex >= static_cast<int>(m_DirectedGetCounts.size())) {
        return nullptr;
    }
    return &m_DirectedGetCounts[request.m_nThreadIndex];
}

template <typename Ready>
bool CDirectedThreadPoolQueue::WaitUntil(std::unique_lock<std::mutex>& lock,
                                         std::condition_variable& condition, unsigned timeoutMs,
                                         Ready ready) {
    if (timeoutMs == kInfinite) {
        condition.wait(lock, ready);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

bool CDirectedThreadPoolQueue::PostRequest(const CPoolRequest& request, unsigned timeoutMs) {
    {
        std::unique_lock lock(m_csRequests);
        if (!m_bCreated || SlotsFor(request) == nullptr) return false;
        // Closing empties the slot lists, so the count is looked up afresh.
        const bool free = WaitUntil(lock, m_SlotFreed, timeoutMs, [&] {
            // m_bCreated is tested first: after a close SlotsFor returns null for a directed
            // request, and the test keeps that null from being dereferenced.
            return !m_bCreated || SlotsFor(request)->value > 0;
        });
        if (!free || !m_bCreated) return false;
        --SlotsFor(request)->value;
    }
    return PostRequestUnchecked(request);
}

bool CDirectedThreadPoolQueue::PostRequestUnchecked(const CPoolRequest& request) {
    {
        std::lock_guard lock(m_csRequests);
        Count* pending = m_bCreated ? PendingFor(request) : nullptr;
        if (pending == nullptr || pending->value == pending->maximum) return false;
        ++pending->value;
        m_Requests.push_back(request);
        // A directed request's thread may be any of those waiting on a connection.
        if (request.m_bDirected) {
            m_Linger.CallAll();
        } else {
            // The new request is already counted here: 3 pending with 2 idle threads calls one
            // waiting worker back, while 2 pending with 2 idle calls none.
            m_Linger.Queued(m_GetRequestCount.value > m_IdleThreads);
        }
    }
    // Any waiting thread can take an undirected request; a directed one is
    // for one thread, which may not be the one a single wake-up reaches.
    if (request.m_bDirected) {
        m_RequestPosted.notify_all();
    } else {
        m_RequestPosted.notify_one();
    }
    return true;
}

bool CDirectedThreadPoolQueue::GetRequest(CPoolRequest& request, int threadIndex,
                                          unsigned timeoutMs) {
    std::unique_lock lock(m_csRequests);
    if (!m_bCreated) return false;
    // A thread whose index is out of range can still take undirected requests; it merely has no
    // directed ones.
    const bool hasOwn =
        threadIndex >= 0 && threadIndex < static_cast<int>(m_DirectedGetCounts.size());
    const auto ownPending = [&] { return hasOwn && m_DirectedGetCounts[threadIndex].value > 0; };
    ++m_IdleThreads;
    const bool arrived = WaitUntil(lock, m_RequestPosted, timeoutMs, [&] {
        return !m_bCreated || ownPending() || m_GetRequestCount.value > 0;
    });
    --m_IdleThreads;
    // A close also ends the wait and has emptied the vectors by then, so they must not be indexed
    // past this point.
    if (!arrived || !m_bCreated) return false;
    const bool directed = ownPending();
    const int position = directed ? FindDirected(threadIndex) : FindUndirected();
    if (position < 0) return false;
    request = m_Requests[position];
    m_Requests.erase(m_Requests.begin() + position);
    --(directed ? m_DirectedGetCounts[threadIndex] : m_GetRequestCount).value;
    Count& slots = directed ? m_DirectedPostSlots[threadIndex] : m_PostRequestSlots;
    // A request posted unchecked took no slot, so giving one back is capped: with 2 of 2 slots
    // free, taking such a request leaves the count at 2, not 3.
    if (slots.value < slots.maximum) ++slots.value;
    lock.unlock();
    // Threads waiting for a directed slot share the condition with those
    // waiting for an undirected one, so one wake-up might reach the wrong
    // kind; posters rarely wait, so waking them all costs little.
    m_SlotFreed.notify_all();
    return true;
}

// The lock is released on return, so posters can go on and signal the returned object while the
// worker waits on it. Each non-null result needs one EndLinger, or the gate would go on counting a
// worker that no longer waits.
CWaitable* CDirectedThreadPoolQueue::BeginLinger() {
    std::lock_guard lock(m_csRequests);
    if (!m_bCreated || !m_Linger.TryEnter(m_GetRequestCount.value)) return nullptr;
    return &m_Linger.Calls();
}

void CDirectedThreadPoolQueue::EndLinger(bool called) {
    std::lock_guard lock(m_csRequests);
    m_Linger.Leave(called);
}

bool CDirectedThreadPoolQueue::HasWaitingRequests() const {
    std::lock_guard lock(m_csRequests);
    return m_GetRequestCount.value > 0;
}

int CDirectedThreadPoolQueue::FindDirected(int threadIndex) const {
    for (std::size_t i = 0; i < m_Requests.size(); ++i) {
        if (m_Requests[i].m_bDirected && m_Requests[i].m_nThreadIndex == threadIndex) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CDirectedThreadPoolQueue::FindUndirected() const {
    for (std::size_t i = 0; i < m_Requests.size(); ++i) {
        if (!m_Requests[i].m_bDirected) return static_cast<int>(i);
    }
    return -1;
}

// m_IdleThreads is left alone, because each thread still inside GetRequest lowers it itself on
// waking. Closing a closed queue just resets the same state again, which Create and the destructor
// rely on.
bool CDirectedThreadPoolQueue::Close() {
    {
        std::lock_guard lock(m_csRequests);
        m_bCreated = false;
        m_Requests.clear();
        m_PostRequestSlots = Count{};
        m_GetRequestCount = Count{};
        m_DirectedPostSlots.clear();
        m_DirectedGetCounts.clear();
        m_Linger.CallAll();
    }
    m_RequestPosted.notify_all();
    m_SlotFreed.notify_all();
    return true;
}

namespace {

void CloseConnections(std::deque<CPoolRequest>& requests) {
    for (CPoolRequest& request : requests) {
        // The request code tells what the pointer refers to, and the cast is needed so that delete
        // runs the connection's destructor. Deleting a null pointer does nothing, so a request
        // without data needs no test.
        if (request.m_dwRequest == kPoolRequestConnection) {
            delete static_cast<CPolledConnection*>(request.m_pData);
            request.m_pData = nullptr;
        }
    }
}

}  // namespace

// The connections have to go here, before the base destructor runs: its Close clears the list
// without touching the data, and nothing in the queue would lead to them afterwards.
CHttpDirectedThreadPoolQueue::~CHttpDirectedThreadPoolQueue() {
    std::lock_guard lock(m_csRequests);
    CloseConnections(m_Requests);
}

CIOCPThreadPoolQueue::~CIOCPThreadPoolQueue() {
    std::lock_guard lock(m_lock);
    CloseConnections(m_Requests);
}

bool CIOCPThreadPoolQueue::Create(unsigned /*size*/) {
    Close();
    std::lock_guard lock(m_lock);
    m_bCreated = true;
    return true;
}

bool CIOCPThreadPoolQueue::PostRequest(const CPoolRequest& request, unsigned /*timeoutMs*/) {
    return PostRequestUnchecked(request);
}

bool CIOCPThreadPoolQueue::PostRequestUnchecked(const CPoolRequest& request) {
    if (request.m_bDirected) return false;
    {
        std::lock_guard lock(m_lock);
        if (!m_bCreated) return false;
        m_Requests.push_back(request);
    }
    m_arrived.notify_one();
    return true;
}

bool CIOCPThreadPoolQueue::HasWaitingRequests() const {
    std::lock_guard lock(m_lock);
    return !m_Requests.empty();
}

// Requests queued before a close are still handed out one by one, since Close keeps the list;
// false then comes once it is empty. A time-out of 0 makes this a poll.
bool CIOCPThreadPoolQueue::GetRequest(CPoolRequest& request, int /*threadIndex*/,
                                      unsigned timeoutMs) {
    std::unique_lock lock(m_lock);
    auto ready = [this] { return !m_bCreated || !m_Requests.empty(); };
    if (timeoutMs == kInfinite) {
        m_arrived.wait(lock, ready);
    } else if (!m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return false;
    }
    if (m_Requests.empty()) return false;
    request = m_Requests.front();
    m_Requests.pop_front();
    request.m_bDirected = false;
    request.m_nThreadIndex = -1;
    return true;
}

bool CIOCPThreadPoolQueue::IsCreated() const {
    std::lock_guard lock(m_lock);
    return m_bCreated;
}

bool CIOCPThreadPoolQueue::Close() {
    {
        std::lock_guard lock(m_lock);
        m_bCreated = false;
    }
    m_arrived.notify_all();
    return true;
}
