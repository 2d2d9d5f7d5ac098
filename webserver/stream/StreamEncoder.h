#pragma once
// Encodes each new frame for the sizes the live streams ask for, and composes
// each size's part, on a thread of its own: an encode takes milliseconds, and
// on the poller's thread it would hold up every connection the poller serves.
// The JPEG comes from the frame's encode cache, so a part holds exactly what
// "/image " gives for that frame and size, and each size is encoded once per
// frame however many watch (and whoever else asks for it).
//
// Only the newest frame waits: a frame that arrives while another is being
// encoded replaces the one waiting, so a slow encode skips frames instead of
// falling behind.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "PictureFrame.h"

class CStreamEncoder {
public:
    using Size = std::pair<int, int>;             // width, height as the stream asked
    using Parts = std::map<Size, SnapshotBytes>;  // null where the encode failed
    // Receives the parts of one frame, on the encoder's thread.
    using Deliver = std::function<void(Parts)>;

    CStreamEncoder() = default;
    ~CStreamEncoder();  // Stop
    CStreamEncoder(const CStreamEncoder&) = delete;
    CStreamEncoder& operator=(const CStreamEncoder&) = delete;

    // False when the system gives no thread.
    bool Start(Deliver deliver);
    // Ends the thread after the encode under way; frames waiting are dropped.
    void Stop();

    // Any thread; cheap.
    void NewFrame(SharedFrame frame);
    // The sizes to encode from the next frame on. Any thread.
    void SetSizes(std::set<Size> sizes);

private:
    void Run();

    Deliver m_deliver;
    std::thread m_thread;

    std::mutex m_lock;  // guards the fields below
    std::condition_variable m_changed;
    bool m_stopping = false;
    SharedFrame m_waiting;  // the newest frame not yet encoded
    std::set<Size> m_sizes;
};
