#include "FramePool.h"

namespace {

// The frame being composed, the one the server holds and one still being
// encoded or painted: more only when frames are held for long.
constexpr std::size_t kKeptFrames = 3;

}  // namespace

std::shared_ptr<Image> CFramePool::Take() {
    std::unique_ptr<Image> image;
    {
        std::lock_guard lock(m_shelf->lock);
        if (!m_shelf->free.empty()) {
            image = std::move(m_shelf->free.back());
            m_shelf->free.pop_back();
        }
    }
    if (!image) image = std::make_unique<Image>();
    return std::shared_ptr<Image>(image.release(), [shelf = m_shelf](Image* returned) {
        std::unique_ptr<Image> owned(returned);
        std::lock_guard lock(shelf->lock);
        if (shelf->free.size() < kKeptFrames) shelf->free.push_back(std::move(owned));
    });
}
