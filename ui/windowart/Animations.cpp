// The video area's two animations, 180 x 148 each, in a dark well: a lens
// whose iris closes to a still "stopped" picture (a grey ring and a coral stop
// mark), and the iris opening while a teal ring sweeps round for a start.
#include <cmath>

#include <QPainterPath>
#include <QRadialGradient>

#include "Canvas.h"
#include "WindowArt.h"

namespace windowart {

namespace {

constexpr QSize kFrameSize = kVideoArea.size();
constexpr int kFrames = 16;
constexpr int kBlades = 7;
const QPointF kCentre(kFrameSize.width() / 2.0, kFrameSize.height() / 2.0);
constexpr qreal kRingRadius = 58;
constexpr qreal kIrisRadius = 46;

qreal EaseInOut(qreal t) {
    return t * t * (3 - 2 * t);
}

// How far frame `index` of `count` is through the animation, 0 to 1.
qreal Progress(int index, int count) {
    return qreal(index) / (count - 1);
}

QColor Mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t);
}

void PaintWell(QPainter& p) {
    QRadialGradient well(kCentre, 110);
    well.setColorAt(0, art::kGroundBottom);
    well.setColorAt(1, art::kLensDeep);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(kFrameSize)), well);
}

// The lens body: a thick ring in `ring`'s colour around the iris.
void PaintBarrel(QPainter& p, const QColor& ring) {
    p.setPen(QPen(art::kGroundEdge, 2));
    p.setBrush(VerticalGradient(QRectF(0, kCentre.y() - kRingRadius, 1, 2 * kRingRadius),
                                art::kGroundTop.lighter(150), art::kGroundBottom));
    p.drawEllipse(kCentre, kRingRadius, kRingRadius);
    p.setPen(QPen(ring, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kCentre, kRingRadius - 6, kRingRadius - 6);
}

// The iris, `open` from 0 (shut) to 1 (wide): glass shows through a polygon
// of kBlades sides whose edges run on as the seams between the blades.
void PaintIris(QPainter& p, qreal open) {
    QRadialGradient glass(kCentre + QPointF(-12, -12), kIrisRadius * 1.3);
    glass.setColorAt(0, art::kLensGlass.lighter(130));
    glass.setColorAt(1, art::kLensDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(kCentre, kIrisRadius, kIrisRadius);

    const qreal aperture = kIrisRadius * 0.92 * open;
    const qreal twist = (1 - open) * 50 * M_PI / 180;  // blades turn as they close
    QPolygonF opening;
    for (int i = 0; i < kBlades; ++i) {
        const qreal angle = twist + 2 * M_PI * i / kBlades;
        opening << kCentre + aperture * QPointF(std::cos(angle), std::sin(angle));
    }
    QPainterPath disc;
    disc.addEllipse(kCentre, kIrisRadius, kIrisRadius);
    QPainterPath hole;
    hole.addPolygon(opening);
    hole.closeSubpath();
    const QPainterPath blades = open > 0 ? disc.subtracted(hole) : disc;

    QRadialGradient metal(kCentre, kIrisRadius);
    metal.setColorAt(0, art::kIdle.darker(170));
    metal.setColorAt(1, art::kGroundTop);
    p.setBrush(metal);
    p.drawPath(blades);

    // Each seam leaves a corner of the opening along the side before it.
    p.save();
    p.setClipPath(disc);
    for (int i = 0; i < kBlades; ++i) {
        const qreal angle = twist + 2 * M_PI * i / kBlades;
        const qreal along = angle + M_PI / 2 - M_PI / kBlades;
        const QPointF from = opening[i];
        const QPointF to = from + 2 * kIrisRadius * QPointF(std::cos(along), std::sin(along));
        p.setPen(QPen(art::kGroundEdge, 1.6));
        p.drawLine(from, to);
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.drawLine(from + QPointF(1, 1), to + QPointF(1, 1));
    }
    p.restore();
    p.setPen(QPen(art::kGroundEdge, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kCentre, kIrisRadius, kIrisRadius);
}

// The still "stopped" mark, grown to `size` (0 to 1).
void PaintStopMark(QPainter& p, qreal size) {
    if (size <= 0) return;
    const qreal half = 14 * size;
    p.setPen(QPen(art::kLensDeep, 3));
    p.setBrush(art::kStopped);
    p.drawRoundedRect(QRectF(kCentre.x() - half, kCentre.y() - half, 2 * half, 2 * half), 4 * size,
                      4 * size);
    p.setPen(QPen(art::kText, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(
        QRectF(kCentre.x() - half + 4, kCentre.y() - half + 4, 2 * half - 8, 2 * half - 8),
        2 * size, 2 * size);
}

QImage Frame(const std::function<void(QPainter&)>& paint) {
    QImage frame(kFrameSize, QImage::Format_RGB32);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    PaintWell(p);
    paint(p);
    return frame;
}

}  // namespace

QList<QImage> DrawStoppingFrames() {
    // The iris closes over the first three quarters; then the stop mark grows.
    constexpr qreal kClosedAt = 0.75;
    QList<QImage> frames;
    for (int i = 0; i < kFrames; ++i) {
        const qreal t = Progress(i, kFrames);
        const qreal closing = EaseInOut(std::min(1.0, t / kClosedAt));
        frames.append(Frame([&](QPainter& p) {
            PaintBarrel(p, Mix(art::kRunning, art::kIdle, closing));
            PaintIris(p, 1 - closing);
            PaintStopMark(p, EaseInOut(std::max(0.0, (t - kClosedAt) / (1 - kClosedAt))));
        }));
    }
    return frames;
}

QList<QImage> DrawStartingFrames() {
    QList<QImage> frames;
    for (int i = 0; i < kFrames; ++i) {
        const qreal t = Progress(i, kFrames);
        frames.append(Frame([&](QPainter& p) {
            PaintBarrel(p, art::kIdle);
            // A teal ring sweeps round from the top, clockwise, over the grey.
            const qreal ring = kRingRadius - 6;
            p.setPen(QPen(art::kRunning, 4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(kCentre.x() - ring, kCentre.y() - ring, 2 * ring, 2 * ring), 90 * 16,
                      -qRound(360 * 16 * t));
            PaintIris(p, EaseInOut(t));
        }));
    }
    return frames;
}

}  // namespace windowart
