#include "FrameView.h"

#include <QPainter>

CFrameView::CFrameView(QWidget* parent) : QWidget(parent) {}

void CFrameView::ShowFrame(QImage frame) {
    m_frame = std::move(frame);
    // A frame covers every pixel, so nothing underneath needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_frame.isNull());
    update();
}

void CFrameView::paintEvent(QPaintEvent*) {
    if (m_frame.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_frame);
}
