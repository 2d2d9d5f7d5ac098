#include "TcpSocket.h"
#include "ThreadPoolQueue.h"

CDirectedThreadPoolQueue::~CDirectedThreadPoolQueue() { Close(); }

bool CDirectedThreadPoolQueue::Create(unsigned size) {
    Close();
    const int count = static_cast<int>(size);
    bool ok = m_PostRequestSemaphore.Create(count, count);
    for (unsigned i = 0; ok && i < size; ++i) {
        m_DirectedPostSemaphores.push_back(std::make_unique<CSemaphore>());
        ok = m_DirectedPostSemaphores.back()->Create(count, count);
    }
    ok = ok && m_GetRequestSemaphore.Create(0, count);
    for (unsigned i = 0; ok && i < size; ++i) {
        m_DirectedGetSemaphores.push_back(std::make_unique<CSemaphore>());
        ok = m_DirectedGetSemaphores.back()->Create(0, count);
    }
    if (!ok) Close();
    return ok;
}

CSemaphore* CDirectedThreadPoolQueue::PostSemaphoreFor(const CPoolRequest& request) {
    if (!request.m_bDirected) return &m_PostRequestSemaphore;
    if (request.m_nThreadIndex < 0 ||
        request.m_nThreadIndex >= static_cast<int>(m_DirectedPostSemaphores.size())) {
        return nullptr;
    }
    return m_DirectedPostSemaphores[request.m_nThreadIndex].get();
}

CSemaphore* CDirectedThreadPoolQueue::GetSemaphoreFor(const CPoolRequest& request) {
    if (!request.m_bDirected) return &m_GetRequestSemaphore;
    if (request.m_nThreadIndex < 0 ||
        request.m_nThreadIndex >= static_cast<int>(m_DirectedGetSemaphores.size())) {
        return nullptr;
    }
    return m_DirectedGetSemaphores[request.m_nThreadIndex].get();
}

bool CDirectedThreadPoolQueue::PostRequest(const CPoolRequest& request, unsigned timeoutMs) {
    CSemaphore* slots = PostSemaphoreFor(request);
    if (slots == nullptr || !slots->IsCreated()) return false;
    if (WaitForOne(*slots, timeoutMs) != 0) return false;
    return PostRequestUnchecked(request);
}

bool CDirectedThreadPoolQueue::PostRequestUnchecked(const CPoolRequest& request) {
    CSemaphore* pending = GetSemaphoreFor(request);
    if (pending == nullptr || !pending->IsCreated()) return false;
    {
        std::lock_guard lock(m_csRequests);
        m_Requests.push_back(request);
    }
    if (pending->Release()) return true;
    std::lock_guard lock(m_csRequests);
    m_Requests.pop_back();
    return false;
}

bool CDirectedThreadPoolQueue::GetRequest(CPoolRequest& request, int threadIndex,
                                          unsigned timeoutMs) {
    if (!IsCreated()) return false;
    CSemaphore* own = nullptr;
    if (threadIndex >= 0 && threadIndex < static_cast<int>(m_DirectedGetSemaphores.size())) {
        own = m_DirectedGetSemaphores[threadIndex].get();
    }
    const int result = own != nullptr ? WaitForAny({own, &m_GetRequestSemaphore}, timeoutMs)
                                      : (WaitForOne(m_GetRequestSemaphore, timeoutMs) == 0 ? 1 : -1);
    if (result != 0 && result != 1) return false;
    const bool directed = result == 0;
    {
        std::lock_guard lock(m_csRequests);
        int position = directed ? FindDirected(threadIndex) : FindUndirected();
        if (position < 0) return false;
        request = m_Requests[position];
        m_Requests.erase(m_Requests.begin() + position);
    }
    (directed ? *m_DirectedPostSemaphores[threadIndex] : m_PostRequestSemaphore).Release();
    return true;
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

bool CDirectedThreadPoolQueue::Close() {
    {
        std::lock_guard lock(m_csRequests);
        m_Requests.clear();
    }
    m_PostRequestSemaphore.Close();
    m_GetRequestSemaphore.Close();
    m_DirectedPostSemaphores.clear();
    m_DirectedGetSemaphores.clear();
    return true;
}

namespace {

void CloseConnections(std::deque<CPoolRequest>& requests) {
    for (CPoolRequest& request : requests) {
        if (request.m_dwRequest == kPoolRequestConnection) {
            delete static_cast<CAcceptedConnection*>(request.m_pData);
            request.m_pData = nullptr;
        }
    }
}

}  // namespace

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
