// The option tabs above the panel well. The selected tab stands full height
// and runs into the well's rim in the panels' top tone; the others sit lower
// and darker, recessed behind it, with a dark line where they meet the rim.
#include <QPainterPath>

#include "Canvas.h"
#include "WindowArt.h"

namespace windowart {

namespace {

QPainterPath TabOutline(const QRectF& box, qreal radius) {
    // Rounded at the top only: the bottom edge joins the rim below.
    QPainterPath path;
    path.moveTo(box.bottomLeft());
    path.lineTo(box.left(), box.top() + radius);
    path.quadTo(box.topLeft(), QPointF(box.left() + radius, box.top()));
    path.lineTo(box.right() - radius, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
    path.lineTo(box.bottomRight());
    return path;
}

}  // namespace

QImage DrawTab(const QString& label, int width, TabLook look) {
    return KeyedBitmap(
        {width, kTabHeight}, kSideGround, [&label, look](QPainter& p, const QRectF& box) {
            const bool selected = look == TabLook::Selected;
            const bool hover = look == TabLook::Hover;
            // Recessed tabs leave a pixel of ground at each side and two at the top.
            const QRectF shape = selected ? box : box.adjusted(1, 2, -1, 0);
            const QPainterPath outline = TabOutline(shape, 5);

            QColor top = art::kGroundTop.lighter(135);
            QColor bottom = art::kGroundTop;  // the rim's and the panels' top tone
            if (!selected) {
                top = hover ? art::kGroundTop.lighter(125) : art::kPanel;
                bottom = hover ? art::kGroundTop : art::kGroundEdge.lighter(120);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(VerticalGradient(shape, top, bottom));
            p.drawPath(outline);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(hover ? art::kRunning.darker(110) : art::kGroundEdge, 1));
            p.drawPath(TabOutline(shape.adjusted(0.5, 0.5, -0.5, 0), 4.5));
            if (selected) {
                p.fillRect(QRectF(shape.left() + 4, shape.top() + 1, shape.width() - 8, 2),
                           art::kRunning);
            } else {
                p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), art::kGroundEdge);
            }

            p.setFont(ArtFont(11, true));
            p.setPen(selected || hover ? art::kText : art::kIdle.lighter(115));
            p.drawText(shape.adjusted(0, selected ? 2 : 0, 0, 0), Qt::AlignCenter, label);
        });
}

}  // namespace windowart
