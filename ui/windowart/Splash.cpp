// The splash: a light card with a teal band along its foot, and the lens
// badge overlapping its left end. The splash window takes the shape of every
// pixel that is not magenta, so the silhouette is drawn with hard edges;
// smoothing is used only inside it. The window writes its texts in dark type
// into kSplashTextRect, which stays plain and light.
#include <QPainterPath>

#include "Canvas.h"
#include "WindowArt.h"

namespace windowart {

namespace {

const QColor kCard(0xEE, 0xF2, 0xF5);
constexpr QRect kCardBox(40, 50, 380, 100);
constexpr qreal kBandHeight = 14;
const QPointF kBadgeCentre(62, 100);
constexpr qreal kBadgeRadius = 58;

void PaintSilhouette(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient card(0, kCardBox.top(), 0, kCardBox.bottom() + 1);
    const qreal band = 1 - kBandHeight / kCardBox.height();
    card.setColorAt(0, kCard);
    card.setColorAt(band - 0.001, kCard);
    card.setColorAt(band, art::kRunning);
    card.setColorAt(1, art::kRunning);
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(kCardBox, 12, 12);

    p.setBrush(art::kGroundBottom);
    p.drawEllipse(kBadgeCentre, kBadgeRadius, kBadgeRadius);
}

void PaintInside(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The badge: a lit rim inside its hard edge, and the program's lens.
    p.setPen(QPen(art::kGroundTop.lighter(150), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kBadgeCentre, kBadgeRadius - 4, kBadgeRadius - 4);
    DrawLens(p, kBadgeCentre, 40, art::kRunning);

    QFont caption = ArtFont(10, true);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(caption);
    p.setPen(art::kRunning.darker(160));
    p.drawText(QPointF(kSplashTextRect.left() + 6, 74), QStringLiteral("LOOKHAVEN"));
    p.fillRect(QRectF(kSplashTextRect.left() + 6, 79, 28, 2), art::kRunning);
}

}  // namespace

QImage DrawSplash() {
    QImage splash(kSplashSize, QImage::Format_RGB32);
    splash.fill(art::kTransparent);
    QPainter p(&splash);
    PaintSilhouette(p);
    PaintInside(p);
    return splash;
}

}  // namespace windowart
