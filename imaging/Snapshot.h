#pragma once
// The snapshot of an image request: a private copy of the stored picture,
// encoded into one of the served formats. Safe to run on any number of worker
// threads at once; the picture lock is held only for the copy.
#include <cstdint>
#include <vector>

#include "IPictureSource.h"

enum class SnapshotFormat { Jpeg, Png, Gif, Wbmp };

// The GIF and WBMP snapshots have fixed sizes, whatever the request.
inline constexpr int kGifSnapshotWidth = 90;
inline constexpr int kGifSnapshotHeight = 90;
inline constexpr int kWbmpSnapshotWidth = 90;
inline constexpr int kWbmpSnapshotHeight = 70;

// The encoded bytes; empty when no picture has been stored yet, the encoder
// failed, or the request asks for more than 64 mega-pixels. JPEG and PNG are
// resampled to exactly width x height when both are above 0 and either is below
// the stored frame size; otherwise the picture keeps its size. GIF and WBMP
// ignore width and height.
std::vector<std::uint8_t> EncodeSnapshot(const IPictureSource& source, SnapshotFormat format,
                                         int width, int height);
