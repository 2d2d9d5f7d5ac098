/*
 * Holds a picture of 24, 8 or 1 bits per pixel as one block of padded rows, with a palette for the
 * two indexed depths. Create checks the shape before setting any field and leaves the image empty
 * on refusal, so size, stride and palette agree. The pixel accessors test the coordinates first,
 * and the setters ignore a call that does not suit the depth.
 */
#include "Image.h"

#include <limits>
#include <utility>

namespace {

std::size_t PaletteSizeFor(int bitsPerPixel) {
    return bitsPerPixel == 24 ? 0 : std::size_t{1} << bitsPerPixel;
}

}  // namespace

Image::Image(int width, int height, int bitsPerPixel) {
    Create(width, height, bitsPerPixel);
}

int Image::StrideFor(int width, int bitsPerPixel) {
    // Rounds a row up to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 = 2 words, 8
    // bytes.
    return static_cast<int>(((static_cast<long long>(width) * bitsPerPixel + 31) / 32) * 4);
}

bool Image::Create(int width, int height, int bitsPerPixel) {
    Destroy();
    if (width <= 0 || height <= 0) return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 8 && bitsPerPixel != 1) return false;
    const long long stride = ((static_cast<long long>(width) * bitsPerPixel + 31) / 32) * 4;
    // The stride is tested first so that its product with the height cannot overflow 64 bits.
    if (stride > std::numeric_limits<int>::max() ||
        stride * height > static_cast<long long>(std::numeric_limits<int>::max()))
        return false;

    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_stride = static_cast<int>(stride);
    m_bits.assign(static_cast<std::size_t>(stride) * height, 0);
    m_palette.assign(PaletteSizeFor(bitsPerPixel), BgrColor{});
    if (bitsPerPixel == 1) m_palette[1] = BgrColor{255, 255, 255};
    return true;
}

void Image::Destroy() {
    m_width = m_height = m_bitsPerPixel = m_stride = 0;
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_palette.clear();
}

BgrColor Image::GetPixelColor(int x, int y) const {
    if (!Contains(x, y)) return {};
    if (m_bitsPerPixel != 24) return m_palette[GetPixelIndex(x, y)];
    const std::uint8_t* p = GetRow(y) + x * 3;
    return BgrColor{p[0], p[1], p[2]};
}

void Image::SetPixelColor(int x, int y, BgrColor color) {
    if (m_bitsPerPixel != 24 || !Contains(x, y)) return;
    std::uint8_t* p = GetRow(y) + x * 3;
    p[0] = color.blue;
    p[1] = color.green;
    p[2] = color.red;
}

std::uint8_t Image::GetPixelIndex(int x, int y) const {
    if (!Contains(x, y)) return 0;
    if (m_bitsPerPixel == 8) return GetRow(y)[x];
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
    if (m_bitsPerPixel == 1) return (GetRow(y)[x >> 3] >> (7 - (x & 7))) & 1;
    return 0;
}

void Image::SetPixelIndex(int x, int y, std::uint8_t index) {
    if (!Contains(x, y)) return;
    if (m_bitsPerPixel == 8) {
        GetRow(y)[x] = index;
    } else if (m_bitsPerPixel == 1) {
        std::uint8_t& byte = GetRow(y)[x >> 3];
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        byte = (index & 1) ? (byte | mask) : (byte & ~mask);
    }
}

void Image::SetPalette(std::vector<BgrColor> palette) {
    // Padding or cutting to the depth's full size keeps every pixel index within the palette for
    // GetPixelColor.
    palette.resize(PaletteSizeFor(m_bitsPerPixel));
    m_palette = std::move(palette);
}

bool Image::ExchangeBits(std::vector<std::uint8_t>& bits) {
    // Equal sizes keep the row arithmetic valid; on success the caller is left holding the old
    // bits.
    if (bits.size() != m_bits.size()) return false;
    m_bits.swap(bits);
    return true;
}
