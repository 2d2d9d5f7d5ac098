#pragma once
// Storage for composed frames. A composed frame is shared, never changed, by
// the window, the server and every encode of it; when the last of them lets
// go, its storage comes back here for a later frame, so that composing a
// frame allocates nothing once a few frames are in circulation.
#include <memory>
#include <mutex>
#include <vector>

#include "Image.h"

class CFramePool {
public:
    // An image to compose the next frame into: one given back (its old
    // pixels still in it) when there is one, else a new one.
    std::shared_ptr<Image> Take();

private:
    // Shared with every frame taken, so frames may outlive the pool.
    struct Shelf {
        std::mutex lock;  // guards free; taken by whichever thread lets go of a frame
        std::vector<std::unique_ptr<Image>> free;
    };
    std::shared_ptr<Shelf> m_shelf = std::make_shared<Shelf>();
};
