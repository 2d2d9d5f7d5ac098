#pragma once
// The road of a frame from the capture graph's streaming thread to the UI
// thread: BufferCB copies each sample into a one-frame slot and posts
// "frame ready"; ComposeFrame, on the UI thread, turns the slot into the frame
// image, draws the overlay on it and paints it.
//
// That one copy is the only one: the slot's rows are already laid out as a
// frame image's, so a whole frame moves from the slot into a frame of the same
// size by exchanging their storage, and the slot carries on with the storage
// of a frame nobody holds any more.
//
// Each frame keeps the time its sample was captured (CSampleClock), which the
// H.264 encode stamps it with.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "CaptureBackend.h"
#include "CaptureWindow.h"
#include "FramePool.h"
#include "HResult.h"
#include "Image.h"
#include "Overlay.h"
#include "OverlaySettings.h"
#include "SampleClock.h"

class CGrabberCallback : public ISampleReceiver {
public:
    CGrabberCallback() = default;
    CGrabberCallback(const CGrabberCallback&) = delete;
    CGrabberCallback& operator=(const CGrabberCallback&) = delete;

    // Streaming thread. The buffer holds rows of the frame size, top row first
    // (as the graph delivers them); the slot keeps them bottom-up, as the BMP
    // wrapper wants. Never waits: a busy slot or a paused composition drops the
    // sample and posts nothing. Returns S_OK, E_POINTER or E_OUTOFMEMORY.
    HRESULT BufferCB(double sampleTime, const unsigned char* buffer, long length) override;

    // UI thread, before the graph runs: the size frames are interpreted with,
    // and the window that hears of new frames and paints them.
    void SetFrameSize(int width, int height);
    void SetWindow(ICaptureWindow* window);

    // UI thread: composes the slot's frame (decode, overlay, paint); 1 when a
    // frame was composed, 0 when there was nothing (or nothing decodable). A
    // sample already composed is not composed again: its frame is painted again.
    int ComposeFrame(const OverlaySettings& settings);

    // UI thread: the last composed frame, null before the first. It is never
    // changed once composed: the window, the server and every encode read it
    // without a copy.
    const std::shared_ptr<const Image>& Frame() const { return m_frame; }
    // UI thread: when the last composed frame's sample was captured.
    CSampleClock::Clock::time_point FrameCaptureTime() const { return m_frameCaptureTime; }

    // For tests: how often the slot was (re)allocated.
    int SlotAllocations() const { return m_slotAllocations; }

private:
    static constexpr std::size_t kBmpHeadersSize = 54;

    bool TakeSlotForComposition();
    bool FillSlot(std::size_t length);
    void WriteBmpHeaders(std::size_t pixelBytes);
    void CopyRows(const unsigned char* buffer, std::size_t length);
    bool TakeSampleInto(Image& frame);
    int PaintAgain();

    // Written on the UI thread while the graph is stopped, read by BufferCB.
    std::atomic<int> m_frameWidth{0};
    std::atomic<int> m_frameHeight{0};
    std::atomic<ICaptureWindow*> m_window{nullptr};

    // The slot lock guards the members down to m_slotAllocations. BufferCB only
    // tries it, ComposeFrame takes it to stop and restart accepting.
    std::mutex m_slotLock;
    bool m_accepting = true;
    // The pixels of the last sample (its length is the size), decoded with
    // the BMP headers written beside them.
    std::vector<unsigned char> m_slot;
    // The last sample was moved into m_frame: the slot holds stale storage.
    bool m_sampleMoved = false;
    CSampleClock m_sampleClock;
    CSampleClock::Clock::time_point m_slotCaptureTime{};  // of the sample in the slot
    int m_slotAllocations = 0;

    // UI thread only.
    unsigned char m_bmpHeaders[kBmpHeadersSize] = {};
    std::shared_ptr<const Image> m_frame;
    CSampleClock::Clock::time_point m_frameCaptureTime{};
    CFramePool m_framePool;
    OverlayLogo m_logo;
};
