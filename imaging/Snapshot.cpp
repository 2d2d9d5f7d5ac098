#include "Snapshot.h"

#include <new>
#include <utility>

#include "Encoders.h"
#include "OctreeQuantizer.h"
#include "PaletteConversion.h"
#include "Resample.h"

namespace {

constexpr int kGifColors = 256;
// The request's size comes from the query string and may enlarge the picture;
// past this many pixels (far above any camera) the request fails instead of
// asking a worker for gigabytes.
constexpr long long kMaxRequestPixels = 64LL * 1024 * 1024;

// Compared with the stored frame size, not the picture's own: one dimension
// below the frame is enough, and the other then follows the request even if
// that enlarges it.
Image SizedForRequest(PictureCopy copy, int width, int height) {
    const bool smaller = copy.frameHeight > height || copy.frameWidth > width;
    if (width <= 0 || height <= 0 || !smaller) return std::move(copy.picture);
    if (static_cast<long long>(width) * height > kMaxRequestPixels) return Image();
    return ResampleNearest(copy.picture, width, height);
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

std::vector<std::uint8_t> EncodePicture(PictureCopy copy, SnapshotFormat format, int width,
                                        int height) {
    if (!copy.picture.IsValid()) return {};
    switch (format) {
        case SnapshotFormat::Jpeg:
            return EncodeJpeg(SizedForRequest(std::move(copy), width, height));
        case SnapshotFormat::Png:
            return EncodePng(SizedForRequest(std::move(copy), width, height));
        case SnapshotFormat::Gif:
            return EncodeGif(ReducedForGif(copy.picture));
        case SnapshotFormat::Wbmp:
            return EncodeWbmp(ConvertToBlackWhite(
                ResampleNearest(copy.picture, kWbmpSnapshotWidth, kWbmpSnapshotHeight)));
    }
    return {};
}

}  // namespace

std::vector<std::uint8_t> EncodeSnapshot(const IPictureSource& source, SnapshotFormat format,
                                         int width, int height) {
    // Workers call this; memory running out fails the one request, not the server.
    try {
        return EncodePicture(source.CopyPicture(), format, width, height);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
