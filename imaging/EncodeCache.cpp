/*
 * Hands out encoded bytes by key so that simultaneous requests share one encode. Get finds or adds
 * the key's entry under the map lock, then EncodeOnce lets one thread encode while the others
 * sleep on that entry. Entries are not evicted, so the first eight keys keep their places.
 */
#include "EncodeCache.h"

namespace {

SnapshotBytes Share(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

}  // namespace

SnapshotBytes CEncodeCache::Get(const SnapshotKey& key, const Encoder& encode) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_lock);
        auto found = m_entries.find(key);
        if (found != m_entries.end()) {
            entry = found->second;
        } else if (m_entries.size() < kMaxKeys) {
            entry = std::make_shared<Entry>();
            m_entries.emplace(key, entry);
        }
    }
    if (!entry) return Share(encode());
    // The map lock is not held here, so encodes of other keys run side by side.
    return EncodeOnce(*entry, encode);
}

SnapshotBytes CEncodeCache::EncodeOnce(Entry& entry, const Encoder& encode) {
    std::unique_lock lock(entry.lock);
    // Also wakes after a failed encode: one waiter then becomes the encoder and the rest wait
    // again.
    entry.done.wait(lock, [&] { return entry.bytes || !entry.encoding; });
    if (entry.bytes) return entry.bytes;
    entry.encoding = true;
    lock.unlock();
    SnapshotBytes bytes;
    try {
        bytes = Share(encode());
    } catch (...) {
        lock.lock();
        entry.encoding = false;
        entry.done.notify_all();
        throw;
    }
    lock.lock();
    entry.bytes = bytes;
    entry.encoding = false;
    entry.done.notify_all();
    return bytes;
}
