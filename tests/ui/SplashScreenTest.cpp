// The splash window: its shape and shadow, its text, and showing and hiding
// with and without fades.
#include "SplashScreen.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "UiTestSupport.h"

namespace {

const QColor kMagenta(255, 0, 255);
// Light, so that the dark shadow and the red text stand out from it in the pixel checks.
const QColor kGround(230, 240, 250);

// A light bitmap with its four 3 x 2 corners magenta.
QImage CorneredBitmap(int width = 40, int height = 24) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kGround);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // One corner pixel is mirrored into the other three: in the default 40 x 24 bitmap,
            // (0, 0) also sets (39, 0), (0, 23) and (39, 23).
            image.setPixelColor(x, y, kMagenta);
            image.setPixelColor(width - 1 - x, y, kMagenta);
            image.setPixelColor(x, height - 1 - y, kMagenta);
            image.setPixelColor(width - 1 - x, height - 1 - y, kMagenta);
        }
    return image;
}

// The bounds test comes first, so points outside the bitmap simply count as not kept. The shadow
// test depends on this when it subtracts the offset and gets negative coordinates.
bool Kept(const QImage& bitmap, QPoint p) {
    return bitmap.rect().contains(p) && bitmap.pixelColor(p) != kMagenta;
}

TEST(SplashScreen, BitmapShapesTheWindowWithoutItsMagentaPixels) {
    CSplashScreen splash(nullptr, QString(), SplashStyle{});
    const QImage bitmap = CorneredBitmap();
    ASSERT_TRUE(splash.SetBitmap(bitmap, kMagenta));
    EXPECT_EQ(splash.size(), bitmap.size());
    const QRegion shape = splash.Shape();
    // Comparing pixel by pixel catches a shape that has the right bounds but wrongly cut corners.
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            EXPECT_EQ(shape.contains(QPoint(x, y)), Kept(bitmap, {x, y})) << x << "," << y;
}

TEST(SplashScreen, ShadowExtendsTheShapeByItsOffset) {
    SplashStyle style;
    style.dropShadow = true;
    CSplashScreen splash(nullptr, QString(), style);
    const QImage bitmap = CorneredBitmap();
    ASSERT_TRUE(splash.SetBitmap(bitmap, kMagenta));
    const int offset = CSplashScreen::kShadowOffset;
    // The shadow falls to the right and below, so the window grows by the offset once in each
    // direction and the bitmap stays at the top left.
    EXPECT_EQ(splash.size(), bitmap.size() + QSize(offset, offset));
    const QRegion shape = splash.Shape();
    for (int y = 0; y < splash.height(); ++y)
        for (int x = 0; x < splash.width(); ++x) {
            // The expected region is the bitmap's shape joined with the same shape moved by the
            // offset, so the shadow has cut corners too.
            const bool inShape = Kept(bitmap, {x, y}) || Kept(bitmap, {x - offset, y - offset});
            EXPECT_EQ(shape.contains(QPoint(x, y)), inShape) << x << "," << y;
        }

    // The shadow is dark where the bitmap does not cover it.
    const QImage drawn = splash.grab().toImage();
    // This point is in the window's last column and in the row just below the bitmap, so only the
    // shadow can colour it.
    const QColor shadow = drawn.pixelColor(bitmap.width() + offset - 1, bitmap.height());
    EXPECT_LT(shadow.lightness(), 64);
    EXPECT_EQ(drawn.pixelColor(10, 10), kGround);
}

TEST(SplashScreen, BitmapsWithoutAShapeAreRefused) {
    CSplashScreen splash(nullptr, QString(), SplashStyle{});
    // A good bitmap goes in first, so the refusals below can be seen to leave its size and shape
    // alone.
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(), kMagenta));
    QImage allMagenta(16, 16, QImage::Format_RGB32);
    allMagenta.fill(kMagenta);
    // A null image and one that is entirely transparent are both refused, since neither leaves a
    // pixel for the window to show.
    EXPECT_FALSE(splash.SetBitmap(QImage(), kMagenta));
    EXPECT_FALSE(splash.SetBitmap(allMagenta, kMagenta));
    EXPECT_EQ(splash.size(), CorneredBitmap().size());  // the last good bitmap stays
    EXPECT_FALSE(splash.Shape().isEmpty());
}

TEST(SplashScreen, TextSettingsAreKept) {
    CSplashScreen splash(nullptr, QStringLiteral("first"), SplashStyle{});
    EXPECT_EQ(splash.Text(), QStringLiteral("first"));
    // A QRect made from two points includes both of them, so the width is 365 - 125 + 1 = 241 and
    // the height 125 - 90 + 1 = 36.
    splash.SetTextRect(QRect(QPoint(125, 90), QPoint(365, 125)));
    splash.SetTextColor(QColor(0, 20, 10));
    splash.SetTextFormat(Qt::AlignCenter | Qt::TextSingleLine);
    splash.SetText(QStringLiteral("second"));
    EXPECT_EQ(splash.TextRect(), QRect(125, 90, 241, 36));
    EXPECT_EQ(splash.TextColor(), QColor(0, 20, 10));
    EXPECT_EQ(splash.TextFormat(), int(Qt::AlignCenter | Qt::TextSingleLine));
    EXPECT_EQ(splash.Text(), QStringLiteral("second"));
}

TEST(SplashScreen, FontSizeIsInTenthsOfAPoint) {
    struct Case {
        int tenths;
        bool bold;
        bool italic;
        qreal points;
    };
    // 95 tenths must become 9.5 points; whole-number division would lose the half, which 180 alone
    // would not reveal.
    for (const Case& c : {Case{180, false, false, 18.0}, Case{95, true, true, 9.5}}) {
        CSplashScreen splash(nullptr, QString(), SplashStyle{});
        splash.SetTextFont(QStringLiteral("DejaVu Sans"), c.tenths, c.bold, c.italic);
        const QFont& font = splash.TextFont();
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << c.tenths;
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.italic(), c.italic);
    }
}

TEST(SplashScreen, TextIsDrawnInItsColourInsideItsRectOnly) {
    // Large enough to leave plain ground on all sides of the text rectangle, where spilled text
    // would show.
    const QImage bitmap = CorneredBitmap(200, 80);
    const QRect textRect(40, 30, 120, 24);
    const QColor textColour(200, 0, 0);
    CSplashScreen splash(nullptr, QString(), SplashStyle{});
    ASSERT_TRUE(splash.SetBitmap(bitmap, kMagenta));
    splash.SetTextFont(QStringLiteral("DejaVu Sans"), 180, true, false);
    splash.SetTextRect(textRect);
    splash.SetTextColor(textColour);
    splash.SetTextFormat(Qt::AlignCenter | Qt::TextSingleLine);
    // Far wider and taller than the rect: whatever spills over must be cut.
    splash.SetText(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"));

    const QImage drawn = splash.grab().toImage();
    int inTextColour = 0;
    // The margin of 3 skips the magenta corners, which are 3 wide and 2 high and would fail the
    // comparison with the ground colour.
    for (int y = 3; y < bitmap.height() - 3; ++y)
        for (int x = 3; x < bitmap.width() - 3; ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            if (textRect.contains(x, y))
                inTextColour += pixel == textColour;
            else
                ASSERT_EQ(pixel, kGround) << x << "," << y;
        }
    // Only exact matches are counted, and smoothed glyph edges can blend with the ground, so the
    // limit asks for some solid text and not a precise amount.
    EXPECT_GT(inTextColour, 50);
}

// Times in milliseconds; zero means that the window appears or disappears without a fade.
struct FadeCase {
    int fadeInMs;
    int fadeOutMs;
};

class SplashFades : public ::testing::TestWithParam<FadeCase> {};

TEST_P(SplashFades, ShowEndsVisibleAndHideEndsHidden) {
    SplashStyle style;
    style.fadeInMs = GetParam().fadeInMs;
    style.fadeOutMs = GetParam().fadeOutMs;
    style.dropShadow = true;
    CSplashScreen splash(nullptr, QStringLiteral("text"), style);
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(), kMagenta));

    // Show returns only when the fade is over: the full opacity is checked right after it, with no
    // event processing in between.
    splash.Show();
    EXPECT_TRUE(splash.IsShown());
    EXPECT_EQ(splash.TargetOpacity(), 1.0);
    EXPECT_EQ(splash.windowOpacity(), 1.0);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);

    // Hide likewise finishes its fade before returning, so the window is already down at the next
    // check.
    splash.Hide();
    EXPECT_FALSE(splash.IsShown());
    EXPECT_EQ(splash.TargetOpacity(), 0.0);

    splash.Show();  // a second showing fades in again from nothing
    EXPECT_TRUE(splash.IsShown());
    EXPECT_EQ(splash.windowOpacity(), 1.0);
}

// Covers the four combinations of fading and not fading, because either direction can be switched
// off on its own.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutFades, SplashFades,
                         ::testing::Values(FadeCase{0, 0}, FadeCase{50, 50}, FadeCase{0, 50},
                                           FadeCase{50, 0}));

// Sees the opacity partway through a fade, from a timer that fires inside it.
qreal OpacityPartway(CSplashScreen& splash, bool showing) {
    // Lies outside the opacity range, so if the timer never fires during the call, the callers'
    // check for a value above 0 fails.
    qreal seen = -1;
    // Can fire only because Show and Hide process events while they fade; the splash is the
    // timer's context object, so the callback is dropped if the splash is destroyed first.
    QTimer::singleShot(40, &splash, [&] { seen = splash.windowOpacity(); });
    if (showing)
        splash.Show();
    else
        splash.Hide();
    return seen;
}

TEST(SplashScreen, FadesPassThroughPartialOpacity) {
    SplashStyle style;
    // Ten times the 40 ms after which the opacity is sampled, which leaves room for a late timer
    // to still land inside the fade.
    style.fadeInMs = 400;
    style.fadeOutMs = 400;
    CSplashScreen splash(nullptr, QString(), style);
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(), kMagenta));
    const qreal fadingIn = OpacityPartway(splash, true);
    EXPECT_GT(fadingIn, 0.0);
    EXPECT_LT(fadingIn, 1.0);
    // Runs after the fade in has completed, so the window starts from full opacity and a value
    // below 1 means that it has begun to fade.
    const qreal fadingOut = OpacityPartway(splash, false);
    EXPECT_GT(fadingOut, 0.0);
    EXPECT_LT(fadingOut, 1.0);
    EXPECT_FALSE(splash.IsShown());
}

TEST(SplashScreen, HideRightBeforeDestructionLeavesNothingShown) {
    QWidget owner;
    SplashStyle style;
    // With a fade time set, Hide has a running fade to finish before the delete below.
    style.fadeOutMs = 30;
    auto* splash = new CSplashScreen(&owner, QString(), style);
    ASSERT_TRUE(splash->SetBitmap(CorneredBitmap(), kMagenta));
    splash->Show();
    EXPECT_TRUE(splash->isWindow());  // its own window over the owner, not a child
    splash->Hide();
    EXPECT_FALSE(splash->isVisible());
    // Deleting a child takes it out of its parent's list, so the owner, destroyed at the end of
    // the test, will not delete it a second time.
    delete splash;
    EXPECT_TRUE(owner.findChildren<CSplashScreen*>().isEmpty());
}

TEST(SplashScreen, CentresOnThePrimaryScreenWhenAsked) {
    SplashStyle style;
    style.centreOnScreen = true;
    CSplashScreen splash(nullptr, QString(), style);
    // The size has to be known before Show, since centring depends on it.
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(120, 60), kMagenta));
    splash.Show();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // An even width or height has no middle pixel and QRect rounds its centre, so a total
    // difference of one pixel is accepted.
    EXPECT_LE((splash.geometry().center() - screenCentre).manhattanLength(), 1);
    splash.Hide();
}

TEST(SplashScreen, StaysWhereItIsWhenNotCentred) {
    CSplashScreen splash(nullptr, QString(), SplashStyle{});
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(), kMagenta));
    // Moved before Show, so the check catches a Show that places the window by itself although
    // centring was not asked for.
    splash.move(17, 23);
    splash.Show();
    EXPECT_EQ(splash.pos(), QPoint(17, 23));
    splash.Hide();
}

TEST(SplashScreen, HidesByItselfAfterTheAutomaticTime) {
    SplashStyle style;
    style.autoHideMs = 50;
    CSplashScreen splash(nullptr, QString(), style);
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(), kMagenta));
    splash.Show();
    EXPECT_TRUE(splash.IsShown());
    // Hiding happens from the event loop after Show has returned, so events must be pumped; the
    // wait is far longer than the 50 ms to allow for a slow machine.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !splash.IsShown(); }, 2000));
}

TEST(SplashScreen, WithoutAutomaticHidingStaysUntilHidden) {
    CSplashScreen splash(nullptr, QString(), SplashStyle{});
    ASSERT_TRUE(splash.SetBitmap(CorneredBitmap(), kMagenta));
    splash.Show();
    // Here the wait is meant to run out: false means that the window was still shown when the
    // limit was reached.
    EXPECT_FALSE(ProcessEventsUntil([&] { return !splash.IsShown(); }, 150));
    splash.Hide();
    EXPECT_FALSE(splash.IsShown());
}

}  // namespace
