#pragma once
// The overlay drawn into every frame before it is shown and served: the text
// line, the time stamp and the logo (bitmap 229 of the resource library).
// Runs on the main window thread.
#include <cstdint>
#include <ctime>
#include <string>

#include "Image.h"
#include "OverlaySettings.h"

// Brings the configured text position into the frame: the unplaced default
// (-100, -100) moves to the bottom-left corner (0, frameHeight); an x at or past
// the right edge becomes 0; a y at or past the bottom edge becomes frameHeight.
// Other negative values stay as they are.
void NormalizeOverlayPosition(int& x, int& y, int frameWidth, int frameHeight);

// The logo prepared for one frame width; kept by the frame's owner between
// frames so that the bitmap is looked up and resampled only when the width
// changes (or, while it is missing, on every frame).
struct OverlayLogo {
    static constexpr int kBitmapNumber = 229;

    Image image;
    int frameWidth = 0;  // width the image was prepared for; 0 = none yet
};

// Draws the text, the time stamp of the local time `now` and the logo into a
// 24-bit frame. Frames of another depth are left alone.
void DrawOverlay(Image& frame, const OverlaySettings& settings, OverlayLogo& logo, std::time_t now);
// The same at the current time.
void DrawOverlay(Image& frame, const OverlaySettings& settings, OverlayLogo& logo);

// The stamp text of a kind at local time `now`; empty for kinds without a stamp
// and for a text that would be longer than 127 characters.
std::string FormatTimeStamp(int kind, std::time_t now);

// The colour of a 0x00BBGGRR value.
BgrColor ColorFromColorRef(std::uint32_t colorRef);
