// The main window's background, 640 x 400. The left part, all the narrow
// window shows, is the camera body: the name, a plate holding the recessed
// screen with the buttons below it, vents and the expand handle's slot. The
// right part, shown when the window widens, holds the tabs and the well the
// option panels sit in. A status bar runs along the bottom of both.
#include "Canvas.h"
#include "WindowArt.h"

namespace windowart {

namespace {

constexpr QRectF kPlate(23.5, 67.5, 204, 210);
// The screen's frame ends where the buttons begin.
const QRectF kScreenFrame = QRectF(kVideoArea).adjusted(-2, -2, 2, 0);
const QRectF kRailSlot = QRectF(kExpandRail).adjusted(-2, -2, 2, 2);

void PaintGrounds(QPainter& p) {
    const int bodyBottom = kStatusTop - 1;
    p.fillRect(QRect(0, 0, kNarrowWidth, bodyBottom),
               VerticalGradient(QRectF(0, 0, 1, bodyBottom), art::kGroundTop.lighter(112),
                                art::kGroundBottom.lighter(108)));
    // The tabs are blended against a flat ground: the gradient of the right
    // part ends above them.
    const int right = kBackgroundSize.width() - kNarrowWidth;
    p.fillRect(QRect(kNarrowWidth, 0, right, bodyBottom), kSideGround);
    p.fillRect(
        QRect(kNarrowWidth, 0, right, kTabStrip.top() - 5),
        VerticalGradient(QRectF(0, 0, 1, kTabStrip.top() - 5), art::kGroundTop, kSideGround));
}

// The body's right edge: a lit line and a dark one close the narrow window;
// in the wide one the options side lies a step lower, in the body's shadow.
void PaintSeam(QPainter& p) {
    const int bottom = kStatusTop - 1;
    p.fillRect(QRect(kNarrowWidth - 2, 0, 1, bottom), QColor(255, 255, 255, 28));
    p.fillRect(QRect(kNarrowWidth - 1, 0, 1, bottom), art::kGroundEdge);
    QLinearGradient shadow(kNarrowWidth, 0, kNarrowWidth + 8, 0);
    shadow.setColorAt(0, QColor(0, 0, 0, 110));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRect(kNarrowWidth, 0, 8, bottom), shadow);
}

void PaintHeader(QPainter& p) {
    DrawLens(p, QPointF(44, 39), 17, art::kRunning);
    p.setPen(art::kText);
    p.setFont(ArtFont(21, true));
    p.drawText(QPointF(70, 44), QStringLiteral("Lookhaven"));
    QFont small = ArtFont(9, true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(small);
    p.setPen(art::kIdle);
    p.drawText(QPointF(71, 58), QStringLiteral("WEBCAM SERVER"));
}

void PaintPlate(QPainter& p) {
    p.setPen(QPen(art::kGroundEdge, 1));
    p.setBrush(kBezel);
    p.drawRoundedRect(kPlate, 12, 12);
    p.setPen(QPen(QColor(255, 255, 255, 35), 1));
    p.drawLine(QPointF(kPlate.left() + 10, kPlate.top() + 1),
               QPointF(kPlate.right() - 10, kPlate.top() + 1));
    DrawRecess(p, kScreenFrame, 4, art::kLensDeep);
}

// Vent slots below the plate: the body's texture, and room for the eye to rest.
void PaintVents(QPainter& p) {
    p.setPen(Qt::NoPen);
    for (int y = 298; y <= 362; y += 8) {
        const QRectF slot(40, y, 170, 3);
        p.setBrush(QColor(255, 255, 255, 22));
        p.drawRoundedRect(slot.translated(0, 1), 1.5, 1.5);
        p.setBrush(art::kGroundEdge);
        p.drawRoundedRect(slot, 1.5, 1.5);
    }
}

void PaintOptionsSide(QPainter& p) {
    QFont label = ArtFont(10, true);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    p.setFont(label);
    p.setPen(art::kIdle);
    p.drawText(QPointF(kPanelWell.left(), 40), QStringLiteral("OPTIONS"));
    p.fillRect(QRectF(kPanelWell.left(), 46, 24, 2), art::kRunning);

    // A rim in the panels' own top tone around their well: the selected tab
    // runs into it without a line between them.
    const QRectF rim = QRectF(kPanelWell).adjusted(-4, -4, 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 24));
    p.drawRoundedRect(rim.adjusted(-1, -1, 1, 1).translated(0.5, 0.5), 6, 6);
    p.setPen(QPen(art::kGroundEdge, 1));
    p.setBrush(art::kGroundTop);
    p.drawRoundedRect(rim.adjusted(-0.5, -0.5, 0.5, 0.5), 5, 5);
    p.fillRect(QRect(kTabStrip.left(), int(rim.top()) - 1, kTabStrip.width(), 3), art::kGroundTop);
    // The panel sits one step below the rim at its sides and bottom.
    p.setPen(QPen(art::kGroundEdge, 1));
    const QRectF well = QRectF(kPanelWell).adjusted(-0.5, 0, 0.5, 0.5);
    p.drawPolyline(
        QPolygonF({well.topLeft(), well.bottomLeft(), well.bottomRight(), well.topRight()}));
}

void PaintStatusBar(QPainter& p) {
    const int width = kBackgroundSize.width();
    const int height = kBackgroundSize.height() - kStatusTop;
    p.fillRect(QRect(0, kStatusTop - 1, width, 1), art::kGroundEdge);
    p.fillRect(QRect(0, kStatusTop, width, height),
               VerticalGradient(QRectF(0, kStatusTop, 1, height), art::kPanel, art::kGroundEdge));
    p.fillRect(QRect(0, kStatusTop, width, 1), QColor(255, 255, 255, 18));
}

}  // namespace

QImage DrawBackground() {
    QImage image(kBackgroundSize, QImage::Format_RGB32);
    QPainter p(&image);
    PaintGrounds(p);
    PaintSeam(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintHeader(p);
    PaintPlate(p);
    PaintVents(p);
    DrawRecess(p, kRailSlot, 5, kRailGround);
    PaintOptionsSide(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    PaintStatusBar(p);
    return image;
}

}  // namespace windowart
