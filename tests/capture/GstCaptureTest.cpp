// The GStreamer backend for real: the size list read from device caps, and the
// engine running the test pattern's pipeline: frames of the chosen size with
// the overlay drawn, stop and start again, and a source that fails mid-stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CXmlConfig.h"
#include "GstCaptureInternal.h"
#include "RecordingWindow.h"
#include "Resources.h"
#include "VideoCapture.h"

namespace {

TEST(GstCapabilitiesTest, DistinctSizesInCapsOrderRawAndJpegDeliverable) {
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
        "image/jpeg,width=1280,height=720,framerate={ 15/1, 30/1 };"
        "video/x-raw,format=YUY2,width=640,height=480,framerate=15/1;"
        "video/x-h264,width=1920,height=1080,framerate=30/1;"
        "video/x-h264,width=800,height=600,framerate=30/1;"
        "video/x-raw,format=YUY2,width=[ 1, 4096 ],height=[ 1, 4096 ];"
        "image/jpeg,width=1920,height=1080,framerate=[ 5/1, 60/1 ];"
        "video/x-raw,format=NV12,width=352,height=288,framerate=0/1");
    ASSERT_NE(caps, nullptr);
    std::vector<CaptureCapability> capabilities;
    std::vector<NativeMedia> media;
    CapabilitiesFromCaps(caps, capabilities, media);
    gst_caps_unref(caps);

    struct Expected {
        int width, height;
        std::int64_t frameTime;
        bool rgb24;
        NativeMedia media;
    } expected[] = {
        {640, 480, 333333, true, NativeMedia::Raw},
        {1280, 720, 333333, true, NativeMedia::Jpeg},
        {1920, 1080, 166666, true, NativeMedia::Jpeg},  // first offered as H.264 only
        {800, 600, 333333, false, NativeMedia::Other},
        {352, 288, 0, true, NativeMedia::Raw},  // a variable rate names none
    };
    ASSERT_EQ(capabilities.size(), std::size(expected));
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        EXPECT_EQ(capabilities[i].width, expected[i].width) << i;
        EXPECT_EQ(capabilities[i].height, expected[i].height) << i;
        EXPECT_EQ(capabilities[i].averageTimePerFrame, expected[i].frameTime) << i;
        EXPECT_EQ(capabilities[i].rgb24, expected[i].rgb24) << i;
        EXPECT_EQ(media[i], expected[i].media) << i;
    }
}

TEST(GstCaptureBackendTest, TheTestPatternComesLastUnlessTurnedOff) {
    GstCaptureBackend with;
    ASSERT_TRUE(with.Initialize());
    std::vector<std::string> names = with.ListDevices();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), kTestPatternDeviceName);

    GstCaptureBackend without(GstCaptureOptions{false});
    ASSERT_TRUE(without.Initialize());
    names = without.ListDevices();
    EXPECT_EQ(std::count(names.begin(), names.end(), kTestPatternDeviceName), 0);
}

TEST(GstCaptureBackendTest, TheEnvironmentHidesTheTestPattern) {
    struct Case {
        const char* value;
        bool hidden;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("LOOKHAVEN_NO_TEST_PATTERN", c.value, 1);
        else
            unsetenv("LOOKHAVEN_NO_TEST_PATTERN");
        EXPECT_EQ(TestPatternHiddenByEnvironment(), c.hidden) << (c.value ? c.value : "unset");
    }
    unsetenv("LOOKHAVEN_NO_TEST_PATTERN");
}

TEST(GstCaptureBackendTest, TheSettingHidesTheTestPattern) {
    std::string path = std::string(LH_BINARY_DIR) + "/capture_test_pattern.CONFIG.XML";
    std::remove(path.c_str());
    g_ConfigXML.SetPath(path);
    struct Case {
        const char* value;
        bool listed;
    } cases[] = {{nullptr, true}, {"TRUE", true}, {"FALSE", false}};
    for (const Case& c : cases) {
        if (c.value) {
            ASSERT_EQ(g_ConfigXML.SetString("VIDEO", "TESTPATTERN", c.value), CXmlConfig::kWritten);
        }
        CVideoCapture capture;
        capture.EnumerateDevices();
        EXPECT_EQ(capture.IsDeviceListed(kTestPatternDeviceName), c.listed)
            << (c.value ? c.value : "unset");
    }
    g_ConfigXML.SetPath("");
    std::remove(path.c_str());
}

constexpr std::uint32_t kOverlayColour = 0x00030201;  // R 1, G 2, B 3: not in the pattern
const std::string kLostText = "The capture device has been removed.";

class TestPatternCapture : public ::testing::Test {
protected:
    TestPatternCapture() : boxes(window.calls) {
        g_Resources.OverrideForTesting(
            ResourceKind::String, CVideoCapture::kDeviceLostText,
            std::vector<unsigned char>(kLostText.begin(), kLostText.end()));
        overlay.text = "Lookhaven";
        overlay.x = 10;
        overlay.y = 40;
        overlay.color = kOverlayColour;
        overlay.font.height = -24;
    }
    ~TestPatternCapture() override {
        capture.Stop();
        g_Resources.ClearOverrides();
    }

    void SetUp() override {
        ASSERT_EQ(capture.EnumerateDevices(), S_OK);
        ASSERT_EQ(capture.EnumerateSizes(kTestPatternDeviceName), S_OK);
        ASSERT_EQ(capture.GetSizes(), (std::vector<std::string>{"320 x 240", "640 x 480",
                                                                "1280 x 720", "1920 x 1080"}));
        patternIndex = static_cast<int>(capture.GetDeviceNames().size()) - 1;
        capture.SetFrameRate(30);
        capture.Stop();
    }

    // Waits for the next announced frame and composes it, as the UI thread does.
    bool ComposeNextFrame() {
        int seen = window.FramesReady();
        return window.WaitForFrameAfter(seen) && capture.ProcessFrame(overlay);
    }

    int OverlayPixels() const {
        const Image& image = capture.GetCurrentImage();
        BgrColor colour = ColorFromColorRef(kOverlayColour);
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) count += image.GetPixelColor(x, y) == colour;
        return count;
    }

    std::shared_ptr<GstCaptureBackend> backend = std::make_shared<GstCaptureBackend>();
    CVideoCapture capture{backend};
    RecordingWindow window;
    BoxRecorder boxes;
    OverlaySettings overlay;
    int patternIndex = 0;
};

TEST_F(TestPatternCapture, FramesOfTheChosenSizeWithTheOverlayThenStopAndStartAgain) {
    struct Size {
        int index, width, height;
    } sizes[] = {{0, 320, 240}, {1, 640, 480}};
    for (const Size& size : sizes) {
        ASSERT_EQ(capture.Start(&window, patternIndex, size.index), S_OK);
        ASSERT_TRUE(ComposeNextFrame());
        Image first = capture.GetCurrentImage();
        EXPECT_EQ(first.GetWidth(), size.width);
        EXPECT_EQ(first.GetHeight(), size.height);
        EXPECT_GT(OverlayPixels(), 20) << "the text is drawn in its colour";
        ASSERT_EQ(window.painted.back().width, size.width);

        // The pattern moves.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(ComposeNextFrame());
        const Image& later = capture.GetCurrentImage();
        EXPECT_NE(0, std::memcmp(first.GetBits(), later.GetBits(), first.GetSizeInBytes()));

        EXPECT_EQ(capture.Stop(), S_OK);
        EXPECT_TRUE(capture.IsStopped());
    }
    EXPECT_EQ(window.calls, std::vector<std::string>{}) << "no box, no loss";
}

TEST_F(TestPatternCapture, ASourceFailingMidStreamIsADeviceLoss) {
    ASSERT_EQ(capture.Start(&window, patternIndex, 0), S_OK);
    ASSERT_TRUE(ComposeNextFrame());

    backend->FailRunningSourcesForTesting();
    ASSERT_TRUE(window.WaitForGraphNotify());
    EXPECT_EQ(capture.HandleGraphEvent(&window, patternIndex, 0), S_OK);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"Box Error! " + kLostText, "DeviceLost"}));
    EXPECT_TRUE(capture.IsStopped());

    // Capture can be started again by the user.
    ASSERT_EQ(capture.Start(&window, patternIndex, 0), S_OK);
    EXPECT_TRUE(ComposeNextFrame());
}

TEST_F(TestPatternCapture, TheMonitorsRemovalAndReturnStopAndRestartCapture) {
    ASSERT_EQ(capture.Start(&window, patternIndex, 1), S_OK);
    ASSERT_TRUE(ComposeNextFrame());

    backend->PostDeviceChangeForTesting("Another camera", true);
    EXPECT_EQ(window.GraphNotifies(), 0) << "not this graph's device";

    // A camera pulled out mid-stream: the pipeline fails and the monitor
    // reports the removal; the user hears of it once.
    backend->FailRunningSourcesForTesting();
    backend->PostDeviceChangeForTesting(kTestPatternDeviceName, true);
    ASSERT_TRUE(window.WaitForGraphNotify());
    EXPECT_EQ(capture.HandleGraphEvent(&window, patternIndex, 1), S_OK);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"Box Error! " + kLostText, "DeviceLost"}));
    EXPECT_TRUE(capture.IsStopped());

    backend->PostDeviceChangeForTesting(kTestPatternDeviceName, false);
    EXPECT_EQ(capture.HandleGraphEvent(&window, patternIndex, 1), S_OK);
    EXPECT_FALSE(capture.IsStopped());
    ASSERT_TRUE(ComposeNextFrame());
    EXPECT_EQ(capture.GetCurrentImage().GetWidth(), 640) << "the same size index";
    EXPECT_EQ(window.calls.size(), 2u);
}

}  // namespace
