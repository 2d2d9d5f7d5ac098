// The capture engine against the fake backend: devices, sizes, the format asked
// of the graph, start / pause / stop, device loss and return, device controls.
#include <gtest/gtest.h>

#include "FakeCaptureBackend.h"
#include "RecordingWindow.h"
#include "Resources.h"
#include "VideoCapture.h"

namespace {

// Frame times count 100 ns units, so a rate is 10,000,000 divided by the frame time: 400000 is
// exactly 25 frames a second, and 333333 is 30 with the fraction of the frame time cut off.
constexpr std::int64_t k30Fps = 333333;
constexpr std::int64_t k25Fps = 400000;

// The last field says whether the size can be delivered as 24-bit. The engine lists sizes by that
// flag alone, so Rgb sizes get a size index and Other sizes do not.
CaptureCapability Rgb(int width, int height, std::int64_t frameTime = k30Fps) {
    return {width, height, frameTime, true};
}
CaptureCapability Other(int width, int height, std::int64_t frameTime = k30Fps) {
    return {width, height, frameTime, false};
}

// Stands in for the string resource, so the text of the device-loss box can be compared word for
// word without loading a resource library.
const std::string kLostText = "The capture device has been removed.";

// Joins the engine, its fake backend and a window that records calls. Member order matters:
// capture is built from backend and boxes from window.calls, so both sources must be declared
// before their users. Message boxes and window calls share one list, which lets a test check their
// order against each other.
class VideoCaptureTest : public ::testing::Test {
protected:
    VideoCaptureTest() : boxes(window.calls) {
        g_Resources.OverrideForTesting(
            ResourceKind::String, CVideoCapture::kDeviceLostText,
            std::vector<unsigned char>(kLostText.begin(), kLostText.end()));
    }
    // g_Resources is global, so an override left behind would reach the tests that run after this
    // one.
    ~VideoCaptureTest() override { g_Resources.ClearOverrides(); }

    // The device starts plugged in and without device controls; a test that needs controls or an
    // absent device edits backend->devices afterwards.
    void AddDevice(const std::string& name, std::vector<CaptureCapability> capabilities) {
        backend->devices.push_back({name, std::move(capabilities), {}, true});
    }
    // One camera with three sizes, the middle one not deliverable as 24-bit.
    void AddCamera() {
        AddDevice("Camera", {Rgb(320, 240), Other(800, 600), Rgb(640, 480, k25Fps)});
    }

    // Use it only where a graph must be alive. An EXPECT is used because the ASSERT macros return
    // without a value, which a function returning a reference cannot do.
    FakeCaptureGraph& Graph() {
        FakeCaptureGraph* graph = backend->LiveGraph();
        EXPECT_NE(graph, nullptr);
        return *graph;
    }

    std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
    CVideoCapture capture{backend};
    RecordingWindow window;
    BoxRecorder boxes;
};

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// The limit is tried at 25 and 26 characters. Twenty-six two-byte characters are 52 bytes and come
// back as 50, and the camera name ends in a space because that space is its 25th character.
TEST(CutDeviceNameTest, KeepsTheFirst25Characters) {
    struct Case {
        std::string name;
        std::string listed;
    } cases[] = {
        {"", ""},
        {"Short cam", "Short cam"},
        {"1234567890123456789012345", "1234567890123456789012345"},
        {"1234567890123456789012345X", "1234567890123456789012345"},
        // Characters, not bytes: a two-byte character counts once and is never split.
        {"\xC3\xA9" + std::string(25, 'x'), "\xC3\xA9" + std::string(24, 'x')},
        {Repeat("\xC3\xA9", 26), Repeat("\xC3\xA9", 25)},
        {"C\xC3\xA1mara integrada USB 2.0 HD UVC", "C\xC3\xA1mara integrada USB 2.0 "},
    };
    for (const Case& c : cases) EXPECT_EQ(CutDeviceName(c.name), c.listed) << c.name;
}

// Asking for sizes with no device must fail before a graph is built, which the count of created
// graphs shows.
TEST_F(VideoCaptureTest, NoDevicesLeavesBothListsEmptyAndBuildsNoGraph) {
    EXPECT_EQ(capture.EnumerateDevices(), E_FAIL);
    EXPECT_EQ(capture.EnumerateSizes(""), E_FAIL);
    EXPECT_TRUE(capture.GetDeviceNames().empty());
    EXPECT_TRUE(capture.GetSizes().empty());
    EXPECT_EQ(backend->graphsCreated, 0);
}

// A camera is present, so the empty list can only come from the framework's failure to start.
TEST_F(VideoCaptureTest, FrameworkThatCannotStartListsNothing) {
    AddCamera();
    backend->initializeFails = true;
    EXPECT_EQ(capture.EnumerateDevices(), E_FAIL);
    EXPECT_TRUE(capture.GetDeviceNames().empty());
}

// The list keeps cut names and compares them exactly, including case. The full 39-character name
// is therefore not found, although its device is listed under its first 25 characters.
TEST_F(VideoCaptureTest, ListsDevicesCutAndFindsThemExactly) {
    AddDevice("A camera with a rather long product name", {Rgb(320, 240)});
    AddDevice("Test pattern", {Rgb(320, 240)});
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    EXPECT_EQ(capture.GetDeviceNames(),
              (std::vector<std::string>{"A camera with a rather lo", "Test pattern"}));
    EXPECT_TRUE(capture.IsDeviceListed("Test pattern"));
    EXPECT_FALSE(capture.IsDeviceListed("test pattern"));
    EXPECT_FALSE(capture.IsDeviceListed("A camera with a rather long product name"));
}

// Both names cut to "USB Video Device 01234567". Start turns the index into that cut name and then
// searches for it, so index 1 opens the first device and not the second.
TEST_F(VideoCaptureTest, TwoDevicesSharingTheirCutNameBindTheFirst) {
    AddDevice("USB Video Device 0123456789 (first)", {Rgb(320, 240)});
    AddDevice("USB Video Device 0123456789 (second)", {Rgb(640, 480)});
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.GetDeviceNames()[0], capture.GetDeviceNames()[1]);

    ASSERT_EQ(capture.Start(&window, 1, 0), S_OK);
    EXPECT_EQ(Graph().source->Name(), "USB Video Device 0123456789 (first)");

    // The first one cannot be opened: the next one of that name is taken.
    capture.Stop();
    // The list enumerated earlier still holds both names; only the opening of the first device
    // fails now, and the search goes on to the next match.
    backend->devices[0].present = false;
    ASSERT_EQ(capture.Start(&window, 1, 0), S_OK);
    EXPECT_EQ(Graph().source->Name(), "USB Video Device 0123456789 (second)");
}

// The 800 x 600 capability is left out because it is not 24-bit. No size was configured, so the
// engine adopts the first listed one, 320 x 240.
TEST_F(VideoCaptureTest, SizesAreThe24BitOnesAndTheFirstBecomesTheEnginesSize) {
    AddCamera();
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.EnumerateSizes(""), S_OK);
    EXPECT_EQ(capture.GetSizes(), (std::vector<std::string>{"320 x 240", "640 x 480"}));
    EXPECT_EQ(capture.GetWidth(), 320);
    EXPECT_EQ(capture.GetHeight(), 240);
    EXPECT_NE(backend->LiveGraph(), nullptr) << "the source graph stays built";
}

// A size set beforehand must survive the listing. Here 640 x 480 is not the first entry, so a
// wrongly adopted first size would show as 320 x 240.
TEST_F(VideoCaptureTest, AConfiguredSizeIsKeptWhenListing) {
    AddCamera();
    capture.SetWidth(640);
    capture.SetHeight(480);
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.EnumerateSizes("Camera"), S_OK);
    EXPECT_EQ(capture.GetWidth(), 640);
    EXPECT_EQ(capture.GetHeight(), 480);
}

// Size index and capability index differ once a size is skipped: the list holds capabilities 0 and
// 2, so size index 1 must select capability 2.
TEST_F(VideoCaptureTest, ASizeIndexAppliesTheCapabilityItWasListedFrom) {
    AddCamera();
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.EnumerateSizes(""), S_OK);
    capture.SetFrameRate(15);
    // Listing sizes left a source graph standing. Stopping drops it, so the start below has to
    // build its graph anew and still find the right capability.
    capture.Stop();
    ASSERT_EQ(capture.Start(&window, 0, 1), S_OK);
    const CaptureFormat& format = Graph().format;
    EXPECT_EQ(format.capability, 2);
    EXPECT_EQ(format.width, 640);
    EXPECT_EQ(format.height, 480);
    // 10,000,000 / 15 is 666666.67, cut to a whole number. The configured rate replaces the 400000
    // of the capability.
    EXPECT_EQ(format.averageTimePerFrame, 666666);
    EXPECT_EQ(capture.GetWidth(), 640);
    EXPECT_EQ(Graph().state, FakeGraphState::Running);
    EXPECT_FALSE(capture.IsStopped());
}

// The device's rate is cut to a whole number, not rounded: 10,000,000 / 1333333 is about 7.5 and
// gives 7. A frame time of 0 must give rate 0 instead of a division by zero.
TEST_F(VideoCaptureTest, FrameRateZeroTakesTheDevicesRate) {
    struct Case {
        std::int64_t frameTime;
        double rate;
    } cases[] = {{k30Fps, 30.0}, {k25Fps, 25.0}, {1333333, 7.0}, {0, 0.0}};
    for (const Case& c : cases) {
        backend->devices.clear();
        AddDevice("Camera", {Rgb(320, 240, c.frameTime)});
        // A new engine for each case starts again at rate 0; a shared one would carry the rate it
        // adopted from the case before.
        CVideoCapture engine(backend);
        ASSERT_EQ(engine.EnumerateDevices(), S_OK);
        ASSERT_EQ(engine.Start(&window, 0, 0), S_OK);
        EXPECT_EQ(engine.GetFrameRate(), c.rate) << c.frameTime;
        EXPECT_EQ(Graph().format.averageTimePerFrame, c.frameTime);
        engine.Stop();
    }
}

// The failed size listing does not forbid a start. Capability 0 is chosen, yet the format asks for
// the configured 640 x 480 and not for that capability's 1920 x 1080.
TEST_F(VideoCaptureTest, DeviceWithout24BitSizesStartsWithCapabilityZeroAtTheConfiguredSize) {
    AddDevice("Encoder", {Other(1920, 1080), Other(1280, 720)});
    capture.SetWidth(640);
    capture.SetHeight(480);
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    EXPECT_EQ(capture.EnumerateSizes(""), E_FAIL);
    EXPECT_TRUE(capture.GetSizes().empty());
    capture.Stop();

    ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);
    EXPECT_EQ(Graph().format.capability, 0);
    EXPECT_EQ(Graph().format.width, 640);
    EXPECT_EQ(Graph().format.height, 480);
}

// With neither a listed nor a configured size, width 0 means that both dimensions come from the
// capability, here 1280 x 720.
TEST_F(VideoCaptureTest, WidthZeroWithoutSizesTakesTheCapabilitysSize) {
    AddDevice("Encoder", {Other(1280, 720)});
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);
    EXPECT_EQ(Graph().format.width, 1280);
    EXPECT_EQ(capture.GetHeight(), 720);
}

// The failures differ in what they leave behind. A failed render keeps the graph, and the engine
// counts as not stopped until Stop is called; a failed run has already cleaned up.
TEST_F(VideoCaptureTest, FailedStepsEndTheStart) {
    AddCamera();
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);

    EXPECT_EQ(capture.Start(&window, 5, 0), E_FAIL) << "device index outside the list";

    backend->renderFails = true;
    EXPECT_EQ(capture.Start(&window, 0, 0), E_FAIL);
    EXPECT_NE(backend->LiveGraph(), nullptr) << "a failed render leaves the graph to Stop";
    EXPECT_FALSE(capture.IsStopped());
    capture.Stop();
    EXPECT_EQ(backend->LiveGraph(), nullptr);

    backend->renderFails = false;
    backend->runFails = true;
    EXPECT_EQ(capture.Start(&window, 0, 0), E_FAIL);
    EXPECT_EQ(backend->LiveGraph(), nullptr) << "a failed run tears the graph down";
    EXPECT_TRUE(capture.IsStopped());
    // Handling events afterwards must find nothing, otherwise the failed start would also be shown
    // to the user as a lost device.
    EXPECT_EQ(capture.HandleGraphEvent(&window, 0, 0), S_OK);
    EXPECT_TRUE(window.calls.empty()) << "the failed run is its result, not a device loss";

    backend->runFails = false;
    backend->devices[0].present = false;
    EXPECT_EQ(capture.Start(&window, 0, 0), E_FAIL) << "a device that cannot be opened";
}

// Pause goes by whether the graph has run, not by whether one exists: the graph left by the size
// listing is refused, and so is a stopped engine.
TEST_F(VideoCaptureTest, PauseNeedsAGraphThatRan) {
    AddCamera();
    EXPECT_EQ(capture.Pause(), E_FAIL);
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.EnumerateSizes(""), S_OK);
    EXPECT_EQ(capture.Pause(), E_FAIL) << "a source graph that never ran";
    ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);
    EXPECT_EQ(capture.Pause(), S_OK);
    EXPECT_EQ(Graph().state, FakeGraphState::Paused);
    EXPECT_EQ(capture.Stop(), S_OK);
    EXPECT_TRUE(capture.IsStopped());
    EXPECT_EQ(backend->LiveGraph(), nullptr);
    EXPECT_EQ(capture.Pause(), E_FAIL);
}

TEST_F(VideoCaptureTest, UnplugWhileRunningReportsOnceThenReplugRestartsWithTheSameIndices) {
    // Puts the camera at device index 1, so a restart that fell back to index 0 would open the
    // wrong device and be noticed.
    AddDevice("Other camera", {Rgb(160, 120)});
    AddCamera();
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.EnumerateSizes("Camera"), S_OK);
    capture.Stop();
    ASSERT_EQ(capture.Start(&window, 1, 1), S_OK);

    backend->Unplug("Camera");
    backend->Unplug("Camera");  // the pipeline error and the monitor, for one unplugging
    // The number of notifications is left open, because several may announce one loss. What must
    // happen once is the handling, checked next.
    EXPECT_GE(window.GraphNotifies(), 1);
    EXPECT_EQ(capture.HandleGraphEvent(&window, 1, 1), S_OK);
    // The box comes before the window is told, and the two queued events for one unplugging give a
    // single pair of calls.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"Box Error! " + kLostText, "DeviceLost"}));
    EXPECT_TRUE(capture.IsStopped());
    EXPECT_EQ(backend->LiveGraph(), nullptr);
    EXPECT_EQ(capture.HandleGraphEvent(&window, 1, 1), S_OK);
    EXPECT_EQ(window.calls.size(), 2u) << "nothing more to handle";

    backend->Replug("Camera");
    // The same device and size indices are passed again, and the engine uses them to restart by
    // itself: size index 1 leads to capability 2 as before.
    EXPECT_EQ(capture.HandleGraphEvent(&window, 1, 1), S_OK);
    EXPECT_FALSE(capture.IsStopped());
    EXPECT_EQ(Graph().state, FakeGraphState::Running);
    EXPECT_EQ(Graph().source->Name(), "Camera");
    EXPECT_EQ(Graph().format.capability, 2);
    EXPECT_EQ(window.calls.size(), 2u);

    // The restarted graph hears the next unplugging.
    backend->Unplug("Camera");
    capture.HandleGraphEvent(&window, 1, 1);
    EXPECT_EQ(window.calls.size(), 4u);
}

// Stop must also end the listening for device events, so that a camera unplugged later neither
// notifies the window nor opens a box.
TEST_F(VideoCaptureTest, UnplugAfterStopIsNotReported) {
    AddCamera();
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);
    capture.Stop();
    backend->Unplug("Camera");
    EXPECT_EQ(window.GraphNotifies(), 0);
    EXPECT_EQ(capture.HandleGraphEvent(&window, 0, 0), S_OK);
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(VideoCaptureTest, AReplugThatCannotStartLeavesCaptureStopped) {
    AddCamera();
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);
    backend->Unplug("Camera");
    capture.HandleGraphEvent(&window, 0, 0);
    backend->Replug("Camera");
    backend->runFails = true;
    EXPECT_EQ(capture.HandleGraphEvent(&window, 0, 0), S_OK);
    EXPECT_TRUE(capture.IsStopped());
    // Both calls belong to the loss, its box and DeviceLost. The failed restart adds none and is
    // not reported through the return value either.
    EXPECT_EQ(window.calls.size(), 2u);
}

TEST_F(VideoCaptureTest, DevicePropertiesShowTheControlsAndApplyChanges) {
    EXPECT_EQ(capture.ShowDeviceProperties(&window), E_FAIL) << "no device bound";
    AddCamera();
    backend->devices[0].controls = {{"Brightness", 0, 255, 1, 128, 128},
                                    {"Contrast", 0, 100, 1, 50, 50}};
    ASSERT_EQ(capture.EnumerateDevices(), S_OK);
    ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);

    bool refused = true;
    // Plays the user inside the controls dialog: one value within the range, and one just past the
    // upper bound of 100, which must be refused.
    window.onControls = [&](const DeviceControlSetter& apply) {
        EXPECT_TRUE(apply("Brightness", 200));
        refused = !apply("Contrast", 101);
    };
    EXPECT_EQ(capture.ShowDeviceProperties(&window), S_OK);
    EXPECT_EQ(window.calls.back(), "Controls Camera");
    ASSERT_EQ(window.shownControls.size(), 2u);
    EXPECT_EQ(window.shownControls[0].name, "Brightness");
    // Only the accepted change reached the device; the refused Contrast value left no trace.
    EXPECT_EQ(backend->controlsSet, std::vector<std::string>{"Brightness=200"});
    EXPECT_TRUE(refused);
}

}  // namespace
