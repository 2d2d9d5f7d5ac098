/*
 * Paints one picture in a widget. The setters only store a value and call update(), which queues a
 * repaint; paintEvent then works out place and pixels afresh through PictureRect and DrawnPicture,
 * so there is no cached result to keep in step.
 */
#include "WizardPicture.h"

#include <QPainter>

CWizardPicture::CWizardPicture(QWidget* parent) : QWidget(parent) {}

void CWizardPicture::SetPicture(const QImage& picture) {
    m_Picture = picture;
    update();
}

void CWizardPicture::SetStretch(bool stretch) {
    m_Stretch = stretch;
    update();
}

void CWizardPicture::SetCenter(bool center) {
    m_Center = center;
    update();
}

void CWizardPicture::SetTransparent(bool transparent) {
    m_Transparent = transparent;
    update();
}

QRect CWizardPicture::PictureRect() const {
    // Stretching overrides centring and does not keep the proportions.
    if (m_Stretch) return rect();
    QRect area(QPoint(0, 0), m_Picture.size());
    if (m_Center) area.moveCenter(rect().center());
    return area;
}

QImage CWizardPicture::DrawnPicture() const {
    if (!m_Transparent || m_Picture.isNull()) return m_Picture;
    // ARGB32 stores one QRgb per pixel, which the cast below relies on. The key is copied out
    // first because the loop clears its own pixel too.
    QImage image = m_Picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image;
}

void CWizardPicture::paintEvent(QPaintEvent*) {
    if (m_Picture.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_Stretch);
    painter.drawImage(PictureRect(), DrawnPicture());
}
