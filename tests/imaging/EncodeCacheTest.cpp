/*
 * Checks that the cache runs one encode per key, hands its result to everyone who asks, and limits
 * how many keys it keeps. Callers pass a key together with a function that makes the bytes, and
 * counting the calls to that function shows whether a stored result was used. The first test holds
 * an encode open with latches while other threads ask for the same key. A failed encode must not
 * be remembered.
 */
#include "EncodeCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const SnapshotKey kJpeg{SnapshotFormat::Jpeg, 0, 0};

TEST(EncodeCacheTest, ConcurrentRequestsForOneKeyWaitForASingleEncode) {
    CEncodeCache cache;
    std::atomic<int> encodes{0};
    // The encode counts this down once it has begun, then waits on release until the test lets it
    // finish.
    std::latch encoding{1};
    std::latch release{1};
    auto slowEncode = [&] {
        ++encodes;
        encoding.count_down();
        release.wait();
        return std::vector<std::uint8_t>{1, 2, 3};
    };
    constexpr int kRequests = 6;
    std::vector<std::future<SnapshotBytes>> requests;
    // std::launch::async is needed: a deferred call would not start before get(), and the wait
    // below would never end.
    requests.push_back(std::async(std::launch::async, [&] { return cache.Get(kJpeg, slowEncode); }));
    // Makes sure the first encode is running, so the five later requests come while it is in
    // progress.
    encoding.wait();
    for (int i = 1; i < kRequests; ++i) {
        requests.push_back(
            std::async(std::launch::async, [&] { return cache.Get(kJpeg, slowEncode); }));
    }
    // Give the later requests time to reach the cache while the encode runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must come before the get() calls, which would otherwise wait forever for an encode that is
    // itself waiting.
    release.count_down();
    std::vector<SnapshotBytes> answers;
    for (auto& request : requests) answers.push_back(request.get());
    EXPECT_EQ(encodes.load(), 1);
    for (const SnapshotBytes& answer : answers) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer, answers.front()) << "every request shares the one encode";
        EXPECT_EQ(*answer, (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

TEST(EncodeCacheTest, KeysAreKeptApartAndBoundedInNumber) {
    CEncodeCache cache;
    auto bytesOf = [](const SnapshotKey& key) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(key.format),
                                         static_cast<std::uint8_t>(key.width),
                                         static_cast<std::uint8_t>(key.height)};
    };
    int encodes = 0;
    auto encodeKey = [&](const SnapshotKey& key) {
        // The key is captured by value because the returned function outlives the parameter it
        // came from; the counter is shared by reference.
        return [&, key] {
            ++encodes;
            return bytesOf(key);
        };
    };
    // These keys differ in format alone, or in which side is 1, so a cache that mixed up the parts
    // of a key would return the wrong bytes.
    std::vector<SnapshotKey> keys = {{SnapshotFormat::Png, 0, 0}, {SnapshotFormat::Jpeg, 0, 0},
                                     {SnapshotFormat::Jpeg, 0, 1}, {SnapshotFormat::Jpeg, 1, 0}};
    // Fills up to exactly the bound. The width is the current count, 4 for the first key added, so
    // no key repeats.
    while (keys.size() < CEncodeCache::kMaxKeys) {
        keys.push_back({SnapshotFormat::Jpeg, static_cast<int>(keys.size()), 7});
    }
    for (int round = 0; round < 2; ++round) {
        for (const SnapshotKey& key : keys) {
            const SnapshotBytes bytes = cache.Get(key, encodeKey(key));
            EXPECT_EQ(*bytes, bytesOf(key)) << "each key its own bytes";
        }
    }
    EXPECT_EQ(encodes, static_cast<int>(keys.size())) << "the second round reused every encode";

    const SnapshotKey oneTooMany{SnapshotFormat::Png, 99, 99};
    // Both requests encode, hence the + 2 below; with 8 keys kept, the count would go from 8 to
    // 10.
    cache.Get(oneTooMany, encodeKey(oneTooMany));
    cache.Get(oneTooMany, encodeKey(oneTooMany));
    EXPECT_EQ(encodes, static_cast<int>(keys.size()) + 2) << "past the bound nothing is kept";
}

TEST(EncodeCacheTest, AFailedEncodeIsTriedAgainByTheNextRequest) {
    CEncodeCache cache;
    // The lambda states its return type because a body that only throws would be taken to return
    // void. The exception reaches the caller, and the next request runs its own encode and gets 9.
    EXPECT_THROW(cache.Get(kJpeg, []() -> std::vector<std::uint8_t> { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_EQ(*cache.Get(kJpeg, [] { return std::vector<std::uint8_t>{9}; }),
              std::vector<std::uint8_t>{9});
}

}  // namespace
