#pragma once
// The capture backend on GStreamer. Devices come from a device monitor on
// "Video/Source", followed by the built-in "Test pattern" (a moving pattern)
// unless it is turned off. A graph is the pipeline
//   source ! [decoder] ! videoconvert ! videoscale ! videorate
//          ! video/x-raw,format=BGR,width,height[,framerate] ! appsink
// whose appsink hands every sample to the receiver on the streaming thread.
// Pipeline errors and the monitor's removals and returns of the graph's device
// become the graph's device-loss events.
#include <memory>

#include "CaptureBackend.h"

constexpr const char* kTestPatternDeviceName = "Test pattern";

struct GstCaptureOptions {
    bool offerTestPattern = true;
};

// True when LOOKHAVEN_NO_TEST_PATTERN is "1": the machine shows "no device"
// when it has no camera.
bool TestPatternHiddenByEnvironment();

class GstCaptureBackend : public ICaptureBackend {
public:
    explicit GstCaptureBackend(GstCaptureOptions options = {});
    ~GstCaptureBackend() override;
    GstCaptureBackend(const GstCaptureBackend&) = delete;
    GstCaptureBackend& operator=(const GstCaptureBackend&) = delete;

    bool Initialize() override;
    std::vector<std::string> ListDevices() override;
    std::shared_ptr<ICaptureSource> BindDevice(std::size_t index) override;
    std::unique_ptr<ICaptureGraph> CreateGraph() override;

    // Ends every running pipeline with a source error, as a camera pulled out
    // while streaming does. For tests of the loss path without a camera.
    void FailRunningSourcesForTesting();
    // Posts the device monitor's message that a device of this name went away
    // (or came back), as an unplugged (replugged) camera makes the monitor do.
    void PostDeviceChangeForTesting(const std::string& displayName, bool removed);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
