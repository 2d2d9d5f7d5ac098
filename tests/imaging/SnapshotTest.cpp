/*
 * Pictures with known colours go through the store and the snapshot encoder, and external
 * command-line decoders read the result back, so the encoder is not checked against itself. Other
 * tests read header fields straight from the encoded bytes. The cached path is compared with a
 * fresh encoding, and its lifetime is tied to the frame it was made from. Images count y from the
 * bottom, decoded pictures count rows from the top.
 */
#include "Snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "CPictureStore.h"
#include "ExternalDecoder.h"

namespace {

// Left half one colour, right half another; the bottom quarter a third one, so
// that both the orientation and the size survive a round trip.
Image TestFrame(int width, int height) {
    // At 320 x 240 the third colour fills y 0 to 59, which are rows 180 to 239 of a decoded
    // picture. The colours are given as blue, green, red.
    Image frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.SetPixelColor(x, y,
                                y < height / 4  ? BgrColor{200, 40, 40}
                                : x < width / 2 ? BgrColor{30, 30, 220}
                                                : BgrColor{40, 200, 40});
    return frame;
}

// The stored size equals the picture's own size here. SetPicture takes the height before the
// width.
std::unique_ptr<CPictureStore> StoreWith(const Image& picture) {
    auto store = std::make_unique<CPictureStore>();
    store->SetPicture(picture, picture.GetHeight(), picture.GetWidth());
    return store;
}

// For lossy formats; the channels are promoted to int before subtracting, so a negative difference
// does not wrap.
bool Near(BgrColor a, BgrColor b, int tolerance) {
    return std::abs(a.blue - b.blue) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.red - b.red) <= tolerance;
}

// Reads four bytes with the highest first, the order PNG uses. The caller makes sure that at + 3
// is inside the data.
std::uint32_t ReadBe32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
}

// Returns npos when nothing matches. The cast matters where char is signed: '\xFF' would otherwise
// compare as -1 and never equal the byte 255.
std::size_t Find(const std::vector<std::uint8_t>& bytes, std::string_view what) {
    const auto it =
        std::search(bytes.begin(), bytes.end(), what.begin(), what.end(),
                    [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
    return it == bytes.end() ? std::string_view::npos
                             : static_cast<std::size_t>(it - bytes.begin());
}

struct RequestCase {
    int requestWidth, requestHeight, width, height;
};

// The request is compared with the stored frame size: one smaller dimension is
// enough, and no side goes past the frame's, however large the query asks.
const RequestCase kRequestCases[] = {
    {160, 120, 160, 120},   {640, 480, 320, 240},     {100, 480, 100, 240},
    {320, 100, 320, 100},   {320, 240, 320, 240},     {0, 0, 320, 240},
    {0, 120, 320, 240},     {160, 0, 320, 240},       {-5, 120, 320, 240},
    {319, 210000, 319, 240}, {100, 10000000, 100, 240}, {100000, 100, 320, 100},
    {1, 20000, 1, 240},      {2147483647, 1, 320, 1},   {1, 2147483647, 1, 240},
};

// A side of zero or less gives the full frame, and so does 640 x 480, where neither side is
// smaller than 320 x 240. For 100 x 480 the width is smaller, so the request counts, but its
// height is cut to 240. The proportions are not kept.
TEST(SnapshotTest, JpegAndPngFollowTheRequestSizeRule) {
    const auto store = StoreWith(TestFrame(320, 240));
    for (const auto& c : kRequestCases) {
        for (auto [format, decoder] : {std::pair{SnapshotFormat::Jpeg, "djpeg -pnm"},
                                       std::pair{SnapshotFormat::Png, "pngtopnm"}}) {
            const std::vector<std::uint8_t> fresh =
                EncodeSnapshot(*store, format, c.requestWidth, c.requestHeight);
            // The frame's kept encode is byte for byte the fresh one, whatever
            // sizes were asked for before it on the same frame.
            EXPECT_EQ(*CachedSnapshot(*store, format, c.requestWidth, c.requestHeight), fresh)
                << decoder << " " << c.requestWidth << "x" << c.requestHeight;
            const auto decoded = DecodeWith(decoder, fresh);
            // The checks below dereference the result, so the test has to stop here if decoding
            // failed.
            ASSERT_TRUE(decoded) << decoder << " " << c.requestWidth << "x" << c.requestHeight;
            EXPECT_EQ(decoded->width, c.width)
                << decoder << " " << c.requestWidth << "x" << c.requestHeight;
            EXPECT_EQ(decoded->height, c.height)
                << decoder << " " << c.requestWidth << "x" << c.requestHeight;
        }
    }
}

TEST(SnapshotTest, RequestIsComparedWithTheStoredFrameSize) {
    // A device that delivers 320 x 240 while 640 x 480 was asked for: the stored
    // size is 640 x 480, so a 400 x 300 request scales (and enlarges) the picture.
    CPictureStore store;
    store.SetPicture(TestFrame(320, 240), 480, 640);
    const auto decoded =
        DecodeWith("pngtopnm", EncodeSnapshot(store, SnapshotFormat::Png, 400, 300));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 400);
    EXPECT_EQ(decoded->height, 300);
}

// PNG is lossless, so the comparison can be exact. The factors keep the values within a byte: 63 *
// 3 = 189 and 47 * 5 = 235.
TEST(SnapshotTest, PngKeepsEveryPixelOfTheResampledPicture) {
    Image frame(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            frame.SetPixelColor(
                x, y,
                BgrColor{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 77});
    const auto store = StoreWith(frame);
    const auto decoded =
        DecodeWith("pngtopnm", EncodeSnapshot(*store, SnapshotFormat::Png, 32, 24));
    ASSERT_TRUE(decoded);
    for (int top = 0; top < 24; ++top) {
        // Decoded row 0 is stored row 23, which was resampled from source row 23 * 48 / 24 = 46.
        const int y = 23 - top;  // stored rows count from the bottom
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(decoded->AtFromTop(x, top), frame.GetPixelColor(x * 64 / 32, y * 48 / 24))
                << x << "," << top;
    }
}

TEST(SnapshotTest, PngHeaderAndDensity) {
    const auto store = StoreWith(TestFrame(40, 30));
    const std::vector<std::uint8_t> png = EncodeSnapshot(*store, SnapshotFormat::Png, 0, 0);
    // Offsets count from the chunk's type name: four bytes of name, then width and height of four
    // bytes each, which puts the bit depth at 12, the colour type at 13 and the interlace method
    // at 16.
    const std::size_t ihdr = Find(png, "IHDR");
    ASSERT_NE(ihdr, std::string_view::npos);
    EXPECT_EQ(png[ihdr + 12], 8) << "bit depth";
    EXPECT_EQ(png[ihdr + 13], 2) << "truecolour";
    EXPECT_EQ(png[ihdr + 16], 0) << "not interlaced";
    const std::size_t phys = Find(png, "pHYs");
    ASSERT_NE(phys, std::string_view::npos);
    // 96 dots per inch divided by 0.0254 metres is 3779.5, rounded to 3780.
    EXPECT_EQ(ReadBe32(png, phys + 4), 3780u);
    EXPECT_EQ(ReadBe32(png, phys + 8), 3780u);
    EXPECT_EQ(png[phys + 12], 1) << "per metre";
}

TEST(SnapshotTest, JpegIsBaselineJfifAt96DpiWithTheFramesColours) {
    const auto store = StoreWith(TestFrame(320, 240));
    const std::vector<std::uint8_t> jpeg = EncodeSnapshot(*store, SnapshotFormat::Jpeg, 0, 0);
    // The length is given because the identifier includes its zero byte, at which a plain literal
    // would end. Two version bytes follow, so the unit is at offset 7 and the two densities at 8
    // and 10.
    const std::size_t jfif = Find(jpeg, std::string_view("JFIF\0", 5));
    ASSERT_NE(jfif, std::string_view::npos);
    EXPECT_EQ(jpeg[jfif + 7], 1) << "dots per inch";
    EXPECT_EQ((jpeg[jfif + 8] << 8) | jpeg[jfif + 9], 96);
    EXPECT_EQ((jpeg[jfif + 10] << 8) | jpeg[jfif + 11], 96);
    // FF C0 is the start-of-frame marker for baseline coding; a progressive file has FF C2
    // instead.
    EXPECT_NE(Find(jpeg, "\xFF\xC0"), std::string_view::npos) << "baseline frame";

    const auto decoded = DecodeWith("djpeg -pnm", jpeg);
    ASSERT_TRUE(decoded);
    // The sample points lie well inside their areas, since JPEG blurs colours near an edge; the
    // tolerance covers the remaining loss.
    EXPECT_TRUE(Near(decoded->AtFromTop(40, 40), (BgrColor{30, 30, 220}), 12));
    EXPECT_TRUE(Near(decoded->AtFromTop(280, 40), (BgrColor{40, 200, 40}), 12));
    EXPECT_TRUE(Near(decoded->AtFromTop(160, 230), (BgrColor{200, 40, 40}), 12))
        << "bottom quarter";
}

// GIF is always 90 x 90 and WBMP 90 x 70, so the 33 x 17 frame is enlarged. The requested size has
// no effect: a cached encode for one request equals a fresh one for 0 x 0.
TEST(SnapshotTest, GifAndWbmpHaveFixedSizesWhateverTheFrameAndRequest) {
    for (auto [width, height] : {std::pair{320, 240}, std::pair{640, 480}, std::pair{33, 17}}) {
        const auto store = StoreWith(TestFrame(width, height));
        const auto gif =
            DecodeWith("giftopnm", EncodeSnapshot(*store, SnapshotFormat::Gif, 640, 480));
        ASSERT_TRUE(gif) << width;
        EXPECT_EQ(gif->width, 90);
        EXPECT_EQ(gif->height, 90);
        const auto wbmp =
            DecodeWith("wbmptopbm", EncodeSnapshot(*store, SnapshotFormat::Wbmp, 10, 10));
        ASSERT_TRUE(wbmp) << width;
        EXPECT_EQ(wbmp->width, 90);
        EXPECT_EQ(wbmp->height, 70);
        EXPECT_EQ(*CachedSnapshot(*store, SnapshotFormat::Gif, 640, 480),
                  EncodeSnapshot(*store, SnapshotFormat::Gif, 0, 0));
        EXPECT_EQ(*CachedSnapshot(*store, SnapshotFormat::Wbmp, 10, 10),
                  EncodeSnapshot(*store, SnapshotFormat::Wbmp, 0, 0));
    }
}

TEST(SnapshotTest, GifPaletteListsFewColoursFirstThenBlack) {
    const auto store = StoreWith(TestFrame(320, 240));
    const std::vector<std::uint8_t> gif = EncodeSnapshot(*store, SnapshotFormat::Gif, 0, 0);
    // The signature and screen descriptor take 13 bytes, followed by 256 entries of three bytes,
    // 768 in all.
    ASSERT_GE(gif.size(), 13u + 768u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    // The top bit announces a global palette, and the low three bits hold 7, meaning 2 to the
    // power 7 + 1 entries.
    EXPECT_EQ(gif[10] & 0x87, 0x87) << "a global palette of 256 entries";
    // Tree order of the three colours (red bit highest, then green, then blue).
    const std::vector<std::array<int, 3>> expected = {{40, 40, 200}, {40, 200, 40}, {220, 30, 30}};
    for (std::size_t i = 0; i < 256; ++i) {
        const std::array<int, 3> entry = {gif[13 + i * 3], gif[14 + i * 3], gif[15 + i * 3]};
        const std::array<int, 3> want =
            i < expected.size() ? expected[i] : std::array<int, 3>{0, 0, 0};
        EXPECT_EQ(entry, want) << "entry " << i;
    }
    EXPECT_EQ(gif.back(), 0x3B) << "trailer";
    // These two bytes introduce the graphic control extension, which is where GIF stores
    // transparency.
    EXPECT_EQ(Find(gif, "\x21\xF9"), std::string_view::npos) << "no transparency extension";

    const auto decoded = DecodeWith("giftopnm", gif);
    ASSERT_TRUE(decoded);
    // Exact comparison works because the picture has only three colours, and each keeps a palette
    // entry of its own.
    EXPECT_EQ(decoded->AtFromTop(10, 10), (BgrColor{30, 30, 220}));
    EXPECT_EQ(decoded->AtFromTop(80, 10), (BgrColor{40, 200, 40}));
    EXPECT_EQ(decoded->AtFromTop(45, 89), (BgrColor{200, 40, 40}));
}

// Halving 180 x 140 to 90 x 70 reads every second source column: column 44 comes from 88, which is
// grey 128, and column 45 from 90, which is grey 127.
TEST(SnapshotTest, WbmpSplitsGreyAtTheMiddle) {
    Image frame(180, 140);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 180; ++x)
            frame.SetPixelColor(x, y, x < 90 ? BgrColor{128, 128, 128} : BgrColor{127, 127, 127});
    const auto store = StoreWith(frame);
    const auto decoded =
        DecodeWith("wbmptopbm", EncodeSnapshot(*store, SnapshotFormat::Wbmp, 0, 0));
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 70; ++y) {
        EXPECT_EQ(decoded->AtFromTop(44, y), (BgrColor{255, 255, 255}))
            << "128 is white, row " << y;
        EXPECT_EQ(decoded->AtFromTop(45, y), (BgrColor{0, 0, 0})) << "127 is black, row " << y;
    }
}

TEST(SnapshotTest, NoPictureGivesNoBytes) {
    const CPictureStore empty;
    for (auto format :
         {SnapshotFormat::Jpeg, SnapshotFormat::Png, SnapshotFormat::Gif, SnapshotFormat::Wbmp})
        EXPECT_TRUE(EncodeSnapshot(empty, format, 100, 100).empty());
    // Even without a picture the returned pointer must be valid and lead to an empty vector,
    // because callers dereference it.
    EXPECT_TRUE(CachedSnapshot(empty, SnapshotFormat::Jpeg, 0, 0)->empty());
}

TEST(SnapshotTest, AFrameKeepsItsEncodesUntilTheNextFrameReplacesIt) {
    const auto store = StoreWith(TestFrame(64, 48));
    SnapshotBytes first = CachedSnapshot(*store, SnapshotFormat::Png, 0, 0);
    // This compares the pointers, not the contents, so an equal but newly made encode would fail.
    EXPECT_EQ(CachedSnapshot(*store, SnapshotFormat::Png, 0, 0), first) << "the same bytes, shared";
    EXPECT_EQ(CachedSnapshot(*store, SnapshotFormat::Png, 64, 48), first)
        << "the frame's own size asks for the same picture";
    // A weak pointer watches the bytes without keeping them alive. After the reset below, only the
    // frame in the store can still hold them.
    const std::weak_ptr<const std::vector<std::uint8_t>> kept = first;
    first.reset();
    EXPECT_FALSE(kept.expired()) << "the frame holds its encode";

    Image next(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) next.SetPixelColor(x, y, BgrColor{1, 2, 250});
    // The test keeps no frame of its own; if it did, the old frame and its encodes would outlive
    // this call.
    store->SetPicture(next, 48, 64);
    EXPECT_TRUE(kept.expired()) << "the next frame drops the old encodes";
    const auto decoded = DecodeWith("pngtopnm", *CachedSnapshot(*store, SnapshotFormat::Png, 0, 0));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->AtFromTop(3, 3), (BgrColor{1, 2, 250}));
}

}  // namespace
