#pragma once
// The animation control: plays an animation of the resource library once,
// from its first frame to its last, and keeps showing the last frame.
#include <memory>

#include <QBuffer>
#include <QLabel>
#include <QMovie>

class CAnimationControl : public QLabel {
    Q_OBJECT
public:
    explicit CAnimationControl(QWidget* parent = nullptr);
    ~CAnimationControl() override;

    // Opens animation `number` and plays it once; false (and nothing shown)
    // when the animation is missing or unreadable.
    bool PlayOnce(int number);
    // Stops playing; the frame shown stays.
    void Stop();

    // The animation opened last (0: none).
    int AnimationNumber() const { return m_number; }

private:
    void OnFrameChanged(int frame);

    int m_number = 0;
    // The movie reads from the buffer for as long as it plays.
    std::unique_ptr<QBuffer> m_bytes;
    std::unique_ptr<QMovie> m_movie;
};
