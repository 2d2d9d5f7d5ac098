/*
 * Nearest-pixel resampling is checked by giving source pixels recognisable values and computing
 * which one each target pixel must show. Palette images and empty input are covered as well.
 */
#include "Resample.h"

#include <gtest/gtest.h>

namespace {

// Pixel (x, y) carries its own coordinates, so a resampled pixel names its source.
Image CoordinateImage(int width, int height) {
    // Coordinates are stored in bytes, x in blue and y in green, so a side longer than 256 would
    // repeat values and hide errors.
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixelColor(
                x, y, BgrColor{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0});
    return image;
}

struct ResampleCase {
    int sourceWidth, sourceHeight, width, height;
};

// The source column is x * sourceWidth / width, rounded down. Going from 7 to 3 columns takes 0, 2
// and 4; going from 2 to 5 takes 0, 0, 0, 1 and 1. Equal sizes must copy the picture unchanged.
TEST(ResampleTest, EachPixelTakesTheFlooredSourcePixel) {
    const ResampleCase cases[] = {
        {320 / 4, 240 / 4, 160 / 4, 120 / 4},
        {3, 1, 2, 1},
        {7, 5, 3, 4},
        {2, 2, 5, 3},
        {90, 70, 90, 70},
    };
    for (const auto& c : cases) {
        const Image source = CoordinateImage(c.sourceWidth, c.sourceHeight);
        const Image target = ResampleNearest(source, c.width, c.height);
        ASSERT_EQ(target.GetWidth(), c.width);
        ASSERT_EQ(target.GetHeight(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const BgrColor expected{static_cast<std::uint8_t>(x * c.sourceWidth / c.width),
                                        static_cast<std::uint8_t>(y * c.sourceHeight / c.height),
                                        0};
                ASSERT_EQ(target.GetPixelColor(x, y), expected)
                    << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x"
                    << c.height << " at " << x << "," << y;
            }
        }
    }
}

// A missing source and a zero target side both give an invalid image instead of a failure.
TEST(ResampleTest, EmptySourceOrSizeGivesEmptyImage) {
    EXPECT_FALSE(ResampleNearest(Image(), 10, 10).IsValid());
    EXPECT_FALSE(ResampleNearest(Image(4, 4), 0, 10).IsValid());
}

TEST(ResampleTest, PaletteImageKeepsPaletteAndUsesFirstEqualEntry) {
    Image source(2, 1, 8);
    // Entries 1 and 3 carry the same colour: the result names the first of them.
    source.SetPalette({BgrColor{}, BgrColor{9, 9, 9}, BgrColor{1, 2, 3}, BgrColor{9, 9, 9}});
    source.SetPixelIndex(0, 0, 2);
    source.SetPixelIndex(1, 0, 3);
    const Image target = ResampleNearest(source, 4, 2);
    EXPECT_EQ(target.GetBitsPerPixel(), 8);
    EXPECT_EQ(target.GetPalette(), source.GetPalette());
    EXPECT_EQ(target.GetPixelIndex(0, 1), 2);
    // Target column 3 reads source column 3 * 2 / 4 = 1, which holds index 3. Its colour is looked
    // up again and first found at entry 1.
    EXPECT_EQ(target.GetPixelIndex(3, 1), 1);
}

}  // namespace
