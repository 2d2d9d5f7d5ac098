/*
 * Maps each pixel of an image to the index of its nearest palette colour and writes an 8-bit or
 * 1-bit image. Both public conversions go through ConvertWithPalette, which asks a cache built for
 * that one call; a miss falls back to the full search in NearestPaletteIndex. An invalid source
 * gives an empty image.
 */
#include "PaletteConversion.h"

#include <array>
#include <limits>
#include <utility>

namespace {

int SquaredDistance(BgrColor a, BgrColor b) {
    const int blue = a.blue - b.blue, green = a.green - b.green, red = a.red - b.red;
    return blue * blue + green * green + red * red;
}

// Frames repeat their colours a lot, and a full palette search costs 256
// distances, so recent answers are kept in a small direct-mapped table.
class NearestIndexCache {
public:
    explicit NearestIndexCache(const std::vector<BgrColor>& palette) : m_palette(palette) {}

    std::uint8_t Lookup(BgrColor color) {
        const std::uint32_t key = (1u << 24) | (color.red << 16) | (color.green << 8) | color.blue;
        // The top 12 bits of the 32-bit product pick one of 4096 slots. Colours that collide
        // overwrite each other, which costs a new search but never a wrong index, as the whole key
        // is compared.
        Slot& slot = m_slots[(key * 2654435761u) >> (32 - kSlotBits)];
        if (slot.key != key) slot = Slot{key, NearestPaletteIndex(m_palette, color)};
        return slot.index;
    }

private:
    static constexpr int kSlotBits = 12;
    struct Slot {
        std::uint32_t key = 0;  // bit 24 marks a used slot
        std::uint8_t index = 0;
    };
    const std::vector<BgrColor>& m_palette;
    std::array<Slot, std::size_t{1} << kSlotBits> m_slots{};
};

Image ConvertWithPalette(const Image& source, int bitsPerPixel, std::vector<BgrColor> palette) {
    Image target;
    if (!source.IsValid() || !target.Create(source.GetWidth(), source.GetHeight(), bitsPerPixel))
        return target;
    // The palette must be in place before the cache is built, since the cache keeps a reference to
    // it and searches it, black padding included.
    target.SetPalette(std::move(palette));
    NearestIndexCache nearest(target.GetPalette());
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x)
            target.SetPixelIndex(x, y, nearest.Lookup(source.GetPixelColor(x, y)));
    return target;
}

}  // namespace

std::uint8_t NearestPaletteIndex(const std::vector<BgrColor>& palette, BgrColor color) {
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
        const int distance = SquaredDistance(palette[i], color);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return static_cast<std::uint8_t>(best);
}

Image ConvertToPalette(const Image& source, std::vector<BgrColor> palette) {
    return ConvertWithPalette(source, 8, std::move(palette));
}

// The nearer colour follows from the channel sum: up to 382 gives black, from 383 white.
Image ConvertToBlackWhite(const Image& source) {
    return ConvertWithPalette(source, 1, {BgrColor{0, 0, 0}, BgrColor{255, 255, 255}});
}
