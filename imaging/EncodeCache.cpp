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
    std::call_once(entry->encoded, [&] { entry->bytes = Share(encode()); });
    return entry->bytes;
}
