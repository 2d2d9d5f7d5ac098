#pragma once
// Where a snapshot gets its picture from: the web server's stored frame,
// replaced on every composed frame by the main window thread and read by any
// number of workers.
#include "PictureFrame.h"

class IPictureSource {
public:
    virtual ~IPictureSource() = default;
    // The newest frame, null until the first was handed over; callable from
    // any thread. The frame itself never changes: a new one replaces it.
    virtual SharedFrame CurrentFrame() const = 0;
};
