#pragma once
// A line of text rendered white on black with a logical font, the way the
// overlay stamps it into frames.
#include <cstdint>
#include <string>
#include <vector>

#include "OverlaySettings.h"

struct RenderedText {
    // The box is (measured width + measured height) x measured height: the
    // extra columns leave room for the overhang of italics. The bitmap is the
    // part of the box a frame shows: all of it unless the text was placed.
    int width = 0;    // of the bitmap
    int height = 0;   // of the bitmap
    int boxLeft = 0;  // the bitmap's first column within the box
    int boxTop = 0;   // the bitmap's first row within the box, counted from the top
    int boxHeight = 0;
    std::vector<std::uint8_t> coverage;  // width x height, top row first; 0 = background

    // Coverage at column i, row j counted from the bitmap's bottom row.
    std::uint8_t AtFromBottom(int i, int j) const {
        return coverage[static_cast<std::size_t>(height - 1 - j) * width + i];
    }
};

// Where the box's bottom-left corner lands in a frame (y counted from the
// frame's top). Settings from a hand-edited file can ask for text far larger
// than any frame; only what the frame shows is ever held.
struct TextPlacement {
    int x = 0;
    int y = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool operator==(const TextPlacement&) const = default;
};

// Empty for empty text. The face is matched by name through the font
// configuration; when nothing can be loaded the default interface font is used.
RenderedText RenderTextLine(const std::string& utf8Text, const LogicalFont& font);
// The part of the line that lands inside the frame; never larger than the frame.
RenderedText RenderTextLine(const std::string& utf8Text, const LogicalFont& font,
                            const TextPlacement& placement);
