#include "StatusLine.h"

#include <QPainter>

#include "ArtPalette.h"

namespace {

const QString kEllipsis = QStringLiteral("...");

// The longest start of `text` that fits `width` with "..." after it. Qt's own
// eliding ends in a single ellipsis glyph; the line keeps three dots.
QString Elided(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    qsizetype fitting = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fitting > 1) {
        const qsizetype middle = (fitting + tooLong) / 2;
        if (metrics.horizontalAdvance(text.left(middle) + kEllipsis) <= width)
            fitting = middle;
        else
            tooLong = middle;
    }
    return text.left(fitting) + kEllipsis;
}

}  // namespace

CStatusLine::CStatusLine(QWidget* parent) : QWidget(parent) {
    // No background of its own: what lies under the line is the parent's.
    setAutoFillBackground(false);
}

void CStatusLine::SetText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    update();
}

QString CStatusLine::ShownText() const {
    return Elided(m_text, fontMetrics(), width());
}

void CStatusLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(art::kText);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ShownText());
}
