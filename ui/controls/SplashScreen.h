#pragma once
// The program's splash window: a bitmap shaped by leaving out one colour, a
// line of text drawn over it, an optional drop shadow, and fades in and out.
//
// The window's owner blocks its thread between texts, so the calls here finish
// their work before they return: SetText paints at once, and Show and Hide run
// their fades to the end (in a short event loop that takes no user input).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

struct SplashStyle {
    int fadeInMs = 0;
    int fadeOutMs = 0;
    bool dropShadow = false;
    bool centreOnScreen = false;
    // 0: the splash stays until Hide.
    int autoHideMs = 0;
};

class CSplashScreen : public QWidget {
    Q_OBJECT
public:
    // How far the drop shadow reaches right and below the bitmap's shape.
    static constexpr int kShadowOffset = 5;

    CSplashScreen(QWidget* parent, const QString& firstText, const SplashStyle& style);

    // The window takes the bitmap's size (plus the shadow) and the shape of its
    // pixels that are not `transparent`. False, and nothing changed, for a null
    // bitmap or one with no pixel left.
    bool SetBitmap(const QImage& bitmap, const QColor& transparent);

    // `sizeTenthsOfPoint` 180 is 18 points.
    void SetTextFont(const QString& face, int sizeTenthsOfPoint, bool bold, bool italic);
    // In bitmap coordinates; the text never reaches outside it.
    void SetTextRect(const QRect& rect);
    void SetTextColor(const QColor& colour);
    // Qt alignment and text flags, such as Qt::AlignCenter | Qt::TextSingleLine.
    void SetTextFormat(int qtAlignmentFlags);
    // Shown at once, even when the caller blocks the thread right after.
    void SetText(const QString& text);

    // Frameless and on top, centred on the primary screen when the style asks,
    // fading in; returns once fully shown.
    void Show();
    // Fades out, then hides; returns once hidden.
    void Hide();

    const QString& Text() const { return m_text; }
    const QFont& TextFont() const { return m_textFont; }
    const QRect& TextRect() const { return m_textRect; }
    const QColor& TextColor() const { return m_textColour; }
    int TextFormat() const { return m_textFormat; }
    // The bitmap's shape, with its shadow when the style has one.
    QRegion Shape() const { return mask(); }
    bool IsShown() const { return isVisible(); }
    // The opacity the window has or is fading towards: 1 shown, 0 hidden.
    qreal TargetOpacity() const { return m_targetOpacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Runs the opacity to `target` over `durationMs`; at once when 0.
    void Fade(qreal target, int durationMs);
    void PlaceOnScreen();

    SplashStyle m_style;
    QImage m_bitmap;
    QRegion m_bitmapShape;
    QString m_text;
    QFont m_textFont;
    QRect m_textRect;
    QColor m_textColour = Qt::black;
    int m_textFormat = Qt::AlignCenter | Qt::TextSingleLine;
    qreal m_targetOpacity = 0;
    QTimer m_autoHide;
};
