/*
 * Builds a whole icon file in memory, then writes it at once: header, one entry per image, then
 * the PNG data in the same order. The images are encoded first because each entry holds the size
 * and offset of its data.
 */
#include "IcoFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>

namespace {

void Append16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, low byte first: 0x00012345 goes out as 45 23 01 00.
void Append32(QByteArray& out, qint64 value) {
    Append16(out, static_cast<int>(value & 0xFFFF));
    Append16(out, static_cast<int>((value >> 16) & 0xFFFF));
}

}  // namespace

bool WriteIcoFile(const QList<QImage>& images, const QString& path) {
    constexpr int kHeaderSize = 6;
    constexpr int kEntrySize = 16;
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        if (image.width() < 1 || image.width() > 256 || image.height() < 1 ||
            image.height() > 256) {
            return false;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return false;
        pngs.append(png);
    }
    QByteArray out;
    Append16(out, 0);  // reserved
    Append16(out, 1);  // an icon, not a cursor
    Append16(out, static_cast<int>(images.size()));
    // The data follows the last entry: with three images the first offset is 6 + 3 * 16 = 54.
    qint64 offset = kHeaderSize + kEntrySize * images.size();
    for (int i = 0; i < images.size(); ++i) {
        // A side of 256 is written as 0.
        out.append(static_cast<char>(images[i].width() & 0xFF));
        out.append(static_cast<char>(images[i].height() & 0xFF));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        Append16(out, 1);   // colour planes
        Append16(out, 32);  // bits per pixel
        Append32(out, pngs[i].size());
        Append32(out, offset);
        offset += pngs[i].size();
    }
    for (const QByteArray& png : pngs) out.append(png);
    // Opened only now, so a rejected image leaves an existing file untouched.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.flush();
}
