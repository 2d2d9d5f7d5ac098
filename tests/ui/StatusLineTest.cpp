// The status line: text only over its parent's background, cut with "...".
#include "StatusLine.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

namespace {

const QColor kParentColour(0, 128, 0);

// Paints its ground itself, as the main window paints its background bitmap;
// its palette stays the default one a filled background would show.
class PaintedGround : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kParentColour); }
};

TEST(StatusLine, DrawsNoBackgroundOfItsOwn) {
    PaintedGround parent;
    parent.resize(300, 60);
    CStatusLine line(&parent);
    line.setGeometry(10, 10, 280, 32);
    line.SetText(QStringLiteral("Servidor detenido"));

    const QImage drawn = parent.grab().toImage();
    int glyphPixels = 0;
    for (int y = 10; y < 42; ++y)
        for (int x = 10; x < 290; ++x) glyphPixels += drawn.pixelColor(x, y) != kParentColour;
    EXPECT_GT(glyphPixels, 20);
    // Beyond the short text and below its line, the parent shows through.
    for (QPoint p : {QPoint(289, 11), QPoint(289, 41), QPoint(11, 41), QPoint(200, 25)})
        EXPECT_EQ(drawn.pixelColor(p), kParentColour) << p.x() << "," << p.y();
}

TEST(StatusLine, TextWiderThanTheLineEndsInThreeDots) {
    struct Case {
        QString text;
        int width;
    };
    const QString longText =
        QStringLiteral("Capturando video y sirviendo imágenes en el puerto 8080");
    for (const Case& c :
         {Case{longText, 120}, Case{longText, 2}, Case{QStringLiteral("Listo"), 120}}) {
        CStatusLine line;
        line.resize(c.width, 32);
        line.SetText(c.text);
        const QString shown = line.ShownText();
        EXPECT_EQ(line.Text(), c.text);
        if (line.fontMetrics().horizontalAdvance(c.text) <= c.width) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
        EXPECT_TRUE(c.text.startsWith(shown.chopped(3))) << shown.toStdString();
        // As much of the text as fits: one character more would not.
        const QString oneMore = c.text.left(shown.size() - 3 + 1) + QStringLiteral("...");
        if (shown.size() > 3) {  // not even the dots fit a very narrow line
            EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), c.width);
        }
        EXPECT_GT(line.fontMetrics().horizontalAdvance(oneMore), c.width);
    }
}

}  // namespace
