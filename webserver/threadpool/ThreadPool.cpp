/*
 * Runs a set of worker objects, each looping on its own thread over requests from a shared queue.
 * Start makes the queue, then the workers with their threads held, and lets them go once all
 * exist. WorkerBody serves requests until a stop request, a failed get or a false from
 * ProcessRequest. Stop joins the threads before it frees workers and queue. With a lifetime set, a
 * monitor thread calls RecycleThread on a timer, which swaps one worker's thread while the worker
 * object stays.
 */
#include "ThreadPool.h"

bool CThreadPoolClient::ProcessRequest(CPoolRequest& /*request*/) { return false; }

CThreadPoolQueue* CThreadPoolClient::GetQueue() const {
    return m_pPool != nullptr ? m_pPool->GetQueue() : nullptr;
}

void CThreadPoolClient::ResumeThread() {
    if (m_pWorkerThread) m_pWorkerThread->Resume();
}

CThreadPool::~CThreadPool() { Stop(); }

void CThreadPool::WorkerBody(CThreadPoolClient* client) {
    CThreadPoolQueue* queue = client->m_pPool->m_pQueue.get();
    client->m_lInitialized.exchange(client->InitInstance() ? 1 : 0);
    // The result is stored before the event is set, so WaitForThreadsInitInstance reads the final
    // value once its wait returns.
    client->m_evtInitCompleted.Set();
    if (client->m_lInitialized.load() != 0) {
        CPoolRequest request;
        bool got = queue->GetRequest(request, client->m_nThreadIndex, kInfinite);
        while (got && request.m_dwRequest != kPoolRequestStop && client->ProcessRequest(request)) {
            got = queue->GetRequest(request, client->m_nThreadIndex, kInfinite);
        }
    }
    client->ExitInstance();
}

bool CThreadPool::StartThread(CThreadPoolClient* client, bool suspended) {
    auto thread = std::make_unique<CWorkerThread>();
    if (!thread->Create([client] { WorkerBody(client); }, suspended)) return false;
    client->m_pWorkerThread = std::move(thread);
    return true;
}

bool CThreadPool::Start(ThreadPoolClientFactory clientClass, ThreadPoolQueueFactory queueClass,
                        int poolSize, unsigned queueSize, bool suspended, int priority,
                        unsigned stackSize) {
    Stop();
    std::unique_ptr<CThreadPoolQueue> queue(queueClass());
    if (!queue) return false;
    std::lock_guard lock(m_csClients);
    if (!queue->Create(queueSize)) return false;
    m_pQueue = std::move(queue);
    m_Clients.clear();
    m_Clients.reserve(poolSize > 0 ? static_cast<std::size_t>(poolSize) : 0);
    for (int i = 0; i < poolSize; ++i) {
        std::unique_ptr<CThreadPoolClient> client(clientClass());
        if (!client) {
            Stop();
            return false;
        }
        client->m_pPool = this;
        client->m_nPriority = priority;
        client->m_nStackSize = stackSize;
        client->m_nThreadIndex = i;
        // Threads are created held, so if a later worker fails, Stop can join the earlier ones
        // without their bodies ever having run. The index is set before this because the body
        // passes it to GetRequest.
        if (!StartThread(client.get(), true)) {
            Stop();
            return false;
        }
        m_Clients.push_back(std::move(client));
    }
    if (!suspended) {
        for (auto& client : m_Clients) client->ResumeThread();
    }
    return true;
}

void CThreadPool::StopMonitor() {
    if (!m_pLifetimeMonitorThread) return;
    m_evtRequestLifetimeThread.Set();
    m_pLifetimeMonitorThread->Join();
    m_pLifetimeMonitorThread.reset();
}

void CThreadPool::Stop() {
    // The monitor takes the client-list lock to recycle, so it goes first.
    StopMonitor();
    std::lock_guard lock(m_csClients);
    if (!m_Clients.empty() && m_pQueue) {
        for (auto& client : m_Clients) client->RequestStop();
        const bool directed = m_pQueue->SupportsDirected();
        // One stop request per worker is enough, since a worker leaves its loop on the first it
        // takes. A directed stop overtakes queued undirected requests; in the first-in first-out
        // queue the stops wait behind them.
        for (auto& client : m_Clients) {
            CPoolRequest stop;
            stop.m_dwRequest = kPoolRequestStop;
            stop.m_bDirected = directed;
            stop.m_nThreadIndex = directed ? client->m_nThreadIndex : -1;
            m_pQueue->PostRequest(stop, kInfinite);
        }
    }
    for (auto& client : m_Clients) {
        if (client->m_pWorkerThread) client->m_pWorkerThread->Join();
    }
    m_Clients.clear();
    // The queue goes after the joins, because a running worker body uses a raw pointer to it.
    m_pQueue.reset();
    m_bMaxLifetime = false;
    m_dwMaxLifetime = 0;
}

// A bad index throws std::out_of_range; a negative one becomes a huge unsigned value and throws
// too.
CThreadPoolClient* CThreadPool::GetClient(int index) {
    std::lock_guard lock(m_csClients);
    return m_Clients.at(static_cast<std::size_t>(index)).get();
}

int CThreadPool::GetPoolSize() {
    std::lock_guard lock(m_csClients);
    return static_cast<int>(m_Clients.size());
}

bool CThreadPool::WaitForThreadsInitInstance() {
    std::vector<CThreadPoolClient*> clients;
    {
        std::lock_guard lock(m_csClients);
        for (auto& client : m_Clients) clients.push_back(client.get());
    }
    if (clients.empty()) return false;
    bool allStarted = true;
    // Waits without the lock, so other calls can go on, and for every worker even after one has
    // failed. A pool started suspended keeps this waiting until its threads are resumed.
    for (CThreadPoolClient* client : clients) {
        client->m_evtInitCompleted.Wait(kInfinite);
        allStarted = allStarted && client->m_lInitialized.load() != 0;
    }
    return allStarted;
}

bool CThreadPool::SetMaxThreadClientLifetime(bool enable, unsigned minutes) {
    StopMonitor();
    {
        std::lock_guard lock(m_csClients);
        m_bMaxLifetime = enable;
        m_dwMaxLifetime = minutes;
        if (!enable) return true;
        // Recycling stops one particular thread, which only a directed queue can ask.
        if (!m_pQueue || !m_pQueue->SupportsDirected()) return false;
    }
    auto monitor = std::make_unique<CWorkerThread>();
    if (!monitor->Create([this] { MonitorLifetimes(); }, false)) {
        std::lock_guard lock(m_csClients);
        m_bMaxLifetime = false;
        m_dwMaxLifetime = 0;
        return false;
    }
    m_pLifetimeMonitorThread = std::move(monitor);
    return true;
}

void CThreadPool::MonitorLifetimes() {
    unsigned lifetime, workers;
    {
        std::lock_guard lock(m_csClients);
        lifetime = m_dwMaxLifetime;
        workers = static_cast<unsigned>(m_Clients.size());
    }
    if (workers == 0) return;
    // Spread the replacements so that each thread lives `lifetime` units;
    // 32-bit arithmetic, as the setting's documented range assumes.
    const uint32_t interval = static_cast<uint32_t>(lifetime * m_nLifetimeUnitMs) / workers;
    // With 60 minutes, a 60000 ms unit and 10 workers the interval is 3600000 / 10 = 360000 ms:
    // one replacement every 6 minutes, so each thread's turn comes once an hour.
    CTimer timer;
    if (!timer.Arm(interval, interval == 0 ? 1 : interval)) return;
    for (;;) {
        int which = WaitForAny({&timer, &m_evtRequestLifetimeThread}, kInfinite);
        if (which == 0) RecycleThread();
        if (which == 1 || which == kWaitFailed) break;
    }
}

bool CThreadPool::RecycleThread() {
    std::lock_guard lock(m_csClients);
    if (m_Clients.empty()) return false;
    bool result = false;
    CThreadPoolClient* client = m_Clients[m_nLifetimeIndex].get();
    if (client->m_pWorkerThread) {
        client->RequestStop();
        // A thread that has already ended would never take the stop request, which would then stay
        // queued for this index and end the replacement at once.
        if (client->m_pWorkerThread->IsRunning()) {
            CPoolRequest stop;
            stop.m_dwRequest = kPoolRequestStop;
            stop.m_bDirected = true;
            stop.m_nThreadIndex = client->m_nThreadIndex;
            m_pQueue->PostRequest(stop, kInfinite);
        }
        // The client-list lock is held through this join, so other calls that need it wait until
        // the worker has finished its current request.
        client->m_pWorkerThread->Join();
        client->m_pWorkerThread.reset();
        // The new thread must not start out asked to stop, or it would drop
        // the first connection it is given.
        client->m_bRequestToStop.exchange(0);
        result = StartThread(client, false);
    }
    // Moves on even when no thread was started, so one failing worker does not hold up the rest;
    // with 3 workers the order is 0, 1, 2, 0.
    m_nLifetimeIndex = (m_nLifetimeIndex + 1) % static_cast<int>(m_Clients.size());
    return result;
}
