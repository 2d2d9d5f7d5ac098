/*
 * Paints a button from up to two bitmaps and its own hover, pressed and focus state, and repeats a
 * signal on a timer while it is held. The enter and leave handlers keep the hover flag that
 * paintEvent reads to choose the bitmap. A press emits once and starts the timer; release,
 * disabling and hiding each stop it through StopRepeating.
 */
#include "SkinButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "ArtPalette.h"
#include "SkinBitmap.h"

CSkinButton::CSkinButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_repeat.setInterval(kRepeatIntervalMs);
    connect(&m_repeat, &QTimer::timeout, this, &CSkinButton::repeated);
}

void CSkinButton::SetNormalBitmap(int number) {
    m_normalNumber = number;
    m_normal = number ? LoadSkinBitmap(number) : QPixmap();
    update();
}

void CSkinButton::SetHoverBitmap(int number) {
    m_hoverNumber = number;
    m_hover = number ? LoadSkinBitmap(number) : QPixmap();
    update();
}

QSize CSkinButton::sizeHint() const {
    return m_normal.isNull() ? QSize(24, 24) : m_normal.size();
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = isEnabled() && (m_hovered || isDown());
    // Without a hover bitmap a lit button keeps its normal one; if that is missing too, the plain
    // frame below is drawn.
    const QPixmap& bitmap = lit && !m_hover.isNull() ? m_hover : m_normal;
    if (!isEnabled()) p.setOpacity(0.4);
    if (bitmap.isNull()) {
        p.setPen(QPen(lit ? art::kRunning : art::kIdle, 1));
        p.setBrush(art::kPanel);
        // The half-pixel inset puts the one-pixel pen on whole pixels, so the smoothed frame stays
        // sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    } else {
        p.drawPixmap(0, 0, bitmap);
    }
    if (isDown()) {  // pressed: the face sinks a little
        p.fillRect(rect().adjusted(2, 2, -2, -2), QColor(0, 0, 0, 40));
    }
    if (!text().isEmpty()) {
        p.setPen(art::kText);
        p.setFont(font());
        const QRect inside = rect().adjusted(8, 0, -18, 0);  // room for the menu mark
        p.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, inside.width()));
    }
    if (hasFocus()) {
        p.setOpacity(1);
        p.setPen(QPen(art::kRunning, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because it sets the down state tested next. The first signal comes
    // at the press itself, not after an interval: a hold of 500 ms gives three, at about 0, 200
    // and 400 ms.
    QAbstractButton::mousePressEvent(event);
    if (m_repeatWhileHeld && isDown() && event->button() == Qt::LeftButton) {
        emit repeated();
        m_repeat.start();
    }
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    StopRepeating();
    QAbstractButton::mouseReleaseEvent(event);
}

void CSkinButton::changeEvent(QEvent* event) {
    // A button disabled (or hidden, below) while held never sees its release.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) StopRepeating();
    QAbstractButton::changeEvent(event);
}

void CSkinButton::hideEvent(QHideEvent* event) {
    StopRepeating();
    QAbstractButton::hideEvent(event);
}

void CSkinButton::StopRepeating() { m_repeat.stop(); }
