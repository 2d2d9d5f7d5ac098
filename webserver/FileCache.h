#pragma once
// Small files the server has sent, kept in memory so that the next answer
// costs no open, read or close: only the look at the file every request makes
// anyway. A kept copy is used only while the file is in the very state it was
// read in (same file, size, modification and change times), so a file written
// or replaced is read afresh. The system stamps those times from a clock that
// moves in ticks, so two writes within one tick look alike: a file is kept
// only once it has stood unchanged for longer than a tick. Bounded in entry
// size and in total; the least recently used go first. Any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "LocalFiles.h"

class CFileCache {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    static constexpr std::size_t kLargestFile = 512 * 1024;
    static constexpr std::size_t kTotalBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::nanoseconds kSettleTime = std::chrono::seconds(1);

    explicit CFileCache(std::size_t largestFile = kLargestFile,
                        std::size_t totalBytes = kTotalBytes,
                        std::chrono::nanoseconds settleTime = kSettleTime);

    // Whether a file in this state would be kept now: small enough, and
    // unchanged for the settle time.
    bool Keeps(const LocalFileVersion& version) const;
    // The bytes kept for `path` in the state `now`; null when there are none.
    Bytes Find(const std::string& path, const LocalFileVersion& now);
    // Keeps the bytes of `path` as read in the state `version`.
    void Keep(const std::string& path, const LocalFileVersion& version, Bytes bytes);

    std::size_t HeldBytes() const;

private:
    struct Entry {
        std::string path;
        LocalFileVersion version;
        Bytes bytes;
    };
    using Order = std::list<Entry>;  // most recently used first

    void Drop(Order::iterator entry);

    const std::size_t m_largestFile;
    const std::size_t m_totalBytes;
    const std::chrono::nanoseconds m_settleTime;
    mutable std::mutex m_lock;  // guards the fields below
    Order m_order;
    std::unordered_map<std::string, Order::iterator> m_byPath;
    std::size_t m_heldBytes = 0;
};
