#pragma once
// A picture with its frame size behind one lock: the store a server object can
// embed to be a picture source. The lock is held only while copying in or out,
// so an encoding never holds back the next frame.
#include <mutex>

#include "IPictureSource.h"

class CPictureStore : public IPictureSource {
public:
    // Replaces the picture (pixels and every attribute) and the frame size.
    void SetPicture(const Image& picture, int frameHeight, int frameWidth);
    PictureCopy CopyPicture() const override;

private:
    mutable std::mutex m_lock;  // the picture lock: guards the three fields below
    Image m_picture;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
};
