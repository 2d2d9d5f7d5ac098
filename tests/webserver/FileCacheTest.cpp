// What the file cache keeps, for how long, and what it gives back.
#include "FileCache.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Copies the characters without a terminating zero, so "hello" gives 5 bytes and matches
// Version(5).
CFileCache::Bytes BytesOf(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A state of a file, changed `age` ago.
LocalFileVersion Version(std::uint64_t size, std::chrono::nanoseconds age = 10s) {
    const auto changed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch() - age);
    return {1, 42, size, changed.count() - 7, changed.count()};
}

TEST(FileCacheTest, GivesTheBytesBackOnlyForTheStateTheyWereReadIn) {
    const LocalFileVersion kept = Version(5);
    struct Change {
        const char* what;
        void (*apply)(LocalFileVersion&);
    } changes[] = {
        {"another device", [](LocalFileVersion& v) { ++v.device; }},
        {"another file under the name", [](LocalFileVersion& v) { ++v.fileNumber; }},
        {"another size", [](LocalFileVersion& v) { ++v.size; }},
        {"modified", [](LocalFileVersion& v) { ++v.modifiedNs; }},
        {"changed", [](LocalFileVersion& v) { ++v.changedNs; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // A new cache for each change, since the mismatched lookup below empties it.
        CFileCache cache;
        cache.Keep("/root/a.txt", kept, BytesOf("hello"));
        // Without a hit here, the misses that follow would prove nothing.
        ASSERT_NE(cache.Find("/root/a.txt", kept), nullptr);
        EXPECT_EQ(cache.Find("/root/b.txt", kept), nullptr);

        LocalFileVersion now = kept;
        change.apply(now);
        // A lookup with another state misses and also drops the entry: the held bytes fall from 5
        // to 0, so even the original state finds nothing afterwards.
        EXPECT_EQ(cache.Find("/root/a.txt", now), nullptr);
        EXPECT_EQ(cache.HeldBytes(), 0u) << "stale bytes are let go";
        EXPECT_EQ(cache.Find("/root/a.txt", kept), nullptr);
    }
}

TEST(FileCacheTest, KeepsSettledSmallFilesOnly) {
    // At most 8 bytes a file, 100 in total, and a settle time of one second. The size limit is
    // inclusive: 8 is kept, 9 is not. The default age of 10 seconds counts as settled.
    CFileCache cache(8, 100, 1s);
    EXPECT_TRUE(cache.Keeps(Version(8)));
    EXPECT_FALSE(cache.Keeps(Version(9))) << "too large";
    EXPECT_FALSE(cache.Keeps(Version(8, 500ms))) << "written less than the settle time ago";

    // Each of these three breaks one rule: too recent, too large, or 5 bytes read where the state
    // says 6. Keep drops them silently, so only the held total shows it.
    cache.Keep("/fresh", Version(5, 500ms), BytesOf("fresh"));
    cache.Keep("/large", Version(9), BytesOf("123456789"));
    cache.Keep("/short", Version(6), BytesOf("short"));  // the file has more than was read
    EXPECT_EQ(cache.HeldBytes(), 0u);
}

TEST(FileCacheTest, TheLeastRecentlyUsedGoFirstWhenTheTotalIsReached) {
    // Two files of 4 bytes fit into the total of 10, but a third would make 12, so one has to go.
    CFileCache cache(4, 10);
    const LocalFileVersion v = Version(4);
    cache.Keep("/a", v, BytesOf("aaaa"));
    cache.Keep("/b", v, BytesOf("bbbb"));
    // The lookup itself counts as a use. Without it /a would be the older entry, and the one
    // pushed out by /c.
    ASSERT_NE(cache.Find("/a", v), nullptr);  // now /b is the least recently used
    cache.Keep("/c", v, BytesOf("cccc"));
    EXPECT_NE(cache.Find("/a", v), nullptr);
    EXPECT_EQ(cache.Find("/b", v), nullptr);
    EXPECT_NE(cache.Find("/c", v), nullptr);
    EXPECT_EQ(cache.HeldBytes(), 8u);

    // Keeping a path again replaces its bytes.
    cache.Keep("/a", v, BytesOf("AAAA"));
    // The old 4 bytes are taken off as the new 4 are added. Counting both would give 12, over the
    // limit.
    EXPECT_EQ(cache.HeldBytes(), 8u);
    const CFileCache::Bytes a = cache.Find("/a", v);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->begin(), a->end()), "AAAA");
}

}  // namespace
