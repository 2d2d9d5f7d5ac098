// The main window's push buttons: pause, start, stop and the expand handle.
// Hovered buttons brighten and take a teal outline; a latched pause sits
// pressed in with its bars lit; a disabled button goes flat and grey.
#include <QPainterPath>

#include "Canvas.h"
#include "WindowArt.h"

namespace windowart {

namespace {

// Colours and outline width of a button's body for one look; the symbol's colour comes separately
// from SymbolColour.
struct Face {
    QColor top;
    QColor bottom;
    QColor edge;
    qreal edgeWidth;
};

// Normal leaves the switch and shares the last return with any value not listed, so a face always
// comes back.
Face FaceFor(ButtonLook look) {
    switch (look) {
        case ButtonLook::Hover:
            return {art::kGroundTop.lighter(175), art::kGroundTop.lighter(125), art::kRunning, 1.6};
        case ButtonLook::Latched:  // pressed in: dark at the top, as if shaded by the rim
            return {art::kGroundEdge, art::kGroundBottom, art::kRunning.darker(140), 1.6};
        case ButtonLook::Disabled:
            // With top and bottom equal, the gradient in PaintFace turns into one flat colour.
            return {art::kGroundBottom, art::kGroundBottom, art::kGroundEdge, 1.2};
        case ButtonLook::Normal:
            break;
    }
    return {art::kGroundTop.lighter(145), art::kGroundBottom, art::kGroundEdge, 1.2};
}

// Paints the body that pause, stop and start share. It leaves its own pen and brush set on the
// painter, so each caller sets both again before drawing its symbol.
void PaintFace(QPainter& p, const QRectF& box, ButtonLook look, bool round) {
    const Face face = FaceFor(look);
    // A pen is centred on the path: the widest edge, 1.6, reaches 0.8 beyond it. One pixel of
    // inset therefore keeps the whole outline inside the bitmap.
    const QRectF inner = box.adjusted(1, 1, -1, -1);
    p.setPen(QPen(face.edge, face.edgeWidth));
    p.setBrush(VerticalGradient(inner, face.top, face.bottom));
    if (round) {
        p.drawEllipse(inner);
    } else {
        p.drawRoundedRect(inner, 7, 7);
    }
    // Latched and disabled faces get no lit line, as they are not meant to stand out from the
    // plate.
    if (look == ButtonLook::Normal || look == ButtonLook::Hover) {
        // A thin lit line along the top edge: the face bulges towards the light.
        p.setPen(QPen(QColor(255, 255, 255, look == ButtonLook::Hover ? 70 : 45), 1));
        p.setBrush(Qt::NoBrush);
        const QRectF lip = inner.adjusted(2, 1.5, -2, -2);
        if (round) {
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
            // runs from 40 to 140 degrees, centred on the top at 90.
            p.drawArc(lip, 40 * 16, 100 * 16);
        } else {
            p.drawLine(QPointF(lip.left() + 4, lip.top()), QPointF(lip.right() - 4, lip.top()));
        }
    }
}

// The caller chooses only the normal and hover colours; latched and disabled look alike on every
// button.
QColor SymbolColour(ButtonLook look, const QColor& normal, const QColor& hover) {
    switch (look) {
        case ButtonLook::Hover:
            return hover;
        case ButtonLook::Latched:
            return art::kRunning;
        case ButtonLook::Disabled:
            return kMuted;
        case ButtonLook::Normal:
            break;
    }
    return normal;
}

}  // namespace

// The ground is kBezel because the background fills the plate under these buttons with it; change
// one without the other and the smoothed edges show a rim of the wrong colour.
QImage DrawPauseButton(ButtonLook look) {
    return KeyedBitmap({kSmallButton, kSmallButton}, kBezel,
                       [look](QPainter& p, const QRectF& box) {
                           PaintFace(p, box, look, false);
                           p.setPen(Qt::NoPen);
                           p.setBrush(SymbolColour(look, art::kText, art::kRunning.lighter(130)));
                           const QPointF c = box.center();
                           // The bars span -6 to -1.5 and 1.5 to 6 around the centre, which leaves
                           // a gap of 3 pixels.
                           p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 7, 4.5, 14), 1.2, 1.2);
                           p.drawRoundedRect(QRectF(c.x() + 1.5, c.y() - 7, 4.5, 14), 1.2, 1.2);
                       });
}

QImage DrawStopButton(ButtonLook look) {
    return KeyedBitmap(
        {kSmallButton, kSmallButton}, kBezel, [look](QPainter& p, const QRectF& box) {
            PaintFace(p, box, look, false);
            p.setPen(Qt::NoPen);
            p.setBrush(SymbolColour(look, art::kStopped, art::kStopped.lighter(125)));
            const QPointF c = box.center();
            p.drawRoundedRect(QRectF(c.x() - 6.5, c.y() - 6.5, 13, 13), 2, 2);
        });
}

// The only round button: the corners outside the circle stay uncovered, so KeyedBitmap turns them
// magenta.
QImage DrawStartButton(ButtonLook look) {
    return KeyedBitmap(
        {kStartButton, kStartButton}, kBezel, [look](QPainter& p, const QRectF& box) {
            PaintFace(p, box, look, true);
            const QPointF c = box.center();
            // The teal ring says what the button does before the triangle is read.
            const QColor ring = SymbolColour(look, art::kRunning, art::kRunning.lighter(130));
            p.setPen(QPen(ring, look == ButtonLook::Hover ? 2.6 : 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 13.5, 13.5);

            // Shifted right a little: a triangle's weight lies towards its base.
            QPainterPath triangle;
            // The corners' x offsets, -4.5, -4.5 and 8, average about -0.3, so the centre of
            // gravity lies almost on the button's centre.
            triangle.moveTo(c.x() - 4.5, c.y() - 7.5);
            triangle.lineTo(c.x() + 8, c.y());
            triangle.lineTo(c.x() - 4.5, c.y() + 7.5);
            triangle.closeSubpath();
            // Outlining in the fill's own colour rounds the corners and adds 0.75 around. The tip
            // then ends near 8.75, clear of the ring, whose inner edge is at 12.2 when hovered.
            p.setPen(QPen(ring, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(ring);
            p.drawPath(triangle);
        });
}

// The arrow points right when `opens` is true and left otherwise; the rest of the handle depends
// on `hover` alone.
QImage DrawExpandButton(bool opens, bool hover) {
    const QSize size(kExpandRail.size());
    return KeyedBitmap(size, kRailGround, [opens, hover](QPainter& p, const QRectF& box) {
        // Half a pixel of inset puts the 1-pixel outline exactly on the bitmap's outermost pixels,
        // which keeps it sharp.
        const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hover ? art::kRunning : art::kGroundEdge.lighter(220), 1));
        QLinearGradient face(inner.topLeft(), inner.topRight());
        face.setColorAt(0, hover ? art::kGroundTop.lighter(190) : art::kGroundTop.lighter(150));
        face.setColorAt(1, hover ? art::kGroundTop.lighter(130) : art::kGroundTop);
        p.setBrush(face);
        p.drawRoundedRect(inner, 3.5, 3.5);

        // Grip ridges above and below the arrow.
        p.setPen(QPen(hover ? art::kText : art::kIdle, 1));
        // These heights are fixed and symmetrical about y = 36, while the arrow follows the box's
        // centre. A new rail height needs new numbers here.
        for (qreal y : {12.5, 16.5, 20.5, 51.5, 55.5, 59.5})
            p.drawLine(QPointF(2.5, y), QPointF(5.5, y));

        const qreal mid = box.center().y();
        // Only x changes with the direction: from tail 2.4 to tip 5.6 the arrow opens rightwards,
        // and swapping the two mirrors it about x = 4.
        const qreal tip = opens ? 5.6 : 2.4;
        const qreal tail = opens ? 2.4 : 5.6;
        p.setPen(QPen(hover ? art::kRunning.lighter(140) : art::kText, 1.6, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({QPointF(tail, mid - 5), QPointF(tip, mid), QPointF(tail, mid + 5)}));
    });
}

}  // namespace windowart
