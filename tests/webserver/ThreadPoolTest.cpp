// The worker pool and its queues with real threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ThreadPool.h"

namespace {

using namespace std::chrono_literals;

CPoolRequest Directed(int index, unsigned kind = kPoolRequestConnection) {
    CPoolRequest request;
    request.m_bDirected = true;
    request.m_nThreadIndex = index;
    request.m_dwRequest = kind;
    return request;
}

CPoolRequest Undirected(void* data) {
    CPoolRequest request;
    request.m_pData = data;
    return request;
}

TEST(DirectedQueue, CreateWithSizeZeroFails) {
    CDirectedThreadPoolQueue queue;
    EXPECT_FALSE(queue.Create(0));
    EXPECT_FALSE(queue.IsCreated());
}

TEST(DirectedQueue, AThreadTakesItsDirectedRequestsBeforeUndirectedOnes) {
    CDirectedThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(2));
    int a = 0, b = 0;
    ASSERT_TRUE(queue.PostRequest(Undirected(&a), 0));
    ASSERT_TRUE(queue.PostRequest(Directed(1, kPoolRequestStop), 0));
    ASSERT_TRUE(queue.PostRequest(Undirected(&b), 0));

    CPoolRequest got;
    ASSERT_TRUE(queue.GetRequest(got, 0, 0));  // thread 0 has nothing of its own
    EXPECT_EQ(got.m_pData, &a);
    ASSERT_TRUE(queue.GetRequest(got, 1, 0));
    EXPECT_TRUE(got.m_bDirected);
    EXPECT_EQ(got.m_dwRequest, kPoolRequestStop);
    ASSERT_TRUE(queue.GetRequest(got, 1, 0));
    EXPECT_EQ(got.m_pData, &b);
    EXPECT_FALSE(queue.GetRequest(got, 1, 50));
}

TEST(DirectedQueue, PostingWaitsForAFreeSlot) {
    CDirectedThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(1));
    ASSERT_TRUE(queue.PostRequest(Undirected(nullptr), 0));
    EXPECT_FALSE(queue.PostRequest(Undirected(nullptr), 50));  // full
    std::thread taker([&] {
        std::this_thread::sleep_for(50ms);
        CPoolRequest got;
        queue.GetRequest(got, 0, kInfinite);
    });
    EXPECT_TRUE(queue.PostRequest(Undirected(nullptr), kInfinite));
    taker.join();
}

// Waiting threads sleep until a request is for them: a directed one wakes
// the thread it names even when others wait too, and each undirected one is
// taken by exactly one of them.
TEST(DirectedQueue, WaitingThreadsEachGetWhatIsForThem) {
    constexpr int kThreads = 4;
    constexpr int kAddressed = kThreads - 1;
    CDirectedThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(kThreads));
    int data[kThreads - 1] = {};
    std::vector<CPoolRequest> got(kThreads);
    std::atomic<int> answered[kThreads] = {};  // 1 got a request, -1 timed out
    std::vector<std::thread> waiters;
    for (int index = 0; index < kThreads; ++index) {
        waiters.emplace_back([&, index] {
            answered[index] = queue.GetRequest(got[index], index, 5000) ? 1 : -1;
        });
    }
    std::this_thread::sleep_for(100ms);  // all of them waiting
    ASSERT_TRUE(queue.PostRequest(Directed(kAddressed, kPoolRequestStop), 0));
    // The addressed thread wakes for it alone, before anything else is posted.
    for (int i = 0; i < 200 && answered[kAddressed] == 0; ++i) std::this_thread::sleep_for(5ms);
    const bool addressedWoke = answered[kAddressed] == 1;
    for (int& value : data) ASSERT_TRUE(queue.PostRequest(Undirected(&value), 0));
    for (std::thread& waiter : waiters) waiter.join();

    EXPECT_TRUE(addressedWoke);
    EXPECT_TRUE(got[kAddressed].m_bDirected);
    EXPECT_EQ(got[kAddressed].m_dwRequest, kPoolRequestStop);
    std::vector<void*> undirected;
    for (int index = 0; index < kAddressed; ++index) {
        ASSERT_EQ(answered[index], 1) << "thread " << index;
        undirected.push_back(got[index].m_pData);
    }
    std::sort(undirected.begin(), undirected.end());
    EXPECT_EQ(undirected, (std::vector<void*>{&data[0], &data[1], &data[2]}));
}

TEST(DirectedQueue, CloseReleasesThreadsWaitingToGetOrToPost) {
    CDirectedThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(1));
    ASSERT_TRUE(queue.PostRequest(Directed(0), 0));  // thread 0's only slot taken
    std::atomic<int> results{0};
    std::thread getter([&] {
        CPoolRequest got;
        if (!queue.GetRequest(got, 1, kInfinite)) ++results;  // an index it cannot address
    });
    std::thread poster([&] {
        if (!queue.PostRequest(Directed(0), kInfinite)) ++results;
    });
    std::this_thread::sleep_for(100ms);
    queue.Close();
    getter.join();
    poster.join();
    EXPECT_EQ(results, 2);
    EXPECT_FALSE(queue.IsCreated());
}

// Takes a call from what a worker waiting on its connection watches: the
// worker is wanted back at the queue.
bool TakeCall(CWaitable& calls) { return WaitForOne(calls, 0) == 0; }

// A worker may begin to wait on its own connection for the client's next
// request only while nothing is queued; then each request that no idle
// worker takes calls exactly one waiting worker back, and a call nobody took
// is over once every waiting worker is back.
TEST(DirectedQueue, EachRequestNoIdleWorkerTakesCallsOneWaitingWorkerBack) {
    CDirectedThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(4));
    CPoolRequest taken;
    std::thread idle([&] { queue.GetRequest(taken, 0, 5000); });
    std::this_thread::sleep_for(100ms);  // waiting
    CWaitable* calls = queue.BeginLinger();
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(queue.BeginLinger(), calls);  // two workers wait
    int first = 0, second = 0, third = 0;
    ASSERT_TRUE(queue.PostRequest(Undirected(&first), 0));
    idle.join();
    EXPECT_EQ(taken.m_pData, &first);
    EXPECT_FALSE(TakeCall(*calls)) << "the idle worker took it";

    ASSERT_TRUE(queue.PostRequest(Undirected(&second), 0));
    EXPECT_TRUE(TakeCall(*calls));
    EXPECT_FALSE(TakeCall(*calls)) << "one request, one call";
    queue.EndLinger(true);
    EXPECT_EQ(queue.BeginLinger(), nullptr) << "a request is queued";

    ASSERT_TRUE(queue.PostRequest(Undirected(&third), 0));
    queue.EndLinger(false);  // the other left before taking its call
    ASSERT_TRUE(queue.GetRequest(taken, 0, 0));
    ASSERT_TRUE(queue.GetRequest(taken, 0, 0));
    calls = queue.BeginLinger();
    ASSERT_NE(calls, nullptr);
    EXPECT_FALSE(TakeCall(*calls)) << "the call nobody took is over";
    queue.EndLinger(false);
}

// A request for one thread may be for any of those that wait; closing ends every wait.
TEST(DirectedQueue, ADirectedRequestAndTheCloseCallEveryWaitingWorkerBack) {
    CDirectedThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(2));
    CWaitable* calls = queue.BeginLinger();
    ASSERT_NE(calls, nullptr);
    ASSERT_NE(queue.BeginLinger(), nullptr);
    ASSERT_TRUE(queue.PostRequest(Directed(1, kPoolRequestStop), 0));
    EXPECT_TRUE(TakeCall(*calls));
    EXPECT_TRUE(TakeCall(*calls));
    EXPECT_FALSE(TakeCall(*calls));
    queue.EndLinger(true);
    queue.EndLinger(true);

    CPoolRequest stop;
    ASSERT_TRUE(queue.GetRequest(stop, 1, 0));
    ASSERT_EQ(queue.BeginLinger(), calls);
    EXPECT_FALSE(TakeCall(*calls));
    queue.Close();
    EXPECT_TRUE(TakeCall(*calls));
    queue.EndLinger(true);
}

TEST(IocpQueue, ServesInArrivalOrderAndRefusesDirectedRequests) {
    CIOCPThreadPoolQueue queue;
    ASSERT_TRUE(queue.Create(0));
    EXPECT_FALSE(queue.SupportsDirected());
    EXPECT_FALSE(queue.PostRequest(Directed(0), kInfinite));
    int values[3];
    for (int& v : values) ASSERT_TRUE(queue.PostRequest(Undirected(&v), 0));
    for (int& v : values) {
        CPoolRequest got;
        ASSERT_TRUE(queue.GetRequest(got, 5, 0));
        EXPECT_EQ(got.m_pData, &v);
        EXPECT_EQ(got.m_nThreadIndex, -1);
    }
    CPoolRequest got;
    EXPECT_FALSE(queue.GetRequest(got, 0, 30));
}

// Records what each worker sees, in the order it happens.
struct Journal {
    std::mutex lock;
    std::vector<int> started;    // thread index per InitInstance
    std::vector<int> stopped;    // thread index per ExitInstance
    std::vector<int> processed;  // value of each request's data
    std::atomic<bool> failInit{false};

    static Journal* current;
};
Journal* Journal::current = nullptr;

class RecordingClient : public CThreadPoolClient {
public:
    static CThreadPoolClient* CreateObject() { return new RecordingClient; }
    bool InitInstance() override {
        std::lock_guard lock(Journal::current->lock);
        Journal::current->started.push_back(GetThreadIndex());
        return !Journal::current->failInit;
    }
    bool ExitInstance() override {
        std::lock_guard lock(Journal::current->lock);
        Journal::current->stopped.push_back(GetThreadIndex());
        return true;
    }
    bool ProcessRequest(CPoolRequest& request) override {
        std::lock_guard lock(Journal::current->lock);
        Journal::current->processed.push_back(*static_cast<int*>(request.m_pData));
        return true;
    }
};

class ThreadPoolTest : public ::testing::Test {
protected:
    ThreadPoolTest() { Journal::current = &journal; }
    ~ThreadPoolTest() override {
        pool.Stop();
        Journal::current = nullptr;
    }
    Journal journal;
    CThreadPool pool;
};

TEST_F(ThreadPoolTest, SizeZeroWithTheDirectedQueueIsRefused) {
    EXPECT_FALSE(pool.Start(&RecordingClient::CreateObject, &CDirectedThreadPoolQueue::CreateObject,
                            0, 0, false));
    EXPECT_EQ(pool.GetQueue(), nullptr);
    EXPECT_FALSE(pool.WaitForThreadsInitInstance());
}

TEST_F(ThreadPoolTest, WorkersHeldUntilResumedThenServeRequests) {
    ASSERT_TRUE(pool.Start(&RecordingClient::CreateObject, &CDirectedThreadPoolQueue::CreateObject,
                           3, 3, true));
    std::this_thread::sleep_for(20ms);
    {
        std::lock_guard lock(journal.lock);
        EXPECT_TRUE(journal.started.empty());
    }
    for (int i = 0; i < 3; ++i) pool.GetClient(i)->ResumeThread();
    EXPECT_TRUE(pool.WaitForThreadsInitInstance());
    int values[5] = {0, 1, 2, 3, 4};
    for (int& v : values) ASSERT_TRUE(pool.GetQueue()->PostRequest(Undirected(&v), kInfinite));
    for (int i = 0; i < 400; ++i) {
        std::this_thread::sleep_for(5ms);
        std::lock_guard lock(journal.lock);
        if (journal.processed.size() == 5) break;
    }
    pool.Stop();
    std::sort(journal.processed.begin(), journal.processed.end());
    EXPECT_EQ(journal.processed, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ThreadPoolTest, AFailedStartUpIsReported) {
    journal.failInit = true;
    ASSERT_TRUE(pool.Start(&RecordingClient::CreateObject, &CIOCPThreadPoolQueue::CreateObject, 2,
                           2, false));
    EXPECT_FALSE(pool.WaitForThreadsInitInstance());
}

TEST_F(ThreadPoolTest, ThreadLifetimeNeedsADirectedQueue) {
    ASSERT_TRUE(pool.Start(&RecordingClient::CreateObject, &CIOCPThreadPoolQueue::CreateObject, 2,
                           2, false));
    EXPECT_TRUE(pool.SetMaxThreadClientLifetime(false, 120));
    EXPECT_FALSE(pool.SetMaxThreadClientLifetime(true, 120));
}

// Each recycling joins the old thread before the next one is due, so the
// order of the stops is the pool's own, however late the new threads get to
// run on a busy machine.
TEST_F(ThreadPoolTest, ThreadsAreRecycledInIndexOrderAndKeepServing) {
    ASSERT_TRUE(pool.Start(&RecordingClient::CreateObject,
                           &CHttpDirectedThreadPoolQueue::CreateObject, 3, 3, false));
    ASSERT_TRUE(pool.WaitForThreadsInitInstance());
    // One lifetime unit of 60 ms over three workers: a replacement every 20 ms.
    pool.SetLifetimeUnitMs(60);
    ASSERT_TRUE(pool.SetMaxThreadClientLifetime(true, 1));
    const auto journalHolds = [&](auto condition) {
        for (auto deadline = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            std::lock_guard lock(journal.lock);
            if (condition()) return true;
        }
        return false;
    };
    ASSERT_TRUE(journalHolds([&] { return journal.stopped.size() >= 7; }));
    pool.SetMaxThreadClientLifetime(false, 0);
    // Every stopped thread was started again.
    ASSERT_TRUE(journalHolds([&] { return journal.started.size() == 3 + journal.stopped.size(); }));
    std::vector<int> stopped, restarted;
    {
        std::lock_guard lock(journal.lock);
        stopped = journal.stopped;
        restarted.assign(journal.started.begin() + 3, journal.started.end());
    }
    for (std::size_t i = 0; i < stopped.size(); ++i) EXPECT_EQ(stopped[i], static_cast<int>(i % 3));
    std::sort(stopped.begin(), stopped.end());
    std::sort(restarted.begin(), restarted.end());
    EXPECT_EQ(restarted, stopped);

    // A recycled worker is not left asked to stop, and serves again.
    int value = 42;
    ASSERT_TRUE(pool.GetQueue()->PostRequest(Undirected(&value), kInfinite));
    EXPECT_TRUE(journalHolds([&] { return !journal.processed.empty(); }));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(pool.GetClient(i)->IsStopRequested());
    pool.Stop();
    EXPECT_EQ(journal.processed, std::vector<int>{42});
}

}  // namespace
