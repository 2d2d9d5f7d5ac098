#include "VideoArea.h"

#include <QMouseEvent>

CVideoArea::CVideoArea(QWidget* parent) : CFrameView(parent) {}

void CVideoArea::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged out of the area and released elsewhere is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    CFrameView::mouseReleaseEvent(event);
}
