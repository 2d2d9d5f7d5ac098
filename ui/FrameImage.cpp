/*
 * Copies bottom-up 24-bit rows, or pixels looked up one by one for other depths, into new top-down
 * images. The result owns its pixels, so the source buffer may be reused afterwards.
 */
#include "FrameImage.h"

namespace {

// Source row `y` of a bottom-up bitmap is destination row height - 1 - y.
QImage FromBottomUpBgr(const unsigned char* bits, int width, int height, int stride) {
    if (!bits || width <= 0 || height <= 0) return QImage();
    QImage result(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Rows are located by the stride, which padding can make larger than width * 3. Widening y
        // first keeps the product from being computed in int.
        const unsigned char* source = bits + static_cast<qsizetype>(y) * stride;
        auto* target = reinterpret_cast<QRgb*>(result.scanLine(height - 1 - y));
        for (int x = 0; x < width; ++x, source += 3) target[x] = qRgb(source[2], source[1], source[0]);
    }
    return result;
}

}  // namespace

QImage ToQImage(const CaptureBitmap& frame) {
    return FromBottomUpBgr(frame.bits, frame.width, frame.height, frame.stride);
}

QImage ToQImage(const Image& image) {
    if (!image.IsValid()) return QImage();
    if (image.GetBitsPerPixel() == 24) {
        return FromBottomUpBgr(image.GetBits(), image.GetWidth(), image.GetHeight(),
                               image.GetStride());
    }
    // Palette images: through their colours, which GetPixelColor resolves.
    QImage result(image.GetWidth(), image.GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < image.GetHeight(); ++y) {
        auto* target = reinterpret_cast<QRgb*>(result.scanLine(image.GetHeight() - 1 - y));
        for (int x = 0; x < image.GetWidth(); ++x) {
            const BgrColor c = image.GetPixelColor(x, y);
            target[x] = qRgb(c.red, c.green, c.blue);
        }
    }
    return result;
}
