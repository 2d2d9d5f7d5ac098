/*
 * Snapshots are encoded while other threads replace the stored picture. One test uses latches to
 * force the order in which a frame is taken, replaced and encoded; the other runs a feeder against
 * several workers without fixed timing. Both rely on a taken frame staying unchanged after the
 * store moves on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "CPictureStore.h"
#include "ExternalDecoder.h"
#include "Snapshot.h"

namespace {

Image Uniform(BgrColor color) {
    Image image(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.SetPixelColor(x, y, color);
    return image;
}

// A store whose first frame, once taken, is held until the test lets it go:
// the first encoding is then provably running while the picture changes.
class HeldFirstCopy : public IPictureSource {
public:
    explicit HeldFirstCopy(const CPictureStore& store) : m_store(store) {}
    SharedFrame CurrentFrame() const override {
        // The frame is taken before the wait, so a picture set during the wait must not show up in
        // it.
        SharedFrame copy = m_store.CurrentFrame();
        // The exchange lets exactly one caller see false, so later callers pass straight through,
        // even while the first is held.
        if (!m_firstDone.exchange(true)) {
            m_copied.count_down();
            m_release.wait();
        }
        return copy;
    }
    void WaitUntilCopied() { m_copied.wait(); }
    void Release() { m_release.count_down(); }

private:
    const CPictureStore& m_store;
    // CurrentFrame is const in the interface, so the state it changes has to be mutable.
    mutable std::atomic<bool> m_firstDone{false};
    mutable std::latch m_copied{1};
    mutable std::latch m_release{1};
};

TEST(SnapshotConcurrencyTest, EachEncodingKeepsTheFrameItCopied) {
    const BgrColor first{10, 20, 200}, second{200, 20, 10};
    CPictureStore store;
    store.SetPicture(Uniform(first), 48, 64);
    HeldFirstCopy source(store);

    // The async policy is essential: a deferred task would start only at get(), and
    // WaitUntilCopied would wait for ever.
    auto early = std::async(std::launch::async,
                            [&] { return EncodeSnapshot(source, SnapshotFormat::Png, 0, 0); });
    source.WaitUntilCopied();
    store.SetPicture(Uniform(second), 48, 64);
    auto late = std::async(std::launch::async,
                           [&] { return EncodeSnapshot(source, SnapshotFormat::Png, 0, 0); });
    // This has to finish before Release, which proves that a held encoding does not block a later
    // one.
    const std::vector<std::uint8_t> lateBytes = late.get();
    source.Release();
    const std::vector<std::uint8_t> earlyBytes = early.get();

    const auto earlyImage = DecodeWith("pngtopnm", earlyBytes);
    const auto lateImage = DecodeWith("pngtopnm", lateBytes);
    ASSERT_TRUE(earlyImage && lateImage);
    EXPECT_EQ(earlyImage->AtFromTop(5, 5), first);
    EXPECT_EQ(lateImage->AtFromTop(5, 5), second);
}

TEST(SnapshotConcurrencyTest, FramesHandedOverDuringEncodingsAreNeverMixed) {
    CPictureStore store;
    store.SetPicture(Uniform(BgrColor{0, 0, 0}), 48, 64);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; !done; ++i) {
            // The grey wraps round after 255, which is harmless because only the uniformity of a
            // frame matters.
            const auto v = static_cast<std::uint8_t>(i);
            store.SetPicture(Uniform(BgrColor{v, v, v}), 48, 64);
            std::this_thread::yield();
        }
    });
    std::vector<std::future<bool>> workers;
    for (int w = 0; w < 3; ++w) {
        workers.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < 5; ++i) {
                // A copy torn by a hand-over would show two greys in one picture.
                const SharedFrame frame = store.CurrentFrame();
                const BgrColor corner = frame->Picture().GetPixelColor(0, 0);
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x)
                        if (!(frame->Picture().GetPixelColor(x, y) == corner)) return false;
                if (EncodeSnapshot(store, SnapshotFormat::Gif, 0, 0).empty()) return false;
                if (CachedSnapshot(store, SnapshotFormat::Gif, 0, 0)->empty()) return false;
            }
            return true;
        }));
    }
    // The feeder stops only after all workers are done. EXPECT keeps going on failure; leaving
    // early would destroy a thread that is still joinable and end the program.
    for (auto& worker : workers) EXPECT_TRUE(worker.get());
    done = true;
    feeder.join();
}

}  // namespace
