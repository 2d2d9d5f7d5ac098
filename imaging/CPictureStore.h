#pragma once
// The newest frame behind one lock: the store a server object can embed to be
// a picture source. The lock is held only to swap or take the frame pointer,
// so neither a frame's hand-over nor an encode waits for the other.
#include <memory>
#include <mutex>

#include "IPictureSource.h"

class CPictureStore : public IPictureSource {
public:
    // Replaces the frame, and with it every encode of the previous one. The
    // shared form takes the caller's frame as it is; the other copies it once.
    void SetPicture(std::shared_ptr<const Image> picture, int frameHeight, int frameWidth);
    void SetPicture(const Image& picture, int frameHeight, int frameWidth);
    SharedFrame CurrentFrame() const override;

private:
    mutable std::mutex m_lock;  // the picture lock: guards m_frame
    SharedFrame m_frame;
};
