/*
 * Paints the wizard's pictures with QPainter on transparent images and returns them by value, with
 * no state kept between calls. Blank supplies the canvas for the public functions, and DrawLens
 * adds the camera's glass to the big picture. Shapes go down back to front, so a later one covers
 * what lies under it and the order of the draw calls is part of the design.
 */
#include "BuiltinArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

QImage Blank(QSize size) {
    // A new QImage holds undefined pixels, so the fill has to come before any painting.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A camera lens seen from the front: dark rim, glass rings and a highlight.
void DrawLens(QPainter& p, QPointF centre, qreal radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(28, 38, 58));
    p.drawEllipse(centre, radius, radius);
    // The bright focal point sits up and to the left, about 0.32 of the radius from the centre,
    // well inside the gradient's own circle of 0.78.
    QRadialGradient glass(centre, radius * 0.78, centre + QPointF(-radius * 0.2, -radius * 0.25));
    glass.setColorAt(0, QColor(120, 190, 235));
    glass.setColorAt(0.6, QColor(30, 80, 140));
    glass.setColorAt(1, QColor(10, 25, 50));
    p.setBrush(glass);
    p.drawEllipse(centre, radius * 0.78, radius * 0.78);
    p.setBrush(QColor(8, 14, 28));
    p.drawEllipse(centre, radius * 0.3, radius * 0.3);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(centre + QPointF(-radius * 0.28, -radius * 0.3), radius * 0.12, radius * 0.12);
}

}  // namespace

QImage DefaultWizardPicture(QSize size) {
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(18, 64, 120));
    sky.setColorAt(1, QColor(78, 150, 205));
    p.fillRect(image.rect(), sky);

    // Faint circles spreading from the camera, like the picture going out.
    p.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 5; ++ring) {
        // The alpha falls from 51 for the first ring to 15 for the fifth; a seventh ring would
        // take it below zero, which is no valid colour.
        p.setPen(QPen(QColor(255, 255, 255, 60 - ring * 9), 2));
        p.drawEllipse(QPointF(w / 2, h * 0.36), w * 0.18 * ring, w * 0.18 * ring);
    }

    // The camera body on its stand.
    const QPointF centre(w / 2, h * 0.36);
    const qreal radius = w * 0.26;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 246));
    p.drawRoundedRect(
        QRectF(centre.x() - radius * 1.25, centre.y() - radius * 1.2, radius * 2.5, radius * 2.4),
        radius * 0.5, radius * 0.5);
    p.setBrush(QColor(200, 210, 222));
    p.drawRect(QRectF(centre.x() - w * 0.03, centre.y() + radius * 1.2, w * 0.06, h * 0.14));
    p.drawRoundedRect(
        QRectF(centre.x() - w * 0.22, centre.y() + radius * 1.2 + h * 0.14, w * 0.44, h * 0.035), 4,
        4);
    DrawLens(p, centre, radius);
    p.setBrush(QColor(230, 60, 50));
    p.drawEllipse(centre + QPointF(radius * 0.95, -radius * 0.85), radius * 0.1, radius * 0.1);

    // A wrench across the lower part: this is the maintenance program.
    p.save();
    // Moving the origin first makes the wrench turn about its own place and not about the
    // picture's corner. The negative angle lifts the jaw end.
    p.translate(w / 2, h * 0.8);
    p.rotate(-35);
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawRoundedRect(QRectF(-w * 0.32, -w * 0.045, w * 0.52, w * 0.09), w * 0.04, w * 0.04);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(w * 0.24, 0), w * 0.11, w * 0.11);
    QPainterPath notch;
    // The notch runs from 0.24 to 0.38 of the width, past the jaw's outer edge at 0.35, so the jaw
    // is left open at its end.
    notch.addRect(QRectF(w * 0.24, -w * 0.04, w * 0.14, w * 0.08));
    p.drawPath(jaw.subtracted(notch));
    p.restore();
    return image;
}

QImage RepairIcon() {
    QImage image = Blank({32, 32});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A gear.
    QPainterPath gear;
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        // Points are turned first and then moved to the middle of the icon: tooth 2, at 90
        // degrees, ends at (31, 16).
        turn.translate(16, 16);
        turn.rotate(tooth * 45.0);
        QPainterPath t;
        t.addRoundedRect(QRectF(-3, -15, 6, 8), 1.5, 1.5);
        gear.addPath(turn.map(t));
    }
    gear.addEllipse(QPointF(16, 16), 10.5, 10.5);
    // Teeth and disc overlap. The default odd-even rule would leave gaps there; with the winding
    // rule, simplified() joins them into one outline before the hole is cut.
    gear.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(QPointF(16, 16), 4, 4);
    p.setPen(QPen(QColor(40, 70, 110), 1));
    p.setBrush(QColor(90, 140, 200));
    p.drawPath(gear.simplified().subtracted(hole));
    return image;
}

QImage ModifyIcon() {
    QImage image = Blank({32, 32});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Two stacked parts and a green plus.
    p.setPen(QPen(QColor(110, 80, 30), 1));
    p.setBrush(QColor(225, 180, 95));
    // Half coordinates put the one-pixel pen exactly on a pixel row or column, which keeps the
    // edges sharp under antialiasing.
    p.drawRect(QRectF(3.5, 16.5, 14, 12));
    p.setBrush(QColor(240, 205, 130));
    p.drawRect(QRectF(9.5, 5.5, 14, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    p.drawRect(QRectF(23, 16, 4, 14));
    p.drawRect(QRectF(18, 21, 14, 4));
    return image;
}

QImage RemoveIcon() {
    QImage image = Blank({32, 32});
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A red disc with a white cross.
    p.setPen(QPen(QColor(130, 20, 20), 1));
    p.setBrush(QColor(210, 45, 40));
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    // The round caps reach 2 pixels past each end of the line, still well inside the disc.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    return image;
}
