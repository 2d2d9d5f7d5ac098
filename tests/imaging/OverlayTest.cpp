/*
 * These tests draw overlays into small frames and compare the lit pixels with what the text
 * renderer gives for the same line. The fixture replaces the logo resource, so a test decides
 * whether a logo exists, and hands its own logo cache to each drawing call. Frames start black and
 * images count y from the bottom, while overlay positions count rows from the top, so the helpers
 * convert between the two. Position, time stamp and colour conversion are also tested without the
 * fixture.
 */
#include "Overlay.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

#include "BmpFile.h"
#include "Resources.h"
#include "TextRenderer.h"

namespace {

constexpr std::uint32_t kColorRef = 0x00336699;  // red 0x99, green 0x66, blue 0x33
// The same colour as kColorRef in blue, green, red order; the two constants have to change
// together.
constexpr BgrColor kColor{0x33, 0x66, 0x99};

using Point = std::pair<int, int>;  // x, row counted from the frame's top

class OverlayTest : public ::testing::Test {
protected:
    // With no logo resource, the text tests find nothing but text in the frame.
    void SetUp() override { SetLogo(std::nullopt); }
    // g_Resources is global, so an override left behind would reach tests that run later.
    void TearDown() override { g_Resources.ClearOverrides(); }

    // Passing nullopt makes the bitmap missing; an image goes in as encoded BMP bytes, the form in
    // which the resource is read.
    static void SetLogo(std::optional<Image> logo) {
        if (logo)
            g_Resources.OverrideForTesting(ResourceKind::Bitmap, 229, EncodeBmp(*logo));
        else
            g_Resources.OverrideForTesting(ResourceKind::Bitmap, 229, std::nullopt);
    }

    // The font keeps its defaults and the stamp is off, so a test changes only the setting it is
    // about.
    static OverlaySettings TextAt(int x, int y, const std::string& text = "Lookhaven Wg") {
        OverlaySettings settings;
        settings.text = text;
        settings.x = x;
        settings.y = y;
        settings.color = kColorRef;
        settings.timeStampKind = kTimeStampNone;
        return settings;
    }

    // Every pixel that is not black, as (x, row from top); fails on a pixel
    // that is neither black nor the full colour.
    static std::set<Point> LitPixels(const Image& frame) {
        std::set<Point> lit;
        for (int y = 0; y < frame.GetHeight(); ++y) {
            for (int x = 0; x < frame.GetWidth(); ++x) {
                const BgrColor c = frame.GetPixelColor(x, y);
                if (c == BgrColor{}) continue;
                // EXPECT is needed here because the ASSERT macros return without a value, which a
                // function returning a set cannot do.
                EXPECT_EQ(c, kColor) << "at " << x << "," << y;
                // Turns the bottom-up y into a row from the top: in a 240-row frame y 0 becomes
                // row 239.
                lit.insert({x, frame.GetHeight() - 1 - y});
            }
        }
        return lit;
    }

    // Where a rendered line must land with its box's bottom-left corner at
    // (x, y), clipped to the frame.
    static std::set<Point> Expected(const RenderedText& text, int x, int y, int width, int height) {
        // Column i and row j of the box land at (x + i, y - j). With y = 240 in a 240-row frame
        // the box's lowest row falls on row 240, just outside, so j = 1 is the first row that can
        // show.
        std::set<Point> points;
        for (int j = 0; j < text.height; ++j)
            for (int i = 0; i < text.width; ++i)
                if (text.AtFromBottom(i, j) != 0 && x + i >= 0 && x + i < width && y - j >= 0 &&
                    y - j < height)
                    points.insert({x + i, y - j});
        return points;
    }

    // GoogleTest builds a new fixture for each test, so the cache starts out unprepared every
    // time.
    OverlayLogo m_logo;
};

// An x at or past the width goes back to 0 rather than to the edge, while a y past the height
// stops at the height, 240 itself being allowed. Negative values stay as they are, except for the
// exact pair -100, -100.
TEST(OverlayPositionTest, NormalisationTable) {
    struct Case {
        int x, y, wantX, wantY;
    };
    const Case cases[] = {
        {-100, -100, 0, 240},  // never placed: bottom-left corner
        {400, 50, 0, 50},     {320, 50, 0, 50},     {319, 50, 319, 50},
        {10, 300, 10, 240},   {10, 240, 10, 240},   {10, 239, 10, 239},
        {-5, -7, -5, -7},     {-100, 50, -100, 50}, {50, -100, 50, -100},
    };
    for (const auto& c : cases) {
        int x = c.x, y = c.y;
        NormalizeOverlayPosition(x, y, 320, 240);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
    }
}

TEST_F(OverlayTest, DefaultPositionPutsGlyphsOnTheBottomLeftInTheFullColour) {
    int x = -100, y = -100;
    NormalizeOverlayPosition(x, y, 320, 240);
    Image frame(320, 240);
    const OverlaySettings settings = TextAt(x, y);
    DrawOverlay(frame, settings, m_logo);

    const RenderedText text = RenderTextLine(settings.text, settings.font);
    ASSERT_GT(text.height, 0);
    const std::set<Point> lit = LitPixels(frame);
    EXPECT_EQ(lit, Expected(text, 0, 240, 320, 240));
    // Two empty sets would compare equal above, so this proves that something was drawn.
    ASSERT_FALSE(lit.empty());
    for (const auto& [px, row] : lit) {
        EXPECT_GE(row, 240 - text.height);
        EXPECT_LT(px, text.width);
    }
    // Glyphs only: far fewer pixels than the box would have.
    EXPECT_LT(lit.size(), static_cast<std::size_t>(text.width * text.height / 2));
}

// The positions cut the text at the top, right, left and bottom, and the last at the left and top
// together. They go in without being normalised, so y = 245 pushes the rows for j 0 to 5 below the
// frame. The expected set clips a full rendering, so clipping must not shift the glyphs that
// remain.
TEST_F(OverlayTest, TextIsClippedAtTheFramesEdges) {
    for (auto [x, y] :
         {Point{10, 5}, Point{300, 100}, Point{-20, 100}, Point{40, 245}, Point{-30, 3}}) {
        Image frame(320, 240);
        const OverlaySettings settings = TextAt(x, y);
        DrawOverlay(frame, settings, m_logo);
        const std::set<Point> lit = LitPixels(frame);
        EXPECT_FALSE(lit.empty()) << x << "," << y;
        EXPECT_EQ(lit, Expected(RenderTextLine(settings.text, settings.font), x, y, 320, 240))
            << x << "," << y;
    }
}

TEST_F(OverlayTest, EmptyTextAndNoStampLeaveTheFrameAlone) {
    // None of these kinds produces a stamp, although a valid time is passed.
    for (int kind : {126, 0, 125, 130, -1}) {
        Image frame(320, 240);
        OverlaySettings settings = TextAt(0, 240, "");
        settings.timeStampKind = kind;
        DrawOverlay(frame, settings, m_logo, 1'000'000'000);
        EXPECT_TRUE(LitPixels(frame).empty()) << "kind " << kind;
    }
}

// The stamp ignores the text position 150, 200 and starts at x 0. Its bottom is the magnitude of
// the font height plus five, 13 + 5 = 18, for either sign of the height, though the sign still
// changes the glyphs.
TEST_F(OverlayTest, StampBottomSitsBelowTheTopByTheFontHeightPlusFive) {
    const std::time_t now = 1'000'000'000;
    for (int height : {-13, 13}) {
        Image frame(320, 240);
        OverlaySettings settings = TextAt(150, 200, "");
        settings.font.height = height;
        settings.timeStampKind = kTimeStampTime;
        DrawOverlay(frame, settings, m_logo, now);
        // Formatting the same time value here gives the same string in any time zone.
        const RenderedText stamp =
            RenderTextLine(FormatTimeStamp(kTimeStampTime, now), settings.font);
        EXPECT_EQ(LitPixels(frame), Expected(stamp, 0, 18, 320, 240)) << "height " << height;
    }
}

TEST_F(OverlayTest, ExtremeSettingsFromAHandEditedFileDoNotBreakTheFrame) {
    struct Case {
        int x, y, height;
    };
    // The magnitude of INT_MIN does not fit in an int, and adding to INT_MAX overflows, so these
    // values reach the limits of the position and height arithmetic.
    const Case cases[] = {{INT_MIN, INT_MIN, INT_MIN},
                          {INT_MAX, INT_MAX, INT_MAX},
                          {-50, 100, -1'000'000},
                          {0, 239, 0}};
    for (const auto& c : cases) {
        Image frame(64, 48);
        OverlaySettings settings = TextAt(c.x, c.y, "Wg");
        settings.font.height = c.height;
        settings.timeStampKind = kTimeStampTime;
        DrawOverlay(frame, settings, m_logo, 1'000'000'000);
        LitPixels(frame);  // only black or the colour
    }
}

TEST(TimeStampTest, KindsAndTheirPatterns) {
    std::tm fifth{};
    fifth.tm_year = 2024 - 1900;
    fifth.tm_mon = 2;
    fifth.tm_mday = 5;
    fifth.tm_hour = 7;
    fifth.tm_min = 8;
    fifth.tm_sec = 9;
    // A negative value lets mktime work out whether daylight saving applies. The fields are local
    // time, so the expected strings hold in any time zone.
    fifth.tm_isdst = -1;
    const std::time_t when = std::mktime(&fifth);

    EXPECT_EQ(FormatTimeStamp(kTimeStampTime, when), "07:08:09");
    EXPECT_EQ(FormatTimeStamp(kTimeStampDayTime, when), "05 07:08:09");
    // The text depends on the locale, so only its presence can be checked.
    EXPECT_FALSE(FormatTimeStamp(kTimeStampLocale, when).empty());
    for (int kind : {126, 0, 130}) EXPECT_EQ(FormatTimeStamp(kind, when), "") << kind;
}

TEST(OverlayColorTest, ColorRefIsRedInTheLowByte) {
    EXPECT_EQ(ColorFromColorRef(0x00112233), (BgrColor{0x11, 0x22, 0x33}));
}

// The lower eight rows are brighter than the upper eight, so a test can tell whether the logo is
// upside down.
Image TwoToneLogo() {
    Image logo(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            logo.SetPixelColor(x, y, y < 8 ? BgrColor{10, 20, 30} : BgrColor{1, 2, 3});
    return logo;
}

// Integer division gives 320 / 2 = 160 columns and 320 / 14 = 22 rows. The logo is added to the
// frame channel by channel: blue 250 + 10 stops at 255, while green becomes 100 + 20 = 120 and red
// 0 + 30 = 30.
TEST_F(OverlayTest, LogoIsHalfTheWidthByAFourteenthAddedAtTheBottomLeft) {
    SetLogo(TwoToneLogo());
    Image frame(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) frame.SetPixelColor(x, y, BgrColor{250, 100, 0});
    DrawOverlay(frame, TextAt(0, 0, ""), m_logo);

    EXPECT_EQ(m_logo.frameWidth, 320);
    EXPECT_EQ(m_logo.image.GetWidth(), 160);
    EXPECT_EQ(m_logo.image.GetHeight(), 22);
    EXPECT_EQ(frame.GetPixelColor(0, 0), (BgrColor{255, 120, 30})) << "bottom row, saturated blue";
    EXPECT_EQ(frame.GetPixelColor(159, 21), (BgrColor{251, 102, 3})) << "top row of the logo";
    EXPECT_EQ(frame.GetPixelColor(160, 0), (BgrColor{250, 100, 0})) << "right of the logo";
    EXPECT_EQ(frame.GetPixelColor(0, 22), (BgrColor{250, 100, 0})) << "above the logo";
}

TEST_F(OverlayTest, MissingLogoIsLookedUpAgainOnEveryFrame) {
    Image frame(320, 240);
    DrawOverlay(frame, TextAt(0, 0, ""), m_logo);
    EXPECT_TRUE(LitPixels(frame).empty());
    // A width of 0 marks the cache as unprepared, so the next call with the same cache looks for
    // the resource again.
    EXPECT_EQ(m_logo.frameWidth, 0);

    SetLogo(TwoToneLogo());
    DrawOverlay(frame, TextAt(0, 0, ""), m_logo);
    EXPECT_EQ(frame.GetPixelColor(0, 0), (BgrColor{10, 20, 30}));
}

// The prepared logo fits one frame width only. At 640 it must be rebuilt as 320 by 640 / 14 = 45,
// which makes (319, 44) its top right pixel.
TEST_F(OverlayTest, LogoIsPreparedAgainWhenTheWidthChanges) {
    SetLogo(TwoToneLogo());
    Image small(320, 240), large(640, 480);
    DrawOverlay(small, TextAt(0, 0, ""), m_logo);
    DrawOverlay(large, TextAt(0, 0, ""), m_logo);
    EXPECT_EQ(m_logo.frameWidth, 640);
    EXPECT_EQ(m_logo.image.GetWidth(), 320);
    EXPECT_EQ(m_logo.image.GetHeight(), 45);
    EXPECT_EQ(large.GetPixelColor(319, 44), (BgrColor{1, 2, 3}));
    EXPECT_EQ(large.GetPixelColor(320, 0), BgrColor{});
}

}  // namespace
