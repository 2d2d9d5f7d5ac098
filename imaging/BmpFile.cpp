/*
 * Turns the bytes of a 24-bit uncompressed BMP into an Image and back. Each decoder has the
 * headers parsed into a small layout, checks the pixel offset against the way its input is split,
 * and then shares one routine that copies the rows. A failed decode empties the image, so a caller
 * reusing one Image loses the previous picture. Encoding puts a 54-byte header before the image's
 * stored rows, which already have the order and padding the format wants.
 */
#include "BmpFile.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

std::uint32_t ReadLe32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before its shift, as a promoted int shifted by 24 could
    // reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void WriteLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void WriteLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

// A file that cannot be decoded leaves no picture behind.
bool Refuse(Image& image) {
    image.Destroy();
    return false;
}

}  // namespace

namespace {

// What the headers say of the pixels; `pixelOffset` counts from the file's start.
struct BmpLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::uint32_t pixelOffset = 0;
};

// Writes layout only once every check has passed and never touches the image, so emptying it on
// false is left to the callers.
bool ReadHeaders(std::span<const std::uint8_t> headers, BmpLayout& layout) {
    if (headers.size() < kFileHeaderSize + kInfoHeaderSize) return false;
    const std::uint8_t* data = headers.data();
    if (data[0] != 'B' || data[1] != 'M') return false;

    const std::uint32_t headerSize = ReadLe32(data + 14);
    const auto width = static_cast<std::int32_t>(ReadLe32(data + 18));
    const auto signedHeight = static_cast<std::int32_t>(ReadLe32(data + 22));
    const std::uint16_t bitCount = ReadLe16(data + 28);
    const std::uint32_t compression = ReadLe32(data + 30);
    if (headerSize < kInfoHeaderSize || bitCount != 24 || compression != 0) return false;
    // A negative height marks top-down rows: -480 becomes height 480 with topDown set. INT32_MIN
    // is refused because std::abs has no int result for it.
    if (width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN) return false;
    layout = {width, std::abs(signedHeight), signedHeight < 0, ReadLe32(data + 10)};
    return true;
}

bool DecodePixels(const BmpLayout& layout, std::span<const std::uint8_t> pixels, Image& image) {
    const int stride = Image::StrideFor(layout.width, 24);
    // Bytes after the last row are tolerated, missing ones are not: a 5 x 2 picture has a stride
    // of 16 and needs at least 32 bytes.
    if (static_cast<unsigned long long>(stride) * layout.height > pixels.size())
        return Refuse(image);
    // Every byte of every row is written below, so an image of this very
    // shape is written over as it is: a frame decoded into reused storage
    // costs no allocation and no clearing of megabytes.
    const bool sameShape = image.GetWidth() == layout.width &&
                           image.GetHeight() == layout.height && image.GetBitsPerPixel() == 24;
    if (!sameShape && !image.Create(layout.width, layout.height, 24)) return Refuse(image);

    for (int row = 0; row < layout.height; ++row) {
        // Image keeps the bottom row first, so a top-down file is read from its end: with height
        // 3, row 0 takes stored row 2.
        const int storedRow = layout.topDown ? layout.height - 1 - row : row;
        std::memcpy(image.GetRow(row), pixels.data() + static_cast<std::size_t>(storedRow) * stride,
                    static_cast<std::size_t>(stride));
    }
    return true;
}

}  // namespace

bool DecodeBmp(std::span<const std::uint8_t> file, Image& image) {
    BmpLayout layout;
    // The offset has to be checked before subspan, whose behaviour is undefined for an offset past
    // the end.
    if (!ReadHeaders(file, layout) || layout.pixelOffset > file.size()) return Refuse(image);
    return DecodePixels(layout, file.subspan(layout.pixelOffset), image);
}

bool DecodeBmp(std::span<const std::uint8_t> headers, std::span<const std::uint8_t> pixels,
               Image& image) {
    BmpLayout layout;
    if (!ReadHeaders(headers, layout) || layout.pixelOffset != headers.size())
        return Refuse(image);
    return DecodePixels(layout, pixels, image);
}

std::vector<std::uint8_t> EncodeBmp(const Image& image) {
    if (!image.IsValid() || image.GetBitsPerPixel() != 24) return {};
    const std::size_t pixelBytes = image.GetSizeInBytes();
    // The zero fill is the value of every header field not written below, among them the
    // compression field that ReadHeaders requires to be 0.
    std::vector<std::uint8_t> file(kFileHeaderSize + kInfoHeaderSize + pixelBytes, 0);
    std::uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    WriteLe32(p + 2, static_cast<std::uint32_t>(file.size()));
    WriteLe32(p + 10, kFileHeaderSize + kInfoHeaderSize);
    WriteLe32(p + 14, kInfoHeaderSize);
    WriteLe32(p + 18, static_cast<std::uint32_t>(image.GetWidth()));
    // A positive height declares bottom-up rows, which is what lets the stored bits go out in a
    // single copy.
    WriteLe32(p + 22, static_cast<std::uint32_t>(image.GetHeight()));
    WriteLe16(p + 26, 1);
    WriteLe16(p + 28, 24);
    std::memcpy(p + kFileHeaderSize + kInfoHeaderSize, image.GetBits(), pixelBytes);
    return file;
}
