#include "SplashScreen.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include "ArtPalette.h"
#include "ColourKeyShape.h"

namespace {

// Shaped windows get no shadow from most window managers, and without a
// compositor there is no translucency either, so the shadow is a solid dark
// tone of the program's palette.
const QColor& ShadowTone() {
    return art::kGroundEdge;
}

}  // namespace

CSplashScreen::CSplashScreen(QWidget* parent, const QString& firstText, const SplashStyle& style)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_style(style),
      m_text(firstText) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_autoHide.setSingleShot(true);
    connect(&m_autoHide, &QTimer::timeout, this, &CSplashScreen::Hide);
}

bool CSplashScreen::SetBitmap(const QImage& bitmap, const QColor& transparent) {
    if (bitmap.isNull()) return false;
    QRegion shape = ShapeWithoutColour(bitmap, transparent);
    // An empty mask would mean no shape at all: the whole magenta rectangle.
    if (shape.isEmpty()) return false;

    m_bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    m_bitmapShape = std::move(shape);
    const int reach = m_style.dropShadow ? kShadowOffset : 0;
    setFixedSize(m_bitmap.width() + reach, m_bitmap.height() + reach);
    setMask(reach ? m_bitmapShape.united(m_bitmapShape.translated(reach, reach)) : m_bitmapShape);
    update();
    return true;
}

void CSplashScreen::SetTextFont(const QString& face, int sizeTenthsOfPoint, bool bold,
                                bool italic) {
    QFont font(face);
    font.setPointSizeF(sizeTenthsOfPoint / 10.0);
    font.setBold(bold);
    font.setItalic(italic);
    m_textFont = font;
    update();
}

void CSplashScreen::SetTextRect(const QRect& rect) {
    m_textRect = rect;
    update();
}

void CSplashScreen::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    update();
}

void CSplashScreen::SetTextFormat(int qtAlignmentFlags) {
    m_textFormat = qtAlignmentFlags;
    update();
}

void CSplashScreen::SetText(const QString& text) {
    m_text = text;
    repaint();
}

void CSplashScreen::Show() {
    m_autoHide.stop();
    if (m_style.centreOnScreen) PlaceOnScreen();
    const bool appearing = !isVisible();
    if (appearing && m_style.fadeInMs > 0) setWindowOpacity(0);
    show();
    raise();
    repaint();
    Fade(1, appearing ? m_style.fadeInMs : 0);
    if (m_style.autoHideMs > 0) m_autoHide.start(m_style.autoHideMs);
}

void CSplashScreen::Hide() {
    m_autoHide.stop();
    if (isVisible()) Fade(0, m_style.fadeOutMs);
    hide();
    m_targetOpacity = 0;
}

void CSplashScreen::Fade(qreal target, int durationMs) {
    m_targetOpacity = target;
    if (durationMs > 0) {
        // Our own short loop rather than the caller's: the caller may block the
        // thread or destroy the window as soon as this returns. User input
        // waits until the splash is done with.
        QPropertyAnimation fade(this, "windowOpacity");
        fade.setStartValue(windowOpacity());
        fade.setEndValue(target);
        fade.setDuration(durationMs);
        QEventLoop loop;
        connect(&fade, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
        fade.start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Platforms without window opacity ignore this: the window simply appears.
    setWindowOpacity(target);
}

void CSplashScreen::PlaceOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
}

void CSplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_style.dropShadow) {
        painter.setClipRegion(m_bitmapShape.translated(kShadowOffset, kShadowOffset));
        painter.fillRect(rect(), ShadowTone());
    }
    painter.setClipRegion(m_bitmapShape);
    painter.drawImage(0, 0, m_bitmap);
    painter.setPen(m_textColour);
    painter.setFont(m_textFont);
    painter.drawText(m_textRect, m_textFormat, m_text);
}
