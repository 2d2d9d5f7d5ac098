#pragma once
// Reductions of a frame to a palette, without error diffusion: each pixel takes
// its nearest palette colour by the sum of squared differences of blue, green
// and red, the lowest index winning a tie.
#include <cstdint>
#include <vector>

#include "Image.h"

std::uint8_t NearestPaletteIndex(const std::vector<BgrColor>& palette, BgrColor color);

// An 8-bit image with the given palette (cut or padded with black to 256).
Image ConvertToPalette(const Image& source, std::vector<BgrColor> palette);

// A 1-bit image with the palette {0: black, 1: white}; black on a tie.
Image ConvertToBlackWhite(const Image& source);
