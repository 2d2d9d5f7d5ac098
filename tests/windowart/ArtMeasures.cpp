/*
 * Decodes numbered resource items into images of a fixed pixel format, then counts or averages
 * their pixels, with magenta standing for see-through.
 */
#include "ArtMeasures.h"

#include <algorithm>

#include "ResourceItems.h"

QImage Bitmap(int number) {
    const std::optional<QImage> image = LoadBitmapResource(number);
    return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage Png(ResourceKind kind, int number) {
    return QImage::fromData(ResourceBytes(kind, number), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

bool IsMagenta(QRgb pixel) {
    // The mask drops the alpha byte, so only the colour is compared.
    return (pixel & RGB_MASK) == (qRgb(255, 0, 255) & RGB_MASK);
}

bool IsPinkish(QRgb pixel) {
    if (IsMagenta(pixel)) return false;
    const int green = qGreen(pixel);
    // For example (255, 100, 255) exceeds its green by 155 twice and counts as a fringe.
    return qRed(pixel) - green > 90 && qBlue(pixel) - green > 90;
}

int Saturation(QRgb pixel) {
    const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return high - low;
}

int CountPixels(const QImage& image, const QRect& area, bool (*test)(QRgb)) {
    int count = 0;
    // Keeps pixel() within the image; an area wholly outside gives an empty rectangle and a count
    // of 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

double MeanLuminance(const QImage& image, const QRect& area) {
    double sum = 0;
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (IsMagenta(pixel) || qAlpha(pixel) < 255) continue;
            sum += qGray(pixel);
            ++count;
        }
    }
    // No grey level is negative, so -1 tells "nothing to measure" from black, which is 0.
    return count ? sum / count : -1;
}
