/*
 * Turns drawing callbacks into finished images and supplies the shapes, type and gradient that the
 * artwork has in common. AlphaImage runs a callback on a clear image; KeyedBitmap builds on it and
 * uses the result twice, as the picture laid over the ground and as the coverage that decides
 * which pixels become magenta. The other helpers work for a painter the caller owns, and the two
 * that draw put its state back afterwards.
 */
#include "Canvas.h"

#include <QRadialGradient>

#include "ArtPalette.h"

namespace windowart {

namespace {

// Coverage below this is cut away with the magenta rather than kept as a
// nearly invisible speck of ground colour around the shape.
constexpr int kKeepAlpha = 40;

}  // namespace

// Painting happens in the premultiplied format, which Qt blends fastest; callers receive plain
// ARGB32, whose colours are not scaled by alpha.
QImage AlphaImage(QSize size, const Shape& shape) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended in.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    shape(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage KeyedBitmap(QSize size, const QColor& ground, const Shape& shape) {
    const QImage drawn = AlphaImage(size, shape);
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(ground);
    {
        // The inner scope ends this painter before the loop below writes to the same pixels
        // directly.
        QPainter p(&bitmap);
        p.drawImage(0, 0, drawn);
    }
    const QRgb magenta = art::kTransparent.rgb();
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* coverage = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Alpha 39 of 255 is cut away; alpha 40 stays, as about 16 percent shape over 84
            // percent ground.
            if (qAlpha(coverage[x]) < kKeepAlpha) out[x] = magenta;
        }
    }
    return bitmap;
}

QFont ArtFont(qreal pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixel sizes are whole numbers, so a fractional request is rounded.
    font.setPixelSize(qRound(pixelSize));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// All measures scale with the radius: at 17, the glass gets a radius of about 12.6 and the outer
// edge a pen of about 2.
void DrawLens(QPainter& p, const QPointF& centre, qreal radius, const QColor& ring) {
    p.save();
    p.setPen(QPen(art::kGroundEdge, radius * 0.06 + 1));
    p.setBrush(ring);
    p.drawEllipse(centre, radius, radius);

    const qreal glassRadius = radius * 0.74;
    QRadialGradient glass(centre + QPointF(-glassRadius * 0.3, -glassRadius * 0.3),
                          glassRadius * 1.2);
    glass.setColorAt(0, art::kLensGlass);
    glass.setColorAt(1, art::kLensDeep);
    p.setPen(QPen(art::kGroundEdge, radius * 0.04 + 0.5));
    p.setBrush(glass);
    p.drawEllipse(centre, glassRadius, glassRadius);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(centre + QPointF(-glassRadius * 0.38, -glassRadius * 0.38), glassRadius * 0.22,
                  glassRadius * 0.15);
    p.restore();
}

void DrawRecess(QPainter& p, const QRectF& box, qreal radius, const QColor& fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The lit lower-right lip first, then the shaded upper-left one over it,
    // shifted by a pixel: together they read as a rim cut into the body.
    p.setPen(Qt::NoPen);
    p.setBrush(art::kGroundTop.lighter(140));
    p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    p.setBrush(art::kGroundEdge);
    p.drawRoundedRect(box.adjusted(-1, -1, 0, 0), radius + 1, radius + 1);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

// Only the box's left edge counts, so a box 1 wide serves any width. Beyond its top and bottom the
// end colours simply continue.
QLinearGradient VerticalGradient(const QRectF& box, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

}  // namespace windowart
