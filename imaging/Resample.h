#pragma once
// Nearest-neighbour resampling: target pixel (x, y) takes source pixel
// (floor(x * sourceWidth / width), floor(y * sourceHeight / height)), both
// coordinates counted in storage order (x from the left, y from the bottom row).
#include "Image.h"

// A palette image keeps its palette; each target pixel takes the first palette
// entry equal to its source pixel's colour. Empty for an empty source or a
// target size below 1.
Image ResampleNearest(const Image& source, int width, int height);
