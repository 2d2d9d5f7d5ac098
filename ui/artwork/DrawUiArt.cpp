// Build-time tool: draws the artwork of the window bases in the program's
// look (ArtPalette.h) and writes each item in its library format: icons as
// PNG, bitmaps as 24-bit BMP.
//
//   lh_drawuiart <output folder>
//
// Writes icon-128.png (running), icon-149.png (stopped), bitmap-223.bmp
// (the information panel's background, a seamless tile), and favicon.ico,
// the running icon at the sizes browsers show, for the web server's root.
#include <cstdio>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "ArtPalette.h"
#include "IcoFile.h"

namespace {

constexpr int kIconSize = 64;

// A camera lens on a rounded slate square, with a status dot: teal ring and a
// green dot while running, grey ring and a red dot when stopped. The ring and
// the dot stay readable at notification-area sizes (16 to 24 pixels).
QImage DrawLensIcon(bool running) {
    QImage icon(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient ground(0, 0, 0, kIconSize);
    ground.setColorAt(0, art::kGroundTop);
    ground.setColorAt(1, art::kGroundBottom);
    p.setPen(QPen(art::kGroundEdge, 2));
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);

    const QPointF centre(30, 30);
    p.setPen(QPen(running ? art::kRunning : art::kIdle, 5));
    p.setBrush(art::kLensDeep);
    p.drawEllipse(centre, 19, 19);

    QRadialGradient glass(centre + QPointF(-3, -3), 12);
    glass.setColorAt(0, art::kLensGlass.lighter(running ? 140 : 110));
    glass.setColorAt(1, art::kLensDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(centre, 10, 10);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(centre + QPointF(-4, -4), 3, 2.2);

    p.setPen(QPen(art::kGroundBottom, 3));
    p.setBrush(running ? art::kLive : art::kStopped);
    p.drawEllipse(QPointF(49, 49), 9, 9);
    if (!running) {  // a stop square inside the red dot
        p.setPen(Qt::NoPen);
        p.setBrush(art::kText);
        p.drawRect(QRectF(46, 46, 6, 6));
    }
    return icon;
}

// Repeats without seams: the dot grid divides the tile.
QImage DrawPanelTile() {
    QImage tile(64, 64, QImage::Format_RGB32);
    tile.fill(art::kPanel);
    QPainter p(&tile);
    for (int y = 3; y < 64; y += 8)
        for (int x = 3; x < 64; x += 8) p.fillRect(x, y, 2, 2, art::kPanelDot);
    return tile;
}

bool Write(const QImage& image, const QString& path, const char* format) {
    // Bitmaps of the library are 24-bit; Qt writes RGB32 images as such.
    const QImage toWrite =
        qstrcmp(format, "BMP") == 0 ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (toWrite.save(path, format)) return true;
    std::fprintf(stderr, "lh_drawuiart: cannot write %s\n", qPrintable(path));
    return false;
}

// Scaled down from the drawn icon: its ring and dot are made to stay readable.
bool WriteFavicon(const QImage& icon, const QString& path) {
    QList<QImage> sizes;
    for (int side : {16, 32, 48}) {
        sizes.append(icon.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (WriteIcoFile(sizes, path)) return true;
    std::fprintf(stderr, "lh_drawuiart: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lh_drawuiart <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) return 1;
    const bool ok = Write(DrawLensIcon(true), out.filePath("icon-128.png"), "PNG") &&
                    Write(DrawLensIcon(false), out.filePath("icon-149.png"), "PNG") &&
                    Write(DrawPanelTile(), out.filePath("bitmap-223.bmp"), "BMP") &&
                    WriteFavicon(DrawLensIcon(true), out.filePath("favicon.ico"));
    return ok ? 0 : 1;
}
