#pragma once
// Decodes image bytes again with an independent command-line decoder (djpeg,
// pngtopnm, giftopnm, wbmptopbm) and reads its PNM output.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<BgrColor> pixels;  // top row first

    BgrColor AtFromTop(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// nullopt when the decoder fails or its output is not PNM.
std::optional<DecodedImage> DecodeWith(const std::string& decoder,
                                       const std::vector<std::uint8_t>& bytes);
