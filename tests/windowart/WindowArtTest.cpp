// The main window's artwork as the window will load it from the built
// resource library: sizes where the window places it, see-through magenta
// without a pink fringe, hover looks that differ, lights and cursor that read.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "ArtMeasures.h"
#include "Resources.h"

namespace {

using WindowArtTest = ResourceLibraryTest;

struct SkinItem {
    int number;
    QSize size;
};

// Every push button bitmap of the window, at the size of its place.
const SkinItem kButtons[] = {
    {220, {30, 30}}, {219, {30, 30}}, {221, {30, 30}},                  // pause
    {214, {38, 38}}, {143, {38, 38}}, {215, {38, 38}},                  // start
    {217, {30, 30}}, {216, {30, 30}}, {218, {30, 30}},                  // stop
    {185, {8, 72}},  {146, {8, 72}},  {182, {8, 72}},  {184, {8, 72}},  // expand
};

TEST_F(WindowArtTest, BackgroundHasTheWindowsSizeAndADarkScreenAndStatusBar) {
    const QImage background = Bitmap(132);
    ASSERT_FALSE(background.isNull());
    EXPECT_EQ(background.size(), QSize(640, 400));
    // The screen shows through while no frame is painted; the status line's
    // text and the buttons' see-through pixels are not magenta there.
    EXPECT_LT(MeanLuminance(background, QRect(35, 79, 180, 148)), 40);
    EXPECT_LT(MeanLuminance(background, QRect(0, 384, 640, 16)), 60);
    EXPECT_EQ(CountPixels(background, background.rect(), IsMagenta), 0);
}

TEST_F(WindowArtTest, ButtonsAreSeeThroughAtTheCornersWithoutPinkEdges) {
    for (const SkinItem& item : kButtons) {
        SCOPED_TRACE(item.number);
        const QImage button = Bitmap(item.number);
        ASSERT_FALSE(button.isNull());
        EXPECT_EQ(button.size(), item.size);
        const QRect r = button.rect();
        for (QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            EXPECT_TRUE(IsMagenta(button.pixel(corner))) << corner.x() << "," << corner.y();
        EXPECT_FALSE(IsMagenta(button.pixel(r.center())));
        EXPECT_EQ(CountPixels(button, r, IsPinkish), 0);
        // Mostly drawn, not mostly see-through.
        EXPECT_LT(CountPixels(button, r, IsMagenta), r.width() * r.height() / 3);
    }
}

TEST_F(WindowArtTest, EachLookOfAButtonDiffersFromTheOthers) {
    const int groups[][3] = {{220, 219, 221}, {214, 143, 215}, {217, 216, 218}, {185, 146, 182}};
    for (const auto& group : groups) {
        for (int a = 0; a < 3; ++a) {
            for (int b = a + 1; b < 3; ++b) {
                SCOPED_TRACE(std::to_string(group[a]) + " vs " + std::to_string(group[b]));
                EXPECT_NE(Bitmap(group[a]), Bitmap(group[b]));
            }
        }
    }
    EXPECT_NE(Bitmap(182), Bitmap(184));
    // Hovering brightens a button.
    const int hovers[][2] = {{220, 219}, {214, 143}, {217, 216}, {185, 146}, {182, 184}};
    for (const auto& pair : hovers) {
        SCOPED_TRACE(pair[0]);
        const QImage normal = Bitmap(pair[0]);
        EXPECT_GT(MeanLuminance(Bitmap(pair[1]), normal.rect()),
                  MeanLuminance(normal, normal.rect()));
    }
}

TEST_F(WindowArtTest, DisabledStartAndStopAreGrey) {
    for (int number : {215, 218}) {
        SCOPED_TRACE(number);
        const QImage button = Bitmap(number);
        int coloured = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x)
                coloured += !IsMagenta(button.pixel(x, y)) && Saturation(button.pixel(x, y)) > 60;
        EXPECT_EQ(coloured, 0);
    }
    // Their enabled looks carry the colour of what they do.
    EXPECT_GT(Saturation(Bitmap(214).pixel(21, 19)), 100);  // the teal triangle
    EXPECT_GT(Saturation(Bitmap(217).pixel(15, 15)), 100);  // the coral square
}

// The expand handle's arrow tip lies on its middle row: at the right edge
// when it opens the options, at the left edge when it closes them.
TEST_F(WindowArtTest, ExpandHandlePointsTheWayTheWindowWillMove) {
    const struct {
        int number;
        bool pointsRight;
    } cases[] = {{185, true}, {146, true}, {182, false}, {184, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const QImage handle = Bitmap(c.number);
        int brightest = 0;
        for (int x = 1; x < handle.width() - 1; ++x)
            if (qGray(handle.pixel(x, 36)) > qGray(handle.pixel(brightest, 36))) brightest = x;
        if (c.pointsRight) {
            EXPECT_GE(brightest, 5);
        } else {
            EXPECT_LE(brightest, 2);
        }
    }
}

struct Tab {
    int x;  // where the window places it
    int width;
    int selected, normal, hover;
};
const Tab kTabs[] = {{328, 78, 164, 179, 165}, {406, 77, 169, 180, 168}, {483, 79, 167, 178, 172}};

TEST_F(WindowArtTest, TabsAreSeeThroughAtTheTopCornersWithLegibleLabels) {
    for (const Tab& tab : kTabs) {
        for (int number : {tab.selected, tab.normal, tab.hover}) {
            SCOPED_TRACE(number);
            const QImage bitmap = Bitmap(number);
            ASSERT_EQ(bitmap.size(), QSize(tab.width, 25));
            EXPECT_TRUE(IsMagenta(bitmap.pixel(0, 0)));
            EXPECT_TRUE(IsMagenta(bitmap.pixel(tab.width - 1, 0)));
            EXPECT_FALSE(IsMagenta(bitmap.pixel(tab.width / 2, 24)));
            EXPECT_EQ(CountPixels(bitmap, bitmap.rect(), IsPinkish), 0);
            // The label: pixels far lighter than the tab's face.
            EXPECT_GT(CountPixels(bitmap, bitmap.rect(),
                                  [](QRgb p) { return qGray(p) > 130 && !IsMagenta(p); }),
                      20);
        }
        EXPECT_NE(Bitmap(tab.selected), Bitmap(tab.normal));
        EXPECT_NE(Bitmap(tab.selected), Bitmap(tab.hover));
        const QImage normal = Bitmap(tab.normal);
        EXPECT_GT(MeanLuminance(Bitmap(tab.hover), normal.rect()),
                  MeanLuminance(normal, normal.rect()));
    }
}

// The selected tab runs into the rim of the panels' well without a line; the
// others stop at a dark edge above it.
TEST_F(WindowArtTest, OnlyTheSelectedTabJoinsThePanelWellBelowIt) {
    const QImage background = Bitmap(132);
    for (const Tab& tab : kTabs) {
        SCOPED_TRACE(tab.selected);
        const int middle = tab.width / 2;
        const QRgb rim = background.pixel(tab.x + middle, 80);
        const QRgb selected = Bitmap(tab.selected).pixel(middle, 24);
        EXPECT_LE(std::abs(qGray(selected) - qGray(rim)), 6);
        EXPECT_LT(qGray(Bitmap(tab.normal).pixel(middle, 24)), qGray(rim) - 10);
    }
}

TEST_F(WindowArtTest, LightsGlowInTheirColourWhenOnAndAreDarkWhenOff) {
    const struct {
        int on;
        int off;
        bool red;
    } lights[] = {{176, 138, false}, {140, 139, true}};
    for (const auto& light : lights) {
        SCOPED_TRACE(light.on);
        const QImage on = Png(ResourceKind::Icon, light.on);
        const QImage off = Png(ResourceKind::Icon, light.off);
        ASSERT_EQ(on.size(), QSize(13, 13));
        ASSERT_EQ(off.size(), QSize(13, 13));
        EXPECT_EQ(qAlpha(on.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(off.pixel(12, 12)), 0);
        const QRect lens(4, 4, 5, 5);
        EXPECT_GT(MeanLuminance(on, lens), MeanLuminance(off, lens) + 40);
        const QRgb glow = on.pixel(7, 7);
        if (light.red) {
            EXPECT_GT(qRed(glow), qGreen(glow) + 40);
        } else {
            EXPECT_GT(qGreen(glow), qRed(glow) + 40);
        }
        EXPECT_LT(Saturation(off.pixel(7, 7)), 40);
    }
}

TEST_F(WindowArtTest, CursorIsAnOutlinedReticleAroundAnOpaqueCentre) {
    const QImage cursor = Png(ResourceKind::Cursor, 226);
    ASSERT_EQ(cursor.size(), QSize(32, 32));
    for (int y = 15; y <= 17; ++y)
        for (int x = 15; x <= 17; ++x) EXPECT_EQ(qAlpha(cursor.pixel(x, y)), 255) << x << "," << y;
    // Light strokes edged in dark read on any picture.
    int light = 0;
    int dark = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = cursor.pixel(x, y);
            if (qAlpha(pixel) < 200) continue;
            light += qGray(pixel) > 200;
            dark += qGray(pixel) < 50;
        }
    }
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 20);
    // See-through away from the strokes, so the picture stays visible.
    EXPECT_EQ(qAlpha(cursor.pixel(9, 16)), 0);
    EXPECT_EQ(qAlpha(cursor.pixel(0, 0)), 0);
}

}  // namespace
