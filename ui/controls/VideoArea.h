#pragma once
// The main window's video area: the frames the capture engine paints, and a
// click on it (reported as `clicked`) asks for a snapshot preview.
#include "FrameView.h"

class CVideoArea : public CFrameView {
    Q_OBJECT
public:
    explicit CVideoArea(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
