#pragma once
// What the capture engine needs from the window it serves. The Qt main window
// implements it in ui/, the headless runner and the tests implement it too; the
// engine never sees a UI type.
//
// Threads: PostFrameReady and PostGraphNotify are called from capture threads
// (the streaming thread, the device monitor) and must return at once. The rest is
// called on the UI thread only.
#include <string>
#include <vector>

#include "DeviceControl.h"

// The window messages these calls stand for, for windows that keep message ids.
constexpr unsigned kWmAppFrameReady = 0x8001;   // WM_APP + 1
constexpr unsigned kWmAppGraphNotify = 0x8002;  // WM_APP + 2

// A frame to paint: 24-bit pixels, blue, green, red, rows bottom-up (the first
// row in memory is the bottom row), each row `stride` bytes (padded to 4).
struct CaptureBitmap {
    const unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

class ICaptureWindow {
public:
    virtual ~ICaptureWindow() = default;

    // Queues "a new frame is in the slot"; the UI thread answers with
    // CVideoCapture::ProcessFrame. Never waits for the UI thread.
    virtual void PostFrameReady() = 0;

    // Queues "the capture graph has events"; the UI thread answers with
    // CVideoCapture::HandleGraphEvent. Never waits for the UI thread.
    virtual void PostGraphNotify() = 0;

    // Tells the window that the device was removed and capture has stopped;
    // returns once the window has handled it (shown its stopped state).
    virtual void SendDeviceLost() = 0;

    // Paints the frame into the video area, stretched to the area's full size.
    virtual void PaintFrame(const CaptureBitmap& frame) = 0;

    // Shows the controls of the device as a modal dialog owned by this window;
    // each change goes through `apply` at once. Returns false when the dialog
    // could not be shown.
    virtual bool ShowDeviceControls(const std::string& deviceName,
                                    const std::vector<DeviceControl>& controls,
                                    const DeviceControlSetter& apply) = 0;
};
