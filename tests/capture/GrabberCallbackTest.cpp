// The road of a frame: samples into the one-frame slot on the streaming side,
// composition and painting on the UI side, the current image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "FakeCaptureBackend.h"
#include "RecordingWindow.h"
#include "Resample.h"
#include "VideoCapture.h"

namespace {

constexpr BgrColor kRed{0, 0, 255};
constexpr BgrColor kBlue{255, 0, 0};

// One frame as the graph delivers it: rows top first, padded to 4 bytes; the
// top half red, the bottom half blue.
std::vector<unsigned char> TwoColourSample(int width, int height) {
    int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> sample(static_cast<std::size_t>(stride) * height, 0);
    for (int row = 0; row < height; ++row) {
        BgrColor colour = row < height / 2 ? kRed : kBlue;
        for (int x = 0; x < width; ++x)
            std::memcpy(&sample[static_cast<std::size_t>(row) * stride + x * 3], &colour, 3);
    }
    return sample;
}

// The frame wrapped back into an image (bottom row first), for pixel checks.
Image ImageOf(const CaptureBitmap& frame) {
    Image image(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.GetRow(y), frame.bits + static_cast<std::size_t>(y) * frame.stride,
                    static_cast<std::size_t>(frame.width) * 3);
    return image;
}

class FrameTest : public ::testing::Test {
protected:
    // A running graph at `width` x `height` (the width is odd, so rows are padded).
    void SetUp() override {
        backend->devices.push_back({"Camera", {{kWidth, kHeight, 333333, true}}, {}, true});
        ASSERT_EQ(capture.EnumerateDevices(), S_OK);
        ASSERT_EQ(capture.Start(&window, 0, 0), S_OK);
        graph = backend->LiveGraph();
    }

    bool Deliver(const std::vector<unsigned char>& sample, HRESULT expected = S_OK) {
        HRESULT result = E_FAIL;
        bool delivered = graph->Deliver(sample, &result);
        EXPECT_EQ(result, expected);
        return delivered;
    }

    static constexpr int kWidth = 33;
    static constexpr int kHeight = 24;
    std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
    CVideoCapture capture{backend};
    RecordingWindow window;
    FakeCaptureGraph* graph = nullptr;
    OverlaySettings plain;  // no text, no stamp
};

TEST_F(FrameTest, NothingBeforeTheFirstSample) {
    EXPECT_FALSE(capture.ProcessFrame(plain));
    EXPECT_TRUE(window.painted.empty());
    EXPECT_FALSE(capture.GetCurrentImage().IsValid());
}

TEST_F(FrameTest, ASampleBecomesTheCurrentImageTheRightWayUp) {
    ASSERT_TRUE(Deliver(TwoColourSample(kWidth, kHeight)));
    EXPECT_EQ(window.FramesReady(), 1);

    ASSERT_TRUE(capture.ProcessFrame(plain));
    const Image& image = capture.GetCurrentImage();
    ASSERT_EQ(image.GetWidth(), kWidth);
    ASSERT_EQ(image.GetHeight(), kHeight);
    EXPECT_EQ(image.GetPixelColor(0, kHeight - 1), kRed) << "top row";
    EXPECT_EQ(image.GetPixelColor(kWidth - 1, kHeight / 2), kRed);
    EXPECT_EQ(image.GetPixelColor(kWidth - 1, kHeight / 2 - 1), kBlue);
    EXPECT_EQ(image.GetPixelColor(0, 0), kBlue) << "bottom row";

    ASSERT_EQ(window.painted.size(), 1u);
    EXPECT_EQ(window.painted[0].width, kWidth);
    EXPECT_EQ(window.painted[0].height, kHeight);

    // Every message composes what the slot holds; the current image stays
    // until a frame is composed.
    EXPECT_TRUE(capture.ProcessFrame(plain));
    EXPECT_EQ(window.painted.size(), 2u);
}

TEST_F(FrameTest, ASampleDuringACompositionIsDroppedWithoutAMessage) {
    auto first = TwoColourSample(kWidth, kHeight);
    auto second = std::vector<unsigned char>(first.size(), 0x7F);
    ASSERT_TRUE(Deliver(first));
    window.onPaint = [&](const CaptureBitmap&) {
        window.onPaint = nullptr;
        EXPECT_TRUE(Deliver(second, S_OK));
    };
    ASSERT_TRUE(capture.ProcessFrame(plain));
    EXPECT_EQ(window.FramesReady(), 1);

    ASSERT_TRUE(capture.ProcessFrame(plain));
    EXPECT_EQ(capture.GetCurrentImage().GetPixelColor(0, 0), kBlue)
        << "the slot kept the first sample";

    // Accepting again once the composition is over.
    ASSERT_TRUE(Deliver(second));
    EXPECT_EQ(window.FramesReady(), 2);
}

// Frame after frame, also once frames' storage is reused: each composed frame
// is its own sample the right way up, a frame still held by someone stays as
// it was, and a second message for the same sample shows that sample again.
TEST_F(FrameTest, EachFrameIsItsOwnSampleAndHeldFramesStayAsTheyWere) {
    auto sampleNumbered = [](int n) {
        auto sample = TwoColourSample(kWidth, kHeight);
        sample[0] = static_cast<unsigned char>(n);  // top row, first pixel, blue
        return sample;
    };
    auto numberOf = [](const Image& image) { return image.GetPixelColor(0, kHeight - 1).blue; };
    std::vector<std::shared_ptr<const Image>> held;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(Deliver(sampleNumbered(n)));
        ASSERT_TRUE(capture.ProcessFrame(plain));
        EXPECT_EQ(numberOf(capture.GetCurrentImage()), n);
        EXPECT_EQ(capture.GetCurrentImage().GetPixelColor(0, 0), kBlue) << "bottom row";
        if (n % 3 == 0) held.push_back(capture.GetCurrentFrame());

        const std::size_t paintedBefore = window.painted.size();
        ASSERT_TRUE(capture.ProcessFrame(plain)) << "no new sample";
        EXPECT_EQ(numberOf(capture.GetCurrentImage()), n);
        EXPECT_EQ(window.painted.size(), paintedBefore + 1);
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(numberOf(*held[i]), static_cast<int>(3 * (i + 1)));
}

// The frame keeps its sample's time, as the capture graph spaced it: the
// H.264 stream's timestamps are these times.
TEST_F(FrameTest, EachFrameKeepsTheCaptureTimeOfItsSample) {
    using Clock = CSampleClock::Clock;
    const auto sample = TwoColourSample(kWidth, kHeight);
    auto composeAt = [&](double sampleTime) {
        HRESULT result = E_FAIL;
        EXPECT_TRUE(graph->Deliver(sample, &result, sampleTime));
        EXPECT_EQ(result, S_OK);
        EXPECT_TRUE(capture.ProcessFrame(plain));
        return capture.GetCurrentCaptureTime();
    };
    auto micros = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };

    const Clock::time_point before = Clock::now();
    const Clock::time_point first = composeAt(10.0);
    EXPECT_GE(first, before) << "the run is anchored where its first sample arrived";
    EXPECT_LE(first, Clock::now());
    // Delivered at once, yet a tenth of a second apart, as the graph said.
    EXPECT_EQ(micros(composeAt(10.1) - first), 100000);
    EXPECT_EQ(micros(composeAt(10.3) - first), 300000);

    ASSERT_TRUE(capture.ProcessFrame(plain)) << "the same frame painted again";
    EXPECT_EQ(micros(capture.GetCurrentCaptureTime() - first), 300000) << "keeps its time";

    // Without times (the graph passes 0 each time), each frame's arrival.
    for (int i = 0; i < 2; ++i) {
        const Clock::time_point from = Clock::now();
        const Clock::time_point captured = composeAt(0);
        EXPECT_GE(captured, from);
        EXPECT_LE(captured, Clock::now());
    }
}

TEST(GrabberCallbackTest, TheSlotOnlyGrows) {
    CGrabberCallback callback;
    callback.SetFrameSize(33, 24);
    OverlaySettings plain;
    auto sample = TwoColourSample(33, 24);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(callback.BufferCB(0, sample.data(), static_cast<long>(sample.size())), S_OK);
        EXPECT_EQ(callback.ComposeFrame(plain), 1);
    }
    EXPECT_EQ(callback.SlotAllocations(), 1);

    std::vector<unsigned char> larger(sample.size() + 100, 0);
    std::vector<unsigned char> smaller(sample.size() / 2, 0);
    for (const auto* next : {&larger, &smaller, &sample})
        ASSERT_EQ(callback.BufferCB(0, next->data(), static_cast<long>(next->size())), S_OK);
    EXPECT_EQ(callback.SlotAllocations(), 2);
}

TEST(GrabberCallbackTest, AnAbsentBufferIsRefused) {
    CGrabberCallback callback;
    EXPECT_EQ(callback.BufferCB(0, nullptr, 10), E_POINTER);
    EXPECT_EQ(callback.ComposeFrame(OverlaySettings{}), 0);
}

TEST_F(FrameTest, AShortSampleComposesNothing) {
    ASSERT_TRUE(Deliver(std::vector<unsigned char>(kWidth * 3, 0)));
    EXPECT_FALSE(capture.ProcessFrame(plain));
    ASSERT_TRUE(Deliver(TwoColourSample(kWidth, kHeight)));
    EXPECT_TRUE(capture.ProcessFrame(plain)) << "and accepts samples again";
}

// The window stretches what it is given over its whole area, whether the area
// is larger or smaller than the frame.
TEST_F(FrameTest, TheFrameFillsTargetsLargerAndSmallerThanItself) {
    struct Target {
        int width;
        int height;
    } targets[] = {{640, 480}, {16, 9}, {kWidth, kHeight}};
    ASSERT_TRUE(Deliver(TwoColourSample(kWidth, kHeight)));
    for (const Target& target : targets) {
        Image area;
        window.onPaint = [&](const CaptureBitmap& frame) {
            area = ResampleNearest(ImageOf(frame), target.width, target.height);
        };
        ASSERT_TRUE(capture.ProcessFrame(plain));
        ASSERT_EQ(area.GetWidth(), target.width);
        EXPECT_EQ(area.GetPixelColor(0, target.height - 1), kRed);
        EXPECT_EQ(area.GetPixelColor(target.width - 1, target.height - 1), kRed);
        EXPECT_EQ(area.GetPixelColor(0, 0), kBlue);
        EXPECT_EQ(area.GetPixelColor(target.width - 1, 0), kBlue);
    }
}

// Each sample is one flat shade, numbered by its place in the stream: a
// composed image holding two shades is torn, one below the last composed is
// stale.
TEST_F(FrameTest, SamplesFromAnotherThreadReachTheUiSideWholeAndInOrder) {
    constexpr int kSamples = 200;
    const std::size_t sampleSize = TwoColourSample(kWidth, kHeight).size();
    std::atomic<bool> streamed{false};
    std::thread streaming([&] {
        for (int shade = 1; shade <= kSamples; ++shade)
            graph->Deliver(std::vector<unsigned char>(sampleSize, static_cast<unsigned char>(shade)));
        streamed = true;
    });
    int composed = 0;
    int lastShade = 0;
    const auto checkComposedImage = [&] {
        const Image& image = capture.GetCurrentImage();
        const int shade = image.GetRow(0)[0];
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* row = image.GetRow(y);
            const bool whole = std::all_of(row, row + kWidth * 3, [&](std::uint8_t b) { return b == shade; });
            ASSERT_TRUE(whole) << "row " << y << " differs from shade " << shade;
        }
        EXPECT_GE(shade, lastShade) << "an older sample was composed after a newer one";
        lastShade = shade;
    };
    for (int seen = 0; composed < 20;) {
        if (!window.WaitForFrameAfter(seen, std::chrono::milliseconds(50))) {
            if (streamed) break;
            continue;
        }
        seen = window.FramesReady();
        if (!capture.ProcessFrame(plain)) continue;
        ++composed;
        checkComposedImage();
    }
    streaming.join();
    ASSERT_GT(composed, 0);
    // With no composition running, the next sample is taken and composed.
    ASSERT_TRUE(graph->Deliver(std::vector<unsigned char>(sampleSize, kSamples + 1)));
    ASSERT_TRUE(capture.ProcessFrame(plain));
    checkComposedImage();
    EXPECT_EQ(lastShade, kSamples + 1);
}

}  // namespace
