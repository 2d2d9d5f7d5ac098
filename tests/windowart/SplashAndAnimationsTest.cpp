// The splash and the video area's animations as the window plays them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "ArtMeasures.h"
#include "ResourceItems.h"

namespace {

using SplashAndAnimationsTest = ResourceLibraryTest;

struct Animation {
    int frameCount = 0;
    int loops = 0;
    QList<QImage> frames;
    QList<int> delays;
};

// Decoded by the reader the window's animation player uses; the reader gives
// each frame's own delay, where a playing movie subtracts its decoding time.
Animation Play(int number) {
    QByteArray bytes = ResourceBytes(ResourceKind::Animation, number);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "GIF");
    Animation animation;
    animation.frameCount = reader.imageCount();
    animation.loops = reader.loopCount();
    for (int i = 0; i < animation.frameCount; ++i) {
        const QImage frame = reader.read();
        if (frame.isNull()) break;
        animation.frames.append(frame.convertToFormat(QImage::Format_RGB32));
        animation.delays.append(reader.nextImageDelay());
    }
    return animation;
}

bool IsTeal(QRgb p) {
    return qGreen(p) > qRed(p) + 60 && qBlue(p) > qRed(p) + 60;
}
bool IsCoral(QRgb p) {
    return qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80;
}

TEST_F(SplashAndAnimationsTest, AnimationsPlayOnceThroughFramesOfTheVideoArea) {
    for (int number : {128, 214}) {
        SCOPED_TRACE(number);
        const Animation animation = Play(number);
        EXPECT_GE(animation.frameCount, 12);
        EXPECT_LE(animation.frameCount, 20);
        ASSERT_EQ(animation.frames.size(), animation.frameCount);
        // Zero: no looping extension, the player stops on the last frame.
        EXPECT_EQ(animation.loops, 0);
        for (int i = 0; i < animation.frames.size(); ++i) {
            EXPECT_EQ(animation.frames[i].size(), QSize(180, 148)) << i;
            EXPECT_GE(animation.delays[i], 50) << i;
            EXPECT_LE(animation.delays[i], 80) << i;
        }
        EXPECT_NE(animation.frames.first(), animation.frames.last());
    }
}

// What stays in the video area while stopped: the coral stop mark in the
// middle, and no teal left of the running look.
TEST_F(SplashAndAnimationsTest, StoppedAnimationEndsOnAStopMarkAndStartingOnATealRing) {
    const QImage stopped = Play(128).frames.last();
    const QRect middle(80, 64, 20, 20);
    EXPECT_GT(CountPixels(stopped, middle, IsCoral), 100);
    EXPECT_EQ(CountPixels(stopped, stopped.rect(), IsTeal), 0);
    EXPECT_LT(MeanLuminance(stopped, QRect(0, 0, 20, 148)), 50);  // the dark well

    const QImage started = Play(214).frames.last();
    EXPECT_GT(CountPixels(started, started.rect(), IsTeal), 300);
    EXPECT_EQ(CountPixels(started, started.rect(), IsCoral), 0);
}

TEST_F(SplashAndAnimationsTest, SplashIsAHardEdgedShapeWithALightTextArea) {
    const QImage splash = Bitmap(129);
    ASSERT_EQ(splash.size(), QSize(420, 200));
    const QRect r = splash.rect();
    for (QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        EXPECT_TRUE(IsMagenta(splash.pixel(corner)));
    EXPECT_EQ(CountPixels(splash, r, IsPinkish), 0);
    // Dark text (0, 20, 10) goes here: every pixel plain and light.
    const QRect text(125, 90, 240, 35);
    EXPECT_EQ(CountPixels(splash, text, IsMagenta), 0);
    EXPECT_EQ(CountPixels(splash, text, [](QRgb p) { return qGray(p) < 220; }), 0);
    // The lens badge on the left.
    EXPECT_GT(CountPixels(splash, QRect(0, 0, 120, 200),
                          [](QRgb p) { return !IsMagenta(p) && qGray(p) < 60; }),
              2000);
}

}  // namespace
