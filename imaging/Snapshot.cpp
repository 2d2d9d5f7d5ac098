#include "Snapshot.h"

#include <algorithm>
#include <new>

#include "Encoders.h"
#include "OctreeQuantizer.h"
#include "PaletteConversion.h"
#include "Resample.h"

namespace {

constexpr int kGifColors = 256;
// Requests that give the same picture share a key. The size is compared with
// the stored frame size, not the picture's own: one dimension below the frame
// is enough. No side goes past the frame's, so a request's size, which comes
// from the query string, never costs more than one frame-size encode.
SnapshotKey KeyFor(const CPictureFrame& frame, SnapshotFormat format, int width, int height) {
    const bool sized = format == SnapshotFormat::Jpeg || format == SnapshotFormat::Png;
    if (!sized || width <= 0 || height <= 0) return SnapshotKey{format, 0, 0};
    width = std::min(width, frame.FrameWidth());
    height = std::min(height, frame.FrameHeight());
    if (width == frame.FrameWidth() && height == frame.FrameHeight()) {
        return SnapshotKey{format, 0, 0};
    }
    return SnapshotKey{format, width, height};
}

Image ReducedForGif(const Image& picture) {
    COctreeQuantizer quantizer(kGifColors);
    quantizer.AddImage(picture);
    // Each pixel's palette entry depends on its colour alone, so resampling the
    // true-colour picture first and converting only the 90 x 90 pixels gives the
    // same image as converting every pixel and resampling the indices.
    return ConvertToPalette(ResampleNearest(picture, kGifSnapshotWidth, kGifSnapshotHeight),
                            quantizer.GetPalette());
}

std::vector<std::uint8_t> EncodeTrueColour(const Image& picture, const SnapshotKey& key) {
    auto encode = key.format == SnapshotFormat::Jpeg ? &EncodeJpeg : &EncodePng;
    if (key.width == 0) return encode(picture);
    return encode(ResampleNearest(picture, key.width, key.height));
}

std::vector<std::uint8_t> Encode(const Image& picture, const SnapshotKey& key) {
    if (!picture.IsValid()) return {};
    switch (key.format) {
        case SnapshotFormat::Jpeg:
        case SnapshotFormat::Png: return EncodeTrueColour(picture, key);
        case SnapshotFormat::Gif: return EncodeGif(ReducedForGif(picture));
        case SnapshotFormat::Wbmp:
            return EncodeWbmp(ConvertToBlackWhite(
                ResampleNearest(picture, kWbmpSnapshotWidth, kWbmpSnapshotHeight)));
    }
    return {};
}

SnapshotBytes NoBytes() { return std::make_shared<const std::vector<std::uint8_t>>(); }

}  // namespace

std::vector<std::uint8_t> EncodeSnapshot(const IPictureSource& source, SnapshotFormat format,
                                         int width, int height) {
    const SharedFrame frame = source.CurrentFrame();
    if (!frame) return {};
    // Workers call this; memory running out fails the one request, not the server.
    try {
        return Encode(frame->Picture(), KeyFor(*frame, format, width, height));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

SnapshotBytes CachedSnapshot(const IPictureSource& source, SnapshotFormat format, int width,
                             int height) {
    return CachedSnapshot(source.CurrentFrame(), format, width, height);
}

SnapshotBytes CachedSnapshot(const SharedFrame& frame, SnapshotFormat format, int width,
                             int height) {
    if (!frame) return NoBytes();
    const SnapshotKey key = KeyFor(*frame, format, width, height);
    try {
        return frame->Encodes().Get(key, [&] { return Encode(frame->Picture(), key); });
    } catch (const std::bad_alloc&) {
        return NoBytes();
    }
}
