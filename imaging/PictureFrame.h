#pragma once
// One composed frame as the web server holds it: the pixels, never changed
// once made, shared by the window, the server and every encode of it without
// a copy; the frame size stored with it; when it was captured; and the
// encodes made of it.
#include <chrono>
#include <memory>
#include <utility>

#include "EncodeCache.h"
#include "Image.h"

class CPictureFrame {
public:
    using WallClock = std::chrono::system_clock;

    // A frame is made as it is handed over, milliseconds after the camera
    // delivered it: that moment stands for its capture time.
    CPictureFrame(std::shared_ptr<const Image> picture, int frameWidth, int frameHeight)
        : m_picture(std::move(picture)),
          m_frameWidth(frameWidth),
          m_frameHeight(frameHeight),
          m_captureTime(WallClock::now()) {}
    CPictureFrame(const CPictureFrame&) = delete;
    CPictureFrame& operator=(const CPictureFrame&) = delete;

    const Image& Picture() const { return *m_picture; }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }
    WallClock::time_point CaptureTime() const { return m_captureTime; }
    // The cache is the one part of a frame that fills in while it is read.
    CEncodeCache& Encodes() const { return m_encodes; }

private:
    const std::shared_ptr<const Image> m_picture;  // never null
    const int m_frameWidth;
    const int m_frameHeight;
    const WallClock::time_point m_captureTime;
    mutable CEncodeCache m_encodes;
};

using SharedFrame = std::shared_ptr<const CPictureFrame>;
