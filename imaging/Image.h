#pragma once
// The frame image: B,G,R bytes per pixel, rows stored bottom-up, each row padded
// to a multiple of 4 bytes, exactly as the capture slot delivers them, so a frame
// becomes an Image with one copy. Palette images (8 bits with 256 entries, 1 bit
// black/white) exist for the GIF and WBMP snapshots.
//
// Coordinates: x from the left, y from the bottom row (the storage order).
// Copying an Image copies its pixels, palette and every other attribute.
#include <cstddef>
#include <cstdint>
#include <vector>

struct BgrColor {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    bool operator==(const BgrColor&) const = default;
};

class Image {
public:
    Image() = default;
    // A black image of 24, 8 or 1 bits per pixel. The 8-bit palette starts as
    // 256 black entries, the 1-bit palette as {black, white}. False (and an
    // empty image) for a bad size or depth.
    Image(int width, int height, int bitsPerPixel = 24);
    bool Create(int width, int height, int bitsPerPixel = 24);
    void Destroy();

    // True when the image has pixels.
    bool IsValid() const { return !m_bits.empty(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }
    // Bytes per stored row, padding included.
    int GetStride() const { return m_stride; }
    static int StrideFor(int width, int bitsPerPixel);

    std::uint8_t* GetBits() { return m_bits.data(); }
    const std::uint8_t* GetBits() const { return m_bits.data(); }
    std::size_t GetSizeInBytes() const { return m_bits.size(); }
    // Row y, counted from the bottom; no range check.
    std::uint8_t* GetRow(int y) { return m_bits.data() + static_cast<std::size_t>(y) * m_stride; }
    const std::uint8_t* GetRow(int y) const {
        return m_bits.data() + static_cast<std::size_t>(y) * m_stride;
    }

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // The colour at (x, y) whatever the depth; black outside the image.
    BgrColor GetPixelColor(int x, int y) const;
    // 24-bit images only; ignored outside the image.
    void SetPixelColor(int x, int y, BgrColor color);

    // Palette images only; 0 / ignored outside the image or on a 24-bit image.
    std::uint8_t GetPixelIndex(int x, int y) const;
    void SetPixelIndex(int x, int y, std::uint8_t index);
    const std::vector<BgrColor>& GetPalette() const { return m_palette; }
    // Replaces the palette; it is cut or padded with black to the depth's size.
    void SetPalette(std::vector<BgrColor> palette);

    // Swaps the pixel storage with `bits`, which must hold exactly
    // GetSizeInBytes() bytes in the stored-row layout: pixels change hands
    // without a copy. False, and nothing changed, when the sizes differ.
    bool ExchangeBits(std::vector<std::uint8_t>& bits);

private:
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 0;
    int m_stride = 0;
    std::vector<std::uint8_t> m_bits;
    std::vector<BgrColor> m_palette;
};
