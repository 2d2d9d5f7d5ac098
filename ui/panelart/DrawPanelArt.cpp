// Build-time tool: draws the option panels' artwork in the program's look
// (ArtPalette.h) as 24-bit BMP files, one per bitmap of the resource library.
//
//   lh_drawpanelart <output folder>
//
// Writes bitmap-<number>.bmp for the panels' backgrounds (159 server, 222
// video), the server status pictures (206 stopped, 207 running) and the
// panels' buttons, each with its hover variant (PanelArt.h). Shapes are drawn
// smoothed over the panel's ground; what lies outside them is magenta, the
// colour the program leaves out.
#include <cstdio>
#include <functional>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ArtPalette.h"
#include "PanelArt.h"

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

// The shape drawn smoothed over the panel ground; pixels the shape does not
// touch become magenta.
QImage OnTransparent(QSize size, const Draw& draw) {
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(art::kPanel);
    {
        QPainter p(&bitmap);
        p.drawImage(0, 0, shape);
    }
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* alpha = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            if (qAlpha(alpha[x]) == 0) out[x] = art::kTransparent.rgb();
        }
    }
    return bitmap;
}

// The face every button shares: a rounded slate plate, lit teal while hovered.
void Plate(QPainter& p, const QRectF& box, bool hover) {
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0, hover ? art::kGroundTop.lighter(135) : art::kGroundTop);
    face.setColorAt(1, hover ? art::kGroundBottom.lighter(130) : art::kGroundBottom);
    p.setPen(QPen(hover ? art::kRunning : art::kGroundEdge.lighter(180), 1.2));
    p.setBrush(face);
    p.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 5, 5);
}

QColor Glyph(bool hover) { return hover ? art::kRunning.lighter(120) : art::kText; }

QImage MenuButton(bool hover) {
    return OnTransparent({kMenuButtonWidth, kButtonHeight}, [hover](QPainter& p, const QRectF& box) {
        Plate(p, box, hover);
        // The menu mark: a small chevron at the right end.
        const qreal x = box.right() - 12;
        const qreal y = box.center().y();
        p.setPen(QPen(Glyph(hover), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(x - 4, y - 2), QPointF(x, y + 2), QPointF(x + 4, y - 2)}));
    });
}

QImage SquareButton(bool hover, const Draw& glyph) {
    return OnTransparent({kButtonHeight, kButtonHeight}, [hover, glyph](QPainter& p, const QRectF& box) {
        Plate(p, box, hover);
        p.setPen(QPen(Glyph(hover), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        glyph(p, box);
    });
}

void FolderGlyph(QPainter& p, const QRectF&) {
    QPainterPath folder;
    folder.moveTo(5.5, 8);
    folder.lineTo(10, 8);
    folder.lineTo(11.5, 9.5);
    folder.lineTo(18.5, 9.5);
    folder.lineTo(18.5, 17);
    folder.lineTo(5.5, 17);
    folder.closeSubpath();
    p.drawPath(folder);
}

void SlidersGlyph(QPainter& p, const QRectF&) {
    for (int i = 0; i < 3; ++i) {
        const qreal y = 7.5 + i * 4.5;
        p.drawLine(QPointF(6, y), QPointF(18, y));
        const qreal knob = i == 1 ? 14 : 9;
        p.save();
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(knob, y), 1.8, 1.8);
        p.restore();
    }
}

void FontGlyph(QPainter& p, const QRectF&) {
    p.drawPolyline(QPolygonF({QPointF(7, 16), QPointF(11.5, 6), QPointF(16, 16)}));
    p.drawLine(QPointF(8.8, 12.5), QPointF(14.2, 12.5));
    p.fillRect(QRectF(6, 18, 12, 2), art::kStopped);
}

// An arrow head pointing along `angle` degrees (0 = up, clockwise).
Draw ArrowGlyph(qreal angle) {
    return [angle](QPainter& p, const QRectF& box) {
        p.save();
        p.translate(box.center());
        p.rotate(angle);
        p.setBrush(p.pen().color());
        p.drawPolygon(QPolygonF({QPointF(0, -5), QPointF(5, 3), QPointF(-5, 3)}));
        p.restore();
    };
}

void CentreGlyph(QPainter& p, const QRectF& box) {
    p.drawEllipse(box.center(), 5, 5);
    p.setBrush(p.pen().color());
    p.drawEllipse(box.center(), 1.6, 1.6);
}

// The server's state in the panel's corner: a red badge with a stop square,
// or a green one sending waves.
QImage StatusPicture(bool running) {
    return OnTransparent({kStatusSize, kStatusSize}, [running](QPainter& p, const QRectF& box) {
        const QPointF centre = box.center();
        p.setPen(QPen(art::kGroundEdge, 2));
        p.setBrush(running ? art::kLive : art::kStopped);
        p.drawEllipse(centre, 14, 14);
        p.setPen(QPen(art::kText, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        if (running) {
            p.setBrush(art::kText);
            p.drawEllipse(centre + QPointF(0, 4), 2, 2);
            p.setBrush(Qt::NoBrush);
            for (int r : {6, 10}) {
                p.drawArc(QRectF(centre.x() - r, centre.y() + 4 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(art::kText);
            p.drawRoundedRect(QRectF(centre.x() - 5, centre.y() - 5, 10, 10), 1.5, 1.5);
        }
    });
}

// The panel's ground: the dot grid of the program's panels, a header band
// with a teal rule, and a slightly lighter card behind each group of fields.
QImage Background(const QList<QRect>& cards) {
    QImage ground(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    ground.fill(art::kPanel);
    QPainter p(&ground);
    for (int y = 3; y < kPanelHeight; y += 8)
        for (int x = 3; x < kPanelWidth; x += 8) p.fillRect(x, y, 2, 2, art::kPanelDot);

    QLinearGradient header(0, 0, 0, kHeaderHeight);
    header.setColorAt(0, art::kGroundTop);
    header.setColorAt(1, art::kGroundBottom);
    p.fillRect(0, 0, kPanelWidth, kHeaderHeight, header);
    p.fillRect(0, kHeaderHeight, kPanelWidth, 2, art::kRunning);

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(art::kGroundEdge, 1));
    p.setBrush(QColor(art::kGroundTop.red(), art::kGroundTop.green(), art::kGroundTop.blue(), 200));
    for (const QRect& card : cards) p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    return ground;
}

bool Write(const QImage& image, const QDir& out, int number) {
    const QString path = out.filePath(QStringLiteral("bitmap-%1.bmp").arg(number));
    if (image.convertToFormat(QImage::Format_RGB32).save(path, "BMP")) return true;
    std::fprintf(stderr, "lh_drawpanelart: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lh_drawpanelart <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) return 1;

    struct Item {
        int number;
        QImage image;
    };
    const Draw arrows[] = {ArrowGlyph(0), ArrowGlyph(180), ArrowGlyph(270), ArrowGlyph(90)};
    const int arrowBitmaps[] = {kUpBitmap, kDownBitmap, kLeftBitmap, kRightBitmap};
    QList<Item> items = {
        {159, Background(kServerCards)},
        {222, Background(kVideoCards)},
        {206, StatusPicture(false)},
        {207, StatusPicture(true)},
        {kMenuBitmap, MenuButton(false)},
        {kMenuBitmap + 1, MenuButton(true)},
        {kBrowseBitmap, SquareButton(false, FolderGlyph)},
        {kBrowseBitmap + 1, SquareButton(true, FolderGlyph)},
        {kPropertiesBitmap, SquareButton(false, SlidersGlyph)},
        {kPropertiesBitmap + 1, SquareButton(true, SlidersGlyph)},
        {kFontBitmap, SquareButton(false, FontGlyph)},
        {kFontBitmap + 1, SquareButton(true, FontGlyph)},
        {kCentreBitmap, SquareButton(false, CentreGlyph)},
        {kCentreBitmap + 1, SquareButton(true, CentreGlyph)},
    };
    for (int i = 0; i < 4; ++i) {
        items.append({arrowBitmaps[i], SquareButton(false, arrows[i])});
        items.append({arrowBitmaps[i] + 1, SquareButton(true, arrows[i])});
    }
    for (const Item& item : items) {
        if (!Write(item.image, out, item.number)) return 1;
    }
    return 0;
}
