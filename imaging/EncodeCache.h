#pragma once
// The encodes made of one frame, so that any number of viewers asking for the
// same format and size cost one encode. Kept beside the frame and dropped with
// it, so nothing outlives the frame it was made of.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "SnapshotFormat.h"

// Encoded bytes as every request of one frame shares them; never changed.
using SnapshotBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// What an encode of a frame depends on. A width and height of 0 stand for the
// frame's own size.
struct SnapshotKey {
    SnapshotFormat format = SnapshotFormat::Jpeg;
    int width = 0;
    int height = 0;
    auto operator<=>(const SnapshotKey&) const = default;
};

class CEncodeCache {
public:
    // Distinct keys kept at most: a viewer page asks for one or two sizes, and
    // a client cycling through sizes must not make a frame hold many encodes.
    static constexpr std::size_t kMaxKeys = 8;

    using Encoder = std::function<std::vector<std::uint8_t>()>;

    // The bytes for key: the first caller runs encode and everyone asking
    // meanwhile waits for that one encode; later callers get the same bytes.
    // Past kMaxKeys distinct keys the bytes are encoded for the caller alone.
    // When encode throws, the exception reaches its caller and the next
    // caller for the key encodes again.
    SnapshotBytes Get(const SnapshotKey& key, const Encoder& encode);

private:
    // Not std::call_once: a throwing encode must free the key for the next
    // caller, and once flags left by an exception hang under some runtimes
    // (the thread sanitizer's among them).
    struct Entry {
        std::mutex lock;  // guards encoding and bytes
        std::condition_variable done;
        bool encoding = false;
        SnapshotBytes bytes;  // set once, never changed after
    };

    static SnapshotBytes EncodeOnce(Entry& entry, const Encoder& encode);

    std::mutex m_lock;  // guards m_entries, not the encodes themselves
    std::map<SnapshotKey, std::shared_ptr<Entry>> m_entries;
};
