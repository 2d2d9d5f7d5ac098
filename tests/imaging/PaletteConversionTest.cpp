/*
 * Colours are matched to the nearest palette entry, first one at a time and then over whole
 * images, including the fixed black and white case. Small hand-made palettes make ties and
 * thresholds easy to check.
 */
#include "PaletteConversion.h"

#include <gtest/gtest.h>

namespace {

BgrColor Grey(int v) {
    const auto c = static_cast<std::uint8_t>(v);
    return BgrColor{c, c, c};
}

TEST(PaletteConversionTest, NearestEntryWithTheLowestIndexOnATie) {
    const std::vector<BgrColor> palette = {BgrColor{0, 0, 10}, BgrColor{0, 0, 20},
                                           BgrColor{0, 0, 20}, BgrColor{200, 0, 0}};
    // Red 15 is 5 away from both 10 and 20, so a later entry must be strictly nearer to win.
    EXPECT_EQ(NearestPaletteIndex(palette, BgrColor{0, 0, 15}), 0) << "equally far from 0 and 1";
    EXPECT_EQ(NearestPaletteIndex(palette, BgrColor{0, 0, 19}), 1) << "duplicates: the first one";
    EXPECT_EQ(NearestPaletteIndex(palette, BgrColor{150, 0, 0}), 3);
}

TEST(PaletteConversionTest, EveryPixelTakesItsNearestEntry) {
    Image source(2, 1);
    source.SetPixelColor(0, 0, Grey(30));
    source.SetPixelColor(1, 0, Grey(220));
    const Image indexed = ConvertToPalette(source, {Grey(0), Grey(255)});
    ASSERT_EQ(indexed.GetBitsPerPixel(), 8);
    // Only two entries were given; the 8-bit image still carries a full table of 256.
    EXPECT_EQ(indexed.GetPalette().size(), 256u);
    EXPECT_EQ(indexed.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(indexed.GetPixelIndex(1, 0), 1);
}

// Grey 128 is 127 from white and 128 from black, so it turns white, and 127 is the reverse. Pure
// red differs from black in one channel and from white in two.
TEST(PaletteConversionTest, BlackAndWhiteThreshold) {
    struct Case {
        BgrColor color;
        int index;
    };
    const Case cases[] = {
        {Grey(128), 1},
        {Grey(127), 0},
        {Grey(0), 0},
        {Grey(255), 1},
        {BgrColor{0, 0, 255}, 0},    // pure red is nearer black
        {BgrColor{0, 255, 255}, 1},  // yellow is nearer white
    };
    Image source(static_cast<int>(std::size(cases)), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        source.SetPixelColor(static_cast<int>(i), 0, cases[i].color);
    const Image bw = ConvertToBlackWhite(source);
    ASSERT_EQ(bw.GetBitsPerPixel(), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bw.GetPixelIndex(static_cast<int>(i), 0), cases[i].index) << "case " << i;
}

}  // namespace
