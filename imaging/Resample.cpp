/*
 * Scales an image by picking source pixels, never blending them. The source column and row of each
 * target position are worked out once, then used for every pixel: 24-bit images copy three bytes,
 * palette images copy an index redirected to the first equal entry.
 */
#include "Resample.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Source column (or row) of each target column (or row).
std::vector<int> SourceIndices(int sourceSize, int targetSize) {
    std::vector<int> indices(static_cast<std::size_t>(targetSize));
    // Five source columns onto three targets give 0, 1 and 3. The result stays below sourceSize
    // because i is below targetSize, and the 64-bit product cannot overflow.
    for (int i = 0; i < targetSize; ++i)
        indices[i] = static_cast<int>(static_cast<long long>(i) * sourceSize / targetSize);
    return indices;
}

// Index -> first index carrying the same colour, so duplicate entries collapse.
std::array<std::uint8_t, 256> FirstEqualEntries(const std::vector<BgrColor>& palette) {
    std::array<std::uint8_t, 256> first{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // The search needs no bound, as it stops at i at the latest. Black, white, black gives 0,
        // 1, 0.
        std::size_t j = 0;
        while (!(palette[j] == palette[i])) ++j;
        first[i] = static_cast<std::uint8_t>(j);
    }
    return first;
}

}  // namespace

Image ResampleNearest(const Image& source, int width, int height) {
    Image target;
    if (!source.IsValid() || !target.Create(width, height, source.GetBitsPerPixel())) return target;
    const std::vector<int> columns = SourceIndices(source.GetWidth(), width);
    const std::vector<int> rows = SourceIndices(source.GetHeight(), height);

    if (source.GetBitsPerPixel() == 24) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = source.GetRow(rows[y]);
            std::uint8_t* to = target.GetRow(y);
            for (int x = 0; x < width; ++x) std::memcpy(to + x * 3, from + columns[x] * 3, 3);
        }
        return target;
    }

    target.SetPalette(source.GetPalette());
    const std::array<std::uint8_t, 256> first = FirstEqualEntries(source.GetPalette());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            target.SetPixelIndex(x, y, first[source.GetPixelIndex(columns[x], rows[y])]);
    return target;
}
