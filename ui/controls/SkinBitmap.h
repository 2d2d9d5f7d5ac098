#pragma once
// Bitmaps of the resource library drawn with one colour left out: magenta,
// the transparent colour of every button and status bitmap of the program.
#include <QColor>
#include <QPixmap>

inline const QColor kSkinTransparent(0xFF, 0x00, 0xFF);

// The bitmap with every pixel of `transparent` see-through; a null pixmap when
// the bitmap is missing or unreadable.
QPixmap LoadSkinBitmap(int number, const QColor& transparent = kSkinTransparent);
