/*
 * Builds each new frame before taking the lock and swaps only a pointer under it; a reader's copy
 * of that pointer keeps its frame alive after a newer one arrives.
 */
#include "CPictureStore.h"

#include <utility>

void CPictureStore::SetPicture(std::shared_ptr<const Image> picture, int frameHeight,
                               int frameWidth) {
    // The parameters give height before width, the constructor takes width first.
    SharedFrame incoming =
        std::make_shared<const CPictureFrame>(std::move(picture), frameWidth, frameHeight);
    // The previous frame is freed outside the lock, after the swap.
    {
        std::lock_guard lock(m_lock);
        std::swap(m_frame, incoming);
    }
}

void CPictureStore::SetPicture(const Image& picture, int frameHeight, int frameWidth) {
    SetPicture(std::make_shared<const Image>(picture), frameHeight, frameWidth);
}

SharedFrame CPictureStore::CurrentFrame() const {
    std::lock_guard lock(m_lock);
    return m_frame;
}
