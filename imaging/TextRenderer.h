#pragma once
// A line of text rendered white on black with a logical font, the way the
// overlay stamps it into frames.
#include <cstdint>
#include <string>
#include <vector>

#include "OverlaySettings.h"

struct RenderedText {
    // (measured width + measured height) x measured height: the extra columns
    // leave room for the overhang of italics.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width x height, top row first; 0 = background

    // Coverage at column i, row j counted from the bottom row.
    std::uint8_t AtFromBottom(int i, int j) const {
        return coverage[static_cast<std::size_t>(height - 1 - j) * width + i];
    }
};

// Empty for empty text. The face is matched by name through the font
// configuration; when nothing can be loaded the default interface font is used.
RenderedText RenderTextLine(const std::string& utf8Text, const LogicalFont& font);
