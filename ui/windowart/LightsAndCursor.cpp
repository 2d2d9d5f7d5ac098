// The status bar's two indicator lights and the video area's cursor.
#include <QPainterPath>
#include <QRadialGradient>

#include "Canvas.h"
#include "WindowArt.h"

namespace windowart {

QImage DrawLight(bool on, const QColor& glow) {
    return AlphaImage({kLightSize, kLightSize}, [on, glow](QPainter& p, const QRectF& box) {
        const QPointF c = box.center();
        p.setPen(QPen(art::kGroundEdge, 1));
        p.setBrush(art::kGroundTop.lighter(130));
        p.drawEllipse(c, 6, 6);

        // A lit lens is brightest in its middle; an unlit one is dull glass.
        QRadialGradient lens(c + QPointF(-1, -1), 5);
        lens.setColorAt(0, on ? glow.lighter(160) : art::kIdle.darker(130));
        lens.setColorAt(0.6, on ? glow : art::kGroundBottom.lighter(130));
        lens.setColorAt(1, on ? glow.darker(150) : art::kGroundEdge);
        p.setPen(Qt::NoPen);
        p.setBrush(lens);
        p.drawEllipse(c, 4.5, 4.5);

        p.setBrush(QColor(255, 255, 255, on ? 200 : 90));
        p.drawEllipse(c + QPointF(-1.6, -1.6), 1.3, 1);
    });
}

// A viewfinder: four corner brackets and a dot at the hot spot. Every stroke is
// drawn dark and wide first, then light and narrow over it, so the reticle
// reads on bright and dark pictures alike.
QImage DrawCursor() {
    return AlphaImage({kCursorSize, kCursorSize}, [](QPainter& p, const QRectF&) {
        // Pixel (16, 16) is the hot spot; its centre is at 16.5.
        const QPointF hot(16.5, 16.5);
        QPainterPath brackets;
        const qreal outer = 11;
        const qreal arm = 5;
        for (int sx : {-1, 1}) {
            for (int sy : {-1, 1}) {
                const QPointF corner = hot + QPointF(sx * outer, sy * outer);
                brackets.moveTo(corner + QPointF(0, -sy * arm));
                brackets.lineTo(corner);
                brackets.lineTo(corner + QPointF(-sx * arm, 0));
            }
        }
        const struct {
            QColor colour;
            qreal width;
            qreal dot;
        } passes[] = {{QColor(10, 16, 22), 4.6, 3.4}, {art::kText, 1.8, 1.9}};
        for (const auto& pass : passes) {
            p.setPen(QPen(pass.colour, pass.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(brackets);
            p.setPen(Qt::NoPen);
            p.setBrush(pass.colour);
            p.drawEllipse(hot, pass.dot, pass.dot);
        }
    });
}

}  // namespace windowart
