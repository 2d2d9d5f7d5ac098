#include "CPictureStore.h"

#include <utility>

void CPictureStore::SetPicture(const Image& picture, int frameHeight, int frameWidth) {
    // Copy and free outside the lock; only the swap is guarded.
    Image incoming = picture;
    {
        std::lock_guard lock(m_lock);
        std::swap(m_picture, incoming);
        m_frameHeight = frameHeight;
        m_frameWidth = frameWidth;
    }
}

PictureCopy CPictureStore::CopyPicture() const {
    std::lock_guard lock(m_lock);
    return PictureCopy{m_picture, m_frameWidth, m_frameHeight};
}
