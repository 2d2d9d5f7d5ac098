// A bitmap's outline without its transparent colour, as windows take it.
#include "ColourKeyShape.h"

#include <gtest/gtest.h>
#include <QImage>

namespace {

const QColor kMagenta(255, 0, 255);

// RGB32 keeps no alpha, so a pixel reads back opaque and can equal an opaque colour such as
// kMagenta.
QImage Filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Asks the region about each pixel of the bitmap, so one wrongly kept fails as surely as one
// wrongly dropped. At x = columns and beyond none may be in it.
void ExpectShapeIsTheOtherPixels(const QRegion& shape, const QImage& bitmap, int columns) {
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const bool kept = x < columns && bitmap.pixelColor(x, y) != kMagenta;
            EXPECT_EQ(shape.contains(QPoint(x, y)), kept) << x << "," << y;
        }
}

TEST(ColourKeyShape, HoldsExactlyThePixelsOfOtherColours) {
    // Holes, runs touching both edges, rows repeating and rows that differ.
    QImage bitmap = Filled(13, 9, QColor(20, 30, 40));
    // Row 0 keeps pixels 2 to 12, row 8 keeps 0 to 10, and row 4 splits into 0 to 4 and 7 to 12.
    const QPoint left[] = {{0, 0}, {1, 0}, {0, 1}, {12, 8}, {11, 8}, {12, 7}, {5, 4}, {6, 4}};
    for (QPoint p : left) bitmap.setPixelColor(p, kMagenta);
    for (int x = 0; x < 13; ++x) bitmap.setPixelColor(x, 6, kMagenta);  // an empty row
    ExpectShapeIsTheOtherPixels(ShapeWithoutColour(bitmap, kMagenta), bitmap, 13);
}

TEST(ColourKeyShape, OnlyThePureKeyColourIsLeftOut) {
    QImage bitmap = Filled(3, 1, kMagenta);
    // One step of red away from the key is already another colour.
    bitmap.setPixelColor(1, 0, QColor(254, 0, 255));
    const QRegion shape = ShapeWithoutColour(bitmap, kMagenta);
    EXPECT_EQ(shape, QRegion(1, 0, 1, 1));
}

TEST(ColourKeyShape, ColumnsLimitTheShape) {
    const QImage bitmap = Filled(10, 4, Qt::white);
    EXPECT_EQ(ShapeWithoutColour(bitmap, kMagenta, 8).boundingRect(), QRect(0, 0, 8, 4));
    // A limit past the right edge is cut to the bitmap's own 10 columns.
    EXPECT_EQ(ShapeWithoutColour(bitmap, kMagenta, 50).boundingRect(), QRect(0, 0, 10, 4));
}

TEST(ColourKeyShape, RepeatedRowsShareOneBand) {
    QImage bitmap = Filled(400, 300, Qt::white);
    for (int y = 0; y < 300; ++y) bitmap.setPixelColor(200, y, kMagenta);  // a slit
    const QRegion shape = ShapeWithoutColour(bitmap, kMagenta);
    // The slit cuts a row into 0 to 199 and 201 to 399; 300 equal rows merge into two tall
    // rectangles instead of 600 flat ones.
    EXPECT_EQ(shape.rectCount(), 2);
    EXPECT_FALSE(shape.contains(QPoint(200, 150)));
    EXPECT_TRUE(shape.contains(QPoint(399, 299)));
}

TEST(ColourKeyShape, NothingLeftOrNoPixelsGiveAnEmptyShape) {
    EXPECT_TRUE(ShapeWithoutColour(Filled(5, 5, kMagenta), kMagenta).isEmpty());
    EXPECT_TRUE(ShapeWithoutColour(QImage(), kMagenta).isEmpty());
}

}  // namespace
