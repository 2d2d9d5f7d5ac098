#pragma once
// Frames and images of the core as QImages ready to paint: one pass from the
// bottom-up B,G,R rows into a top-down RGB32 image, the format Qt paints fastest.
#include <QImage>

#include "CaptureWindow.h"
#include "Image.h"

// A null QImage for an empty frame.
QImage ToQImage(const CaptureBitmap& frame);
// Any depth of Image; a null QImage for an invalid one.
QImage ToQImage(const Image& image);
