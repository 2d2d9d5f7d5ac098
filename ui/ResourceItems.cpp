/*
 * Looks items up by kind and number in g_Resources and turns them into Qt objects. The picture
 * loaders decode what ResourceBytes returns; strings come through LoadString.
 */
#include "ResourceItems.h"

#include <QPixmap>

QByteArray ResourceBytes(ResourceKind kind, int number) {
    std::span<const unsigned char> bytes = g_Resources.Find(kind, number);
    // This constructor copies, so the result does not depend on the library's storage.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::optional<QImage> LoadBitmapResource(int number) {
    QByteArray bytes = ResourceBytes(ResourceKind::Bitmap, number);
    // Tested before decoding, since fromData would return a null image for missing bytes too.
    if (bytes.isEmpty()) return std::nullopt;
    return QImage::fromData(bytes, "BMP");
}

QIcon LoadIconResource(int number) {
    QPixmap pixmap;
    if (!pixmap.loadFromData(ResourceBytes(ResourceKind::Icon, number), "PNG")) return QIcon();
    return QIcon(pixmap);
}

QCursor LoadCursorResource(int number) {
    QPixmap pixmap;
    if (!pixmap.loadFromData(ResourceBytes(ResourceKind::Cursor, number), "PNG")) {
        return QCursor(Qt::ArrowCursor);
    }
    return QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

QString LoadResourceString(int number) {
    return QString::fromStdString(g_Resources.LoadString(number));
}
