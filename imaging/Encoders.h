#pragma once
// The snapshot file formats, each written into memory. Every encoder gives an
// empty result when it fails or when the image is not of the depth it takes.
#include <cstdint>
#include <vector>

#include "Image.h"

// 24-bit image: baseline JFIF, quality 75, 96 x 96 dots per inch.
std::vector<std::uint8_t> EncodeJpeg(const Image& image);
// 24-bit image: 8-bit RGB, not interlaced, 3780 x 3780 pixels per metre.
std::vector<std::uint8_t> EncodePng(const Image& image);
// 8-bit palette image: GIF89a, one image with its 256-entry palette, no transparency.
std::vector<std::uint8_t> EncodeGif(const Image& image);
// 1-bit image with the palette {black, white}: WAP bitmap type 0.
std::vector<std::uint8_t> EncodeWbmp(const Image& image);
