#pragma once
// Drawing helpers every piece of the window's artwork shares.
#include <functional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace windowart {

using Shape = std::function<void(QPainter&, const QRectF&)>;

// A see-through bitmap: `shape` is drawn smoothed over the flat `ground` the
// piece sits on in the window, and whatever it leaves (nearly) uncovered
// becomes exact magenta. Edges thus fade into the ground, never into magenta,
// and no pink fringe shows once the magenta is cut away.
QImage KeyedBitmap(QSize size, const QColor& ground, const Shape& shape);

// An image with alpha, drawn smoothed: icons and the cursor.
QImage AlphaImage(QSize size, const Shape& shape);

// The program's type: DejaVu Sans at a pixel size.
QFont ArtFont(qreal pixelSize, bool bold);

// A lens seen from the front: a coloured ring, deep glass and a glint.
void DrawLens(QPainter& p, const QPointF& centre, qreal radius, const QColor& ring);

// A sunken frame around `box`: shaded at the top and left, lit at the bottom
// and right, as if the box were set into the body.
void DrawRecess(QPainter& p, const QRectF& box, qreal radius, const QColor& fill);

// A vertical gradient between two colours over `box`.
QLinearGradient VerticalGradient(const QRectF& box, const QColor& top, const QColor& bottom);

}  // namespace windowart
