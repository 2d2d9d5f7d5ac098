/*
 * Entries live in a list ordered by use, and a map finds their list positions by path. Find moves
 * a hit to the front; Keep adds there and drops from the back to make room. Both discard entries
 * through Drop, which keeps list, map and byte count in step and needs the lock already held.
 */
#include "FileCache.h"

#include <algorithm>
#include <iterator>

// The entry limit is capped at the total, so Keep's eviction loop ends: an emptied cache has room
// for whatever passes Keeps.
CFileCache::CFileCache(std::size_t largestFile, std::size_t totalBytes,
                       std::chrono::nanoseconds settleTime)
    : m_largestFile(std::min(largestFile, totalBytes)),
      m_totalBytes(totalBytes),
      m_settleTime(settleTime) {}

bool CFileCache::Keeps(const LocalFileVersion& version) const {
    // File times are wall-clock times.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return version.size <= m_largestFile &&
           std::chrono::nanoseconds(version.changedNs) + m_settleTime < now;
}

CFileCache::Bytes CFileCache::Find(const std::string& path, const LocalFileVersion& now) {
    std::lock_guard lock(m_lock);
    const auto found = m_byPath.find(path);
    if (found == m_byPath.end()) return nullptr;
    if (!(found->second->version == now)) {
        // The file has changed: its old bytes are of no more use.
        Drop(found->second);
        return nullptr;
    }
    // Splicing relinks the node in place, so the iterator held in the map stays valid.
    m_order.splice(m_order.begin(), m_order, found->second);
    return found->second->bytes;
}

void CFileCache::Keep(const std::string& path, const LocalFileVersion& version, Bytes bytes) {
    if (!bytes || bytes->size() != version.size || !Keeps(version)) return;
    std::lock_guard lock(m_lock);
    // The path's old entry goes first, so its bytes don't push out others.
    if (const auto found = m_byPath.find(path); found != m_byPath.end()) Drop(found->second);
    while (m_heldBytes + bytes->size() > m_totalBytes) Drop(std::prev(m_order.end()));
    m_heldBytes += bytes->size();
    m_order.push_front(Entry{path, version, std::move(bytes)});
    m_byPath[path] = m_order.begin();
}

std::size_t CFileCache::HeldBytes() const {
    std::lock_guard lock(m_lock);
    return m_heldBytes;
}

void CFileCache::Drop(Order::iterator entry) {
    m_heldBytes -= entry->bytes->size();
    m_byPath.erase(entry->path);
    m_order.erase(entry);
}
