#pragma once
// The program's push button: a bitmap of the resource library, another one
// while the mouse is over it, magenta see-through, an optional text drawn over
// the bitmap, a tool tip, and a greyed look when disabled. An arrow button can
// repeat while held: it reports `repeated` at the press and then every
// kRepeatIntervalMs until released.
//
// Layouts name it "CSkinButton" and give the bitmaps by number with the
// properties normalBitmap and hoverBitmap.
#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>

class CSkinButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int normalBitmap READ NormalBitmap WRITE SetNormalBitmap)
    Q_PROPERTY(int hoverBitmap READ HoverBitmap WRITE SetHoverBitmap)
    Q_PROPERTY(bool repeatWhileHeld READ RepeatsWhileHeld WRITE SetRepeatWhileHeld)
public:
    static constexpr int kRepeatIntervalMs = 200;

    explicit CSkinButton(QWidget* parent = nullptr);

    // 0 means none: without a normal bitmap the button draws a plain frame.
    void SetNormalBitmap(int number);
    void SetHoverBitmap(int number);
    int NormalBitmap() const { return m_normalNumber; }
    int HoverBitmap() const { return m_hoverNumber; }

    void SetRepeatWhileHeld(bool repeat) { m_repeatWhileHeld = repeat; }
    bool RepeatsWhileHeld() const { return m_repeatWhileHeld; }

    bool IsHovered() const { return m_hovered; }
    QSize sizeHint() const override;

signals:
    void repeated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StopRepeating();

    int m_normalNumber = 0;
    int m_hoverNumber = 0;
    QPixmap m_normal;
    QPixmap m_hover;
    bool m_hovered = false;
    bool m_repeatWhileHeld = false;
    QTimer m_repeat;
};
