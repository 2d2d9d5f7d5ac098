#pragma once
// Where a snapshot gets its picture from: the web server's stored picture,
// replaced on every composed frame by the main window thread and read by any
// number of workers.
#include "Image.h"

struct PictureCopy {
    Image picture;  // empty until the first frame was handed over
    int frameWidth = 0;
    int frameHeight = 0;
};

class IPictureSource {
public:
    virtual ~IPictureSource() = default;
    // A copy of the stored picture with the frame width and height stored beside
    // it, taken under the owner's picture lock; callable from any thread.
    virtual PictureCopy CopyPicture() const = 0;
};
