#pragma once
// How many live streams run at once: a worker reserves a slot before it
// answers a stream, and the slot is freed when the stream's record goes,
// whichever thread ends it. Any thread.
#include <atomic>
#include <memory>

class CStreamSlots {
public:
    // Held by one stream; freeing it makes room for the next.
    class Slot {
    public:
        explicit Slot(std::atomic<int>& count) : m_count(&count) {}
        ~Slot() { m_count->fetch_sub(1); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        std::atomic<int>* m_count;
    };

    // A slot while fewer than limit streams run, else null.
    std::unique_ptr<Slot> Reserve(int limit) {
        int now = m_count.load();
        do {
            if (now >= limit) return nullptr;
        } while (!m_count.compare_exchange_weak(now, now + 1));
        return std::make_unique<Slot>(m_count);
    }
    int Count() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};
