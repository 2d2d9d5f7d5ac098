#pragma once
// The shape of a bitmap with one colour left out, as a window mask: the skinned
// panels and the splash window take their outline from it.
#include <QColor>
#include <QImage>
#include <QRegion>

// The pixels of `bitmap` that are not `transparent`, over its first `columns`
// columns (all of them when negative); an empty region when none is left or the
// pixels cannot be read. Built as one rectangle per run of kept pixels in a row,
// so a large bitmap costs one rectangle per run, not one per pixel.
QRegion ShapeWithoutColour(const QImage& bitmap, const QColor& transparent, int columns = -1);
