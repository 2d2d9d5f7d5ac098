#pragma once
// The overlay's font record and colour value as Qt's font and colour, both
// ways, for the font and colour dialogs of the video options.
#include <cstdint>

#include <QColor>
#include <QFont>

#include "OverlaySettings.h"

// A negative height is the character height in pixels, a positive one the
// cell height, which Qt has no separate notion of and takes as the size too.
QFont ToQFont(const LogicalFont& logical);
// The record's width has no counterpart in Qt: the font dialog gives 0, the
// face's own proportions.
LogicalFont ToLogicalFont(const QFont& font);

// 0x00BBGGRR.
QColor ToQColor(std::uint32_t colorRef);
std::uint32_t ToColorRef(const QColor& colour);
