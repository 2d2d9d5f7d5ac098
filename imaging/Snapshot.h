#pragma once
// The snapshot of an image request: the stored frame encoded into one of the
// served formats. Safe to run on any number of worker threads at once; the
// picture lock is held only to take the frame, whose pixels are never copied.
#include <cstdint>
#include <vector>

#include "IPictureSource.h"
#include "SnapshotFormat.h"

// The encoded bytes; empty when no picture has been stored yet or the encoder
// failed. JPEG and PNG are resampled when both width and height are above 0
// and either is below the stored frame size: each side to the asked one, but
// never past the frame's; otherwise the picture keeps its size. GIF and WBMP
// ignore width and height. Encodes afresh on every call.
std::vector<std::uint8_t> EncodeSnapshot(const IPictureSource& source, SnapshotFormat format,
                                         int width, int height);

// The same bytes as EncodeSnapshot, encoded once per frame and request that
// gives the same picture: kept with the frame, shared by every caller until
// the next frame replaces it. Never null.
SnapshotBytes CachedSnapshot(const IPictureSource& source, SnapshotFormat format, int width,
                             int height);
// The same for a frame already taken (null gives empty bytes), so a caller
// that hands one frame to many clients encodes exactly the frame it hands.
SnapshotBytes CachedSnapshot(const SharedFrame& frame, SnapshotFormat format, int width,
                             int height);
