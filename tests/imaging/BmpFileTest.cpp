/*
 * Tests BMP decoding by encoding a small known picture, changing chosen bytes of the file and
 * decoding the result. The encoded file is 54 bytes of headers followed by three 16-byte rows, and
 * the tests patch header fields by their offsets. Both forms of the decoder are covered: one
 * buffer, and headers apart from pixels. A refused file must also leave the target image invalid,
 * whatever it held before.
 */
#include "BmpFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// The first channel changes with x and the second with y, so each pixel is unique and a flipped,
// mirrored or shifted picture cannot pass. The largest values, 4 * 40 and 2 * 80, are both 160 and
// fit a byte.
Image Pattern() {
    Image image(5, 3);  // 15-byte rows padded to 16
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.SetPixelColor(x, y,
                                BgrColor{static_cast<std::uint8_t>(x * 40),
                                         static_cast<std::uint8_t>(y * 80), 200});
    return image;
}

// Compares sizes first, so that b is not read outside its bounds, and then colours. Row padding is
// not looked at.
bool SamePixels(const Image& a, const Image& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (!(a.GetPixelColor(x, y) == b.GetPixelColor(x, y))) return false;
    return true;
}

TEST(BmpFileTest, WrappedSlotDecodesToTheSameImage) {
    const Image original = Pattern();
    const std::vector<std::uint8_t> file = EncodeBmp(original);
    ASSERT_EQ(file.size(), 54u + 16u * 3u) << "54-byte headers, then the stored rows";
    Image decoded;
    ASSERT_TRUE(DecodeBmp(file, decoded));
    EXPECT_TRUE(SamePixels(original, decoded));
}

TEST(BmpFileTest, TopDownRowsAreTurnedBottomUp) {
    const Image original = Pattern();
    std::vector<std::uint8_t> file = EncodeBmp(original);
    // Store the rows top first and say so with a negative height.
    const int height = -3;
    // Offset 22 is the height field. The bytes are copied in because that offset is not aligned
    // for an int.
    std::memcpy(&file[22], &height, 4);
    // The rows are copied out first, since reordering them within the file would overwrite rows
    // still to be read.
    std::vector<std::uint8_t> rows(file.begin() + 54, file.end());
    // Reverses the rows: r = 0 takes the 16 bytes at 32, r = 1 those at 16 and r = 2 those at 0.
    for (int r = 0; r < 3; ++r)
        std::copy_n(rows.begin() + (2 - r) * 16, 16, file.begin() + 54 + r * 16);

    Image decoded;
    ASSERT_TRUE(DecodeBmp(file, decoded));
    EXPECT_TRUE(SamePixels(original, decoded));
}

// A frame is decoded into storage an earlier frame used, written over in
// place when it has the very shape: what was there leaves no trace, padding
// included.
TEST(BmpFileTest, DecodingOverAnEarlierPictureGivesTheFilesPictureAlone) {
    const std::vector<std::uint8_t> file = EncodeBmp(Pattern());
    Image fresh;
    ASSERT_TRUE(DecodeBmp(file, fresh));
    // Takes the raw storage, 16 * 3 = 48 bytes, so that the padding byte of each row is compared
    // too.
    const std::vector<std::uint8_t> expected(fresh.GetBits(),
                                             fresh.GetBits() + fresh.GetSizeInBytes());
    struct Shape {
        int width, height;
    };
    // 5 x 3 is the file's own shape, where storage can be written in place. 7 x 4 has 24-byte rows
    // and 96 bytes in all, so the image has to change shape.
    for (const Shape shape : {Shape{5, 3}, Shape{7, 4}}) {
        SCOPED_TRACE(shape.width);
        Image reused(shape.width, shape.height);
        // Fills the padding as well, so any byte the decoder leaves alone shows up as 0xAB.
        std::fill_n(reused.GetBits(), reused.GetSizeInBytes(), std::uint8_t{0xAB});
        ASSERT_TRUE(DecodeBmp(file, reused));
        EXPECT_EQ(reused.GetWidth(), 5);
        EXPECT_EQ(reused.GetHeight(), 3);
        EXPECT_EQ(std::vector<std::uint8_t>(reused.GetBits(),
                                            reused.GetBits() + reused.GetSizeInBytes()),
                  expected);
    }
}

TEST(BmpFileTest, RefusesWhatItCannotRead) {
    const std::vector<std::uint8_t> good = EncodeBmp(Pattern());
    // Returns a copy with a single byte changed, so each such case breaks one header field and
    // leaves the good file as it was.
    auto with = [&](std::size_t offset, std::uint8_t value) {
        std::vector<std::uint8_t> file = good;
        file[offset] = value;
        return file;
    };
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(good.begin(), good.begin() + 40),  // short header
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),     // short pixels
        with(0, 'X'),                                                // magic
        with(28, 8),                                                 // 8 bits per pixel
        with(30, 1),                                                 // compressed
        with(18, 0),                                                 // width 0
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // Starts as a valid 2 x 2 image, so the check below shows that a refusal clears it.
        Image image(2, 2);
        EXPECT_FALSE(DecodeBmp(bad[i], image)) << "case " << i;
        EXPECT_FALSE(image.IsValid()) << "case " << i;
    }
}

// The capture slot keeps its pixels apart from the headers written for them.
TEST(BmpFileTest, HeadersAndPixelsApartDecodeAsOneFile) {
    const Image original = Pattern();
    const std::vector<std::uint8_t> file = EncodeBmp(original);
    // Both spans look into file, which must neither move nor change while they are in use.
    const std::span<const std::uint8_t> headers(file.data(), 54);
    const std::span<const std::uint8_t> pixels(file.data() + 54, file.size() - 54);
    Image decoded;
    ASSERT_TRUE(DecodeBmp(headers, pixels, decoded));
    EXPECT_TRUE(SamePixels(original, decoded));

    std::vector<std::uint8_t> farOffset(file.begin(), file.begin() + 54);
    // Offset 10 is the low byte of the field saying where the pixels start. It was 54, the end of
    // the headers; 60 points 6 bytes beyond them.
    farOffset[10] = 60;  // pixels said to start past the headers' end
    const std::vector<std::uint8_t> badMagic = [&] {
        std::vector<std::uint8_t> h(file.begin(), file.begin() + 54);
        h[0] = 'X';
        return h;
    }();
    // The spans made from farOffset and badMagic only view those vectors, so both must outlive the
    // loop below.
    struct Case {
        const char* what;
        std::span<const std::uint8_t> headers, pixels;
    } refused[] = {
        {"short pixels", headers, pixels.first(pixels.size() - 1)},
        {"pixel offset past the headers", farOffset, pixels},
        {"not a BMP", badMagic, pixels},
        {"short headers", headers.first(40), pixels},
    };
    for (const Case& c : refused) {
        Image image(2, 2);
        EXPECT_FALSE(DecodeBmp(c.headers, c.pixels, image)) << c.what;
        EXPECT_FALSE(image.IsValid()) << c.what;
    }
}

}  // namespace
