/*
 * Checks the image class and then the store that hands out the current picture. Row 0 is the
 * bottom row and rows are padded to four bytes. Several tests look at raw bytes as well as the
 * accessors, so they pin down the memory layout and not just that reads match writes. The later
 * tests settle who owns pixels after a copy, an exchange of storage or a hand-over to the store.
 */
#include "Image.h"

#include <gtest/gtest.h>

#include "CPictureStore.h"

namespace {

struct StrideCase {
    int width;
    int bitsPerPixel;
    int stride;
};

TEST(ImageTest, RowsArePaddedToFourBytes) {
    // The stride is the row's bits rounded up to a multiple of 32: 5 pixels of 24 bits are 120
    // bits, rounded to 128, or 16 bytes. 33 pixels of 1 bit round up to 64 bits, or 8 bytes.
    const StrideCase cases[] = {
        {1, 24, 4}, {3, 24, 12}, {5, 24, 16}, {320, 24, 960}, {1, 8, 4},
        {5, 8, 8},  {1, 1, 4},   {32, 1, 4},  {33, 1, 8},
    };
    for (const auto& c : cases) {
        Image image(c.width, 2, c.bitsPerPixel);
        EXPECT_EQ(image.GetStride(), c.stride) << c.width << " x " << c.bitsPerPixel;
        EXPECT_EQ(image.GetSizeInBytes(), static_cast<std::size_t>(c.stride) * 2);
    }
}

TEST(ImageTest, RefusesBadSizesAndDepths) {
    Image image;
    EXPECT_FALSE(image.Create(0, 10));
    EXPECT_FALSE(image.Create(10, -1));
    EXPECT_FALSE(image.Create(10, 10, 16));
    // Each side alone is a positive number, but together they ask for 3 * 2^40 bytes at 24 bits
    // per pixel.
    EXPECT_FALSE(image.Create(1 << 20, 1 << 20));
    EXPECT_FALSE(image.IsValid());
}

TEST(ImageTest, PixelsAreStoredBgrBottomUp) {
    Image image(2, 2);
    image.SetPixelColor(1, 0, BgrColor{1, 2, 3});  // bottom row, right column
    const std::uint8_t* bottom = image.GetBits();
    // Column 1 starts at byte 3, after the three bytes of column 0, and the bottom row comes first
    // in storage.
    EXPECT_EQ(bottom[3], 1);
    EXPECT_EQ(bottom[4], 2);
    EXPECT_EQ(bottom[5], 3);
    EXPECT_EQ(image.GetPixelColor(1, 0), (BgrColor{1, 2, 3}));
    EXPECT_EQ(image.GetPixelColor(1, 1), BgrColor{});
    EXPECT_EQ(image.GetPixelColor(5, 5), BgrColor{}) << "outside reads black";
    image.SetPixelColor(-1, 0, BgrColor{9, 9, 9});  // ignored
}

TEST(ImageTest, PaletteImagesIndexTheirPalette) {
    Image bw(10, 1, 1);
    ASSERT_EQ(bw.GetPalette().size(), 2u);
    EXPECT_EQ(bw.GetPalette()[1], (BgrColor{255, 255, 255}));
    bw.SetPixelIndex(9, 0, 1);
    // Column 9 lies in byte 9 / 8 = 1, at bit 7 - 9 % 8 = 6, and 1 << 6 is 0x40.
    EXPECT_EQ(bw.GetRow(0)[1], 0x40) << "bit 9 is the second bit of the second byte";
    EXPECT_EQ(bw.GetPixelColor(9, 0), (BgrColor{255, 255, 255}));
    bw.SetPixelIndex(9, 0, 0);
    EXPECT_EQ(bw.GetPixelIndex(9, 0), 0);

    Image indexed(2, 2, 8);
    EXPECT_EQ(indexed.GetPalette().size(), 256u);
    // Two colours are given, yet the palette keeps 256 entries, so every 8-bit index still has a
    // colour.
    indexed.SetPalette({BgrColor{1, 1, 1}, BgrColor{2, 2, 2}});
    EXPECT_EQ(indexed.GetPalette().size(), 256u) << "padded with black";
    indexed.SetPixelIndex(0, 1, 1);
    EXPECT_EQ(indexed.GetPixelColor(0, 1), (BgrColor{2, 2, 2}));
}

TEST(ImageTest, CopyIsDeep) {
    Image original(4, 4, 8);
    original.SetPalette({BgrColor{7, 8, 9}});
    Image copy = original;
    // The original is changed after the copy was made, so shared pixels or a shared palette would
    // show up in the copy.
    original.SetPixelIndex(0, 0, 3);
    original.SetPalette({});
    EXPECT_EQ(copy.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(copy.GetPalette()[0], (BgrColor{7, 8, 9}));
    EXPECT_EQ(copy.GetWidth(), 4);
    EXPECT_EQ(copy.GetBitsPerPixel(), 8);
}

// Storage changes hands only when it fits the image exactly.
TEST(ImageTest, ExchangesStorageOfItsOwnSizeOnly) {
    Image image(3, 2);  // 12-byte rows
    image.SetPixelColor(0, 0, BgrColor{1, 2, 3});
    // 24 is the exact storage size: 9 bytes a row padded to 12, times 2 rows.
    std::vector<std::uint8_t> other(24, 0x55);
    ASSERT_TRUE(image.ExchangeBits(other));
    EXPECT_EQ(image.GetPixelColor(2, 1), (BgrColor{0x55, 0x55, 0x55}));
    ASSERT_EQ(other.size(), 24u);
    EXPECT_EQ(other[0], 1) << "the old pixels come back";

    // One byte short. A refusal must leave both the vector and the image as they were.
    std::vector<std::uint8_t> wrongSize(23, 0x77);
    EXPECT_FALSE(image.ExchangeBits(wrongSize));
    EXPECT_EQ(wrongSize.size(), 23u);
    EXPECT_EQ(image.GetPixelColor(0, 0), (BgrColor{0x55, 0x55, 0x55})) << "nothing changed";
}

TEST(PictureStoreTest, KeepsWhatWasSetWithItsFrameSize) {
    CPictureStore store;
    EXPECT_FALSE(store.CurrentFrame()) << "no frame before the first";

    Image frame(3, 2);
    frame.SetPixelColor(2, 1, BgrColor{5, 6, 7});
    // The height comes before the width here, and both are kept apart from the picture's own 3 x 2
    // size.
    store.SetPicture(frame, 240, 320);
    // Blackens the caller's image after the call; the stored frame must still hold the old colour.
    frame.SetPixelColor(2, 1, BgrColor{});

    const SharedFrame stored = store.CurrentFrame();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->FrameWidth(), 320);
    EXPECT_EQ(stored->FrameHeight(), 240);
    EXPECT_EQ(stored->Picture().GetPixelColor(2, 1), (BgrColor{5, 6, 7}))
        << "an image given by reference is copied";

    auto shared = std::make_shared<const Image>(frame);
    store.SetPicture(shared, 240, 320);
    // Compares addresses, so a copy with equal pixels would fail.
    EXPECT_EQ(&store.CurrentFrame()->Picture(), shared.get()) << "a shared frame is kept as it is";
}

}  // namespace
