#include "OctreeQuantizer.h"

#include <gtest/gtest.h>

namespace {

constexpr BgrColor Rgb(int red, int green, int blue) {
    return BgrColor{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                    static_cast<std::uint8_t>(red)};
}

TEST(OctreeQuantizerTest, FewColoursComeOutExactlyInTreeOrder) {
    // Tree order is the order of the interleaved colour bits, red highest.
    COctreeQuantizer quantizer;
    for (BgrColor color :
         {Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(0, 255, 0), Rgb(0, 0, 0), Rgb(255, 255, 255)}) {
        for (int i = 0; i < 3; ++i) quantizer.AddColor(color);
    }
    EXPECT_EQ(quantizer.GetLeafCount(), 5);
    const std::vector<BgrColor> expected = {Rgb(0, 0, 0), Rgb(0, 0, 255), Rgb(0, 255, 0),
                                            Rgb(255, 0, 0), Rgb(255, 255, 255)};
    EXPECT_EQ(quantizer.GetPalette(), expected);
}

TEST(OctreeQuantizerTest, SevenColourBitsJoinColoursThatDifferInTheLowestBit) {
    COctreeQuantizer quantizer;
    quantizer.AddColor(Rgb(0, 0, 10));
    for (int i = 0; i < 3; ++i) quantizer.AddColor(Rgb(0, 0, 11));
    EXPECT_EQ(quantizer.GetLeafCount(), 1);
    EXPECT_EQ(quantizer.GetPalette(), std::vector<BgrColor>{Rgb(0, 0, 10)})
        << "(10 + 33) / 4, integer division";
}

TEST(OctreeQuantizerTest, ReductionFoldsTheMostRecentNodeOfTheDeepestLevel) {
    // Two pairs of colours that part only at the last level; the second pair's
    // parent is the newer one, so it is folded when a fourth leaf appears.
    COctreeQuantizer quantizer(3);
    for (BgrColor color : {Rgb(0, 0, 0), Rgb(0, 0, 2), Rgb(0, 0, 128), Rgb(0, 0, 130)})
        quantizer.AddColor(color);
    EXPECT_EQ(quantizer.GetLeafCount(), 3);
    const std::vector<BgrColor> expected = {Rgb(0, 0, 0), Rgb(0, 0, 2), Rgb(0, 0, 129)};
    EXPECT_EQ(quantizer.GetPalette(), expected);
}

TEST(OctreeQuantizerTest, SingleChildFoldsDoNotLowerTheLeafCount) {
    // The newest deepest node has one child: folding it leaves the count as it
    // was, so the next node down the list is folded as well.
    COctreeQuantizer quantizer(2);
    for (BgrColor color : {Rgb(0, 0, 0), Rgb(0, 0, 2), Rgb(0, 0, 128)}) quantizer.AddColor(color);
    EXPECT_EQ(quantizer.GetLeafCount(), 2);
    const std::vector<BgrColor> expected = {Rgb(0, 0, 1), Rgb(0, 0, 128)};
    EXPECT_EQ(quantizer.GetPalette(), expected);
}

TEST(OctreeQuantizerTest, ManyColoursStayWithinTheLimit) {
    Image image(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.SetPixelColor(x, y, Rgb(x * 4, y * 4, (x ^ y) * 4));
    COctreeQuantizer quantizer;
    quantizer.AddImage(image);
    EXPECT_LE(quantizer.GetLeafCount(), 256);
    EXPECT_EQ(quantizer.GetPalette().size(), static_cast<std::size_t>(quantizer.GetLeafCount()));
}

TEST(OctreeQuantizerTest, ReadsPaletteImagesByTheirColours) {
    Image bw(8, 1, 1);
    bw.SetPixelIndex(3, 0, 1);
    COctreeQuantizer quantizer;
    quantizer.AddImage(bw);
    const std::vector<BgrColor> expected = {Rgb(0, 0, 0), Rgb(255, 255, 255)};
    EXPECT_EQ(quantizer.GetPalette(), expected);
}

}  // namespace
