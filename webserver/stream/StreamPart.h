#pragma once
// The live stream's multipart format: after the response head comes the
// first delimiter; each part is its header lines, the JPEG and the delimiter
// that closes it, so a viewer (an <img> too) shows a frame as soon as its
// bytes are in, not when the next frame's boundary arrives. A part is
// composed once per frame and size and shared by every viewer of that size,
// so each viewer takes it with one send. Each part names its frame's capture
// time, so a viewer can tell how far behind live it is.
#include <chrono>
#include <string>

#include "EncodeCache.h"

// The response's Content-Type, naming the boundary.
std::string StreamContentType();
// What follows the response head before the first part.
std::string StreamBodyStart();
// The part for a JPEG of a frame captured at captureTime; null for null or
// empty bytes.
SnapshotBytes ComposeStreamPart(const SnapshotBytes& jpeg,
                                std::chrono::system_clock::time_point captureTime);
