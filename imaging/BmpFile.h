#pragma once
// The BMP file form of an image: how the capture slot is wrapped for decoding
// and how the logo bitmap of the resource library is stored.
#include <cstdint>
#include <span>
#include <vector>

#include "Image.h"

// Decodes a 24-bit uncompressed BMP (bottom-up or top-down rows) into a 24-bit
// image. False, with the image emptied, for anything else or a short file.
bool DecodeBmp(std::span<const std::uint8_t> file, Image& image);
// The same for a file whose pixels are kept apart from its headers, as if
// they followed them (the headers' pixel offset must be their own size).
bool DecodeBmp(std::span<const std::uint8_t> headers, std::span<const std::uint8_t> pixels,
               Image& image);

// A BMP file of a 24-bit image: 14-byte file header, 40-byte information
// header, the stored rows as they stand. Empty for an image that is not 24-bit.
std::vector<std::uint8_t> EncodeBmp(const Image& image);
