#pragma once
// The video area: shows the last frame stretched to the widget's whole size.
// Scaling is nearest-neighbour; a frame is painted many times a second and
// smoothing would cost more than it shows.
#include <QImage>
#include <QWidget>

class CFrameView : public QWidget {
    Q_OBJECT
public:
    explicit CFrameView(QWidget* parent = nullptr);

    void ShowFrame(QImage frame);
    const QImage& Frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
};
