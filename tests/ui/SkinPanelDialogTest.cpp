/*
 * Checks a panel's tiled background and the window shape cut from it. Most tests size a panel,
 * give it a generated pattern through SetBitmap and compare a grab of the panel with the pattern's
 * own pixels. With a transparent colour the panel also takes a mask, so the region is checked
 * point by point. Bitmap, shape and reported size are set and dropped together, which the failure
 * and clearing tests rely on.
 */
#include "SkinPanelDialog.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

// Red and blue are equal here, so this value cannot reveal swapped channels; a separate test uses
// an uneven colour for that.
constexpr long kMagenta = 0xFF00FF;  // 0x00BBGGRR

// Every pixel of a different colour, so a tile's offset shows in any pixel.
QImage Pattern(int width, int height) {
    // Red follows x, green follows y and blue stays at 90, so (10, 10) becomes (70, 110, 90). The
    // fixed blue also means that no pixel can equal magenta or black, the transparent colours used
    // below.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, 90));
    return image;
}

QImage Shown(CSkinPanelDialog& panel) { return panel.grab().toImage(); }

TEST(SkinPanelDialog, SmallerBitmapIsRepeatedInBothDirections) {
    CSkinPanelDialog panel;
    panel.resize(100, 50);
    const QImage bitmap = Pattern(30, 20);
    ASSERT_EQ(panel.SetBitmap(bitmap, CSkinPanelDialog::kNoTransparentColour), 0);
    const QImage shown = Shown(panel);
    // The points sit on both sides of the tile seams: (29, 19) ends the first tile and (30, 0)
    // starts the next. (65, 27) falls on bitmap pixel (5, 7), and (99, 49) on (9, 9).
    for (QPoint p : {QPoint(0, 0), QPoint(29, 19), QPoint(30, 0), QPoint(65, 27), QPoint(99, 49)})
        EXPECT_EQ(shown.pixel(p), bitmap.pixel(p.x() % 30, p.y() % 20)) << p.x() << "," << p.y();
}

TEST(SkinPanelDialog, LargerBitmapIsCutAtTheRightAndBottom) {
    CSkinPanelDialog panel;
    panel.resize(100, 50);
    const QImage bitmap = Pattern(300, 200);
    panel.SetBitmap(bitmap, CSkinPanelDialog::kNoTransparentColour);
    const QImage shown = Shown(panel);
    EXPECT_EQ(shown.size(), QSize(100, 50));
    // Equal coordinates at all four corners show that the bitmap is neither scaled nor centred,
    // only cut.
    for (QPoint p : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49)})
        EXPECT_EQ(shown.pixel(p), bitmap.pixel(p));
}

TEST(SkinPanelDialog, ResizingTilesTheNewArea) {
    CSkinPanelDialog panel;
    panel.resize(40, 30);
    const QImage bitmap = Pattern(30, 20);
    panel.SetBitmap(bitmap, CSkinPanelDialog::kNoTransparentColour);
    // The bitmap was set for 40 x 30, so the background has to be laid out again for the larger
    // area without another SetBitmap.
    panel.resize(150, 80);
    const QImage shown = Shown(panel);
    // 149 % 30 is 29 and 79 % 20 is 19, the last pixel of a tile; (120, 60) is four tiles across
    // and three down, so it starts a new one.
    EXPECT_EQ(shown.pixel(149, 79), bitmap.pixel(149 % 30, 79 % 20));
    EXPECT_EQ(shown.pixel(120, 60), bitmap.pixel(0, 0));
}

TEST(SkinPanelDialog, TransparentColourShapesTheWindowOverAMultipleOfFourWidth) {
    QImage bitmap = Pattern(101, 40);
    for (int y = 0; y < 40; ++y) bitmap.setPixel(0, y, qRgb(255, 0, 255));  // left column
    bitmap.setPixel(50, 20, qRgb(255, 0, 255));
    CSkinPanelDialog panel;
    panel.resize(101, 40);
    ASSERT_EQ(panel.SetBitmap(bitmap, kMagenta), 0);
    ASSERT_TRUE(panel.HasShape());
    const QRegion shape = panel.mask();
    // The width of 101 is rounded down to 100, leaving columns 0 to 99, and the magenta column 0
    // then drops out: the bounds start at 1 and are 99 wide.
    EXPECT_EQ(shape.boundingRect(), QRect(1, 0, 99, 40));  // columns 1 to 99
    EXPECT_FALSE(shape.contains(QPoint(0, 10)));
    EXPECT_FALSE(shape.contains(QPoint(50, 20)));
    EXPECT_FALSE(shape.contains(QPoint(100, 10)));  // the 101st column is left out
    EXPECT_TRUE(shape.contains(QPoint(49, 20)));
    EXPECT_TRUE(shape.contains(QPoint(51, 20)));
    EXPECT_TRUE(shape.contains(QPoint(99, 39)));
}

TEST(SkinPanelDialog, WithoutAColourTheWindowStaysRectangular) {
    CSkinPanelDialog panel;
    panel.SetBitmap(Pattern(101, 40), CSkinPanelDialog::kNoTransparentColour);
    EXPECT_FALSE(panel.HasShape());
    EXPECT_TRUE(panel.mask().isEmpty());
}

// The colour is red in the low byte: a blue-for-red mix-up would miss it.
TEST(SkinPanelDialog, ColourIsReadAsRedGreenBlue) {
    // Eight columns are already a multiple of four, so no pixel is lost to rounding and only the
    // colour decides.
    QImage bitmap(8, 1, QImage::Format_RGB32);
    bitmap.fill(qRgb(0, 0, 0));
    bitmap.setPixel(2, 0, qRgb(0x10, 0x20, 0x30));
    bitmap.setPixel(5, 0, qRgb(0x30, 0x20, 0x10));
    // Read from the low byte up, 0x302010 is red 0x10, green 0x20, blue 0x30, which is the pixel
    // at column 2. Swapped channels would remove column 5 instead.
    const std::optional<QRegion> shape = CSkinPanelDialog::BuildShape(bitmap, 0x302010);
    ASSERT_TRUE(shape);
    EXPECT_FALSE(shape->contains(QPoint(2, 0)));
    EXPECT_TRUE(shape->contains(QPoint(5, 0)));
}

struct BitmapCase {
    const char* name;
    // The two empty forms differ: nullopt means that no background is wanted and succeeds, while a
    // null QImage is a failed bitmap and gives 1.
    std::optional<QImage> bitmap;
    int result;
    bool hasBitmap;
};

TEST(SkinPanelDialog, SetBitmapResults) {
    const BitmapCase cases[] = {
        {"no bitmap", std::nullopt, 0, false},
        {"not a bitmap", QImage(), 1, false},
        {"a bitmap", Pattern(10, 10), 0, true},
    };
    for (const BitmapCase& c : cases) {
        CSkinPanelDialog panel;
        // Four columns are the narrowest bitmap that still yields a shape, so the panel really has
        // a background and a shape to lose.
        panel.SetBitmap(Pattern(4, 4), kMagenta);  // whatever was there goes first
        EXPECT_EQ(panel.SetBitmap(c.bitmap, kMagenta), c.result) << c.name;
        EXPECT_EQ(panel.HasBitmap(), c.hasBitmap) << c.name;
        // Passing a transparent colour gives a shape even when no pixel matches it, so shape and
        // bitmap come and go together here.
        EXPECT_EQ(panel.HasShape(), c.hasBitmap) << c.name;
        // The reported width is the bitmap's own 10, not the 8 columns that the shape keeps.
        EXPECT_EQ(panel.BitmapWidth(), c.hasBitmap ? 10 : 0) << c.name;
    }
}

// Nothing left to show (all transparent, or narrower than 4 pixels) is a
// shape the window cannot take: no background, the plain rectangle.
TEST(SkinPanelDialog, EmptyShapeFailsWithResult3) {
    QImage allTransparent(40, 20, QImage::Format_RGB32);
    allTransparent.fill(qRgb(255, 0, 255));
    // The second bitmap has no magenta; its 3 columns round down to 0, which leaves an equally
    // empty region.
    for (const QImage& bitmap : {allTransparent, Pattern(3, 20)}) {
        CSkinPanelDialog panel;
        panel.resize(40, 20);
        EXPECT_EQ(panel.SetBitmap(bitmap, kMagenta), CSkinPanelDialog::kShapeFailed);
        EXPECT_FALSE(panel.HasBitmap());
        EXPECT_FALSE(panel.HasShape());
        EXPECT_TRUE(panel.mask().isEmpty());
    }
}

TEST(SkinPanelDialog, BitmapResources) {
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Saved from a 24-bit format into memory, so the resource holds a complete BMP file, header
    // included.
    Pattern(12, 6).convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    UseResourceBytes(ResourceKind::Bitmap, 223, bmp.toStdString());
    UseResourceBytes(ResourceKind::Bitmap, 224, "not a bitmap");
    g_Resources.OverrideForTesting(ResourceKind::Bitmap, 225, std::nullopt);

    CSkinPanelDialog panel;
    EXPECT_EQ(panel.SetBitmapResource(223), 0);
    EXPECT_EQ(panel.BitmapWidth(), 12);
    EXPECT_EQ(panel.BitmapHeight(), 6);
    // The same panel still holds the bitmap of resource 223, so this also checks that a failed
    // load removes the earlier background.
    EXPECT_EQ(panel.SetBitmapResource(224), 1);
    EXPECT_FALSE(panel.HasBitmap());
    EXPECT_EQ(panel.SetBitmapResource(225), 0);  // missing: no background, no error
    EXPECT_FALSE(panel.HasBitmap());
    g_Resources.ClearOverrides();
}

TEST(SkinPanelDialog, ClearBitmapRemovesBackgroundAndShape) {
    CSkinPanelDialog panel;
    panel.resize(40, 20);
    // Black does not occur in the pattern, so the shape covers the whole bitmap and ClearBitmap
    // has both a shape and a background to remove.
    panel.SetBitmap(Pattern(40, 20), 0x000000);
    panel.ClearBitmap();
    EXPECT_FALSE(panel.HasBitmap());
    EXPECT_FALSE(panel.HasShape());
    EXPECT_TRUE(panel.mask().isEmpty());
    EXPECT_EQ(panel.BitmapWidth(), 0);
    EXPECT_EQ(panel.BitmapHeight(), 0);
    // Without a bitmap the panel must fall back to its ordinary palette colour, not keep the last
    // composed picture.
    const QColor plain = panel.palette().color(panel.backgroundRole());
    EXPECT_EQ(Shown(panel).pixelColor(20, 10), plain);
}

// What a panel draws over its background shows with it.
TEST(SkinPanelDialog, BackgroundHookDrawsOnTheComposedSurface) {
    class MarkingPanel : public CSkinPanelDialog {
    protected:
        void OnDrawBackground(QPainter& surface) override { surface.fillRect(5, 5, 2, 2, Qt::blue); }
    } panel;
    panel.resize(20, 20);
    const QImage bitmap = Pattern(20, 20);
    panel.SetBitmap(bitmap, CSkinPanelDialog::kNoTransparentColour);
    const QImage shown = Shown(panel);
    // The hook paints after the tiles, so its blue covers the pattern at (5, 5), while (10, 10),
    // outside the 2 x 2 mark, keeps the bitmap's pixel.
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(shown.pixel(10, 10), bitmap.pixel(10, 10));
}

}  // namespace
