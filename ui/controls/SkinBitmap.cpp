/*
 * Loads a numbered bitmap and turns the pixels of one key colour transparent.
 */
#include "SkinBitmap.h"

#include <QImage>

#include "ResourceItems.h"

QPixmap LoadSkinBitmap(int number, const QColor& transparent) {
    const std::optional<QImage> bitmap = LoadBitmapResource(number);
    if (!bitmap || bitmap->isNull()) return QPixmap();
    QImage pixels = bitmap->convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides, so red, green and blue alone decide a match.
    const QRgb key = transparent.rgb() & RGB_MASK;
    for (int y = 0; y < pixels.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if ((row[x] & RGB_MASK) == key) row[x] = 0;
        }
    }
    return QPixmap::fromImage(pixels);
}
