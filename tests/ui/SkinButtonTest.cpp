// The panels' push button: its bitmaps with magenta left out, the hover
// bitmap, the greyed look, and the repeat while held.
#include "SkinButton.h"

#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

// A 24-bit BMP of one colour with a magenta left column.
std::string Bitmap(QColor colour) {
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < 8; ++y) image.setPixel(0, y, qRgb(255, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseResourceBytes(ResourceKind::Bitmap, 900, Bitmap(QColor(10, 20, 200)));
        UseResourceBytes(ResourceKind::Bitmap, 901, Bitmap(QColor(200, 20, 10)));
        button.SetNormalBitmap(900);
        button.SetHoverBitmap(901);
        button.resize(button.sizeHint());
    }
    void TearDown() override { g_Resources.ClearOverrides(); }

    // The button drawn over white, so see-through pixels show white.
    QImage Drawn() {
        QImage surface(button.size(), QImage::Format_RGB32);
        surface.fill(Qt::white);
        button.render(&surface, QPoint(), QRegion(), QWidget::DrawChildren);
        return surface;
    }

    CSkinButton button;
};

TEST_F(SkinButtonTest, NormalAndHoverBitmapsWithMagentaLeftOut) {
    EXPECT_EQ(button.size(), QSize(10, 8));
    EXPECT_EQ(Drawn().pixel(5, 4), qRgb(10, 20, 200));
    EXPECT_EQ(Drawn().pixel(0, 4), qRgb(255, 255, 255));

    QEnterEvent enter(QPointF(5, 4), QPointF(5, 4), QPointF(5, 4));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.IsHovered());
    EXPECT_EQ(Drawn().pixel(5, 4), qRgb(200, 20, 10));
    EXPECT_EQ(Drawn().pixel(0, 4), qRgb(255, 255, 255));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(Drawn().pixel(5, 4), qRgb(10, 20, 200));
}

TEST_F(SkinButtonTest, DisabledButtonIsGreyedAndNeverLit) {
    button.setEnabled(false);
    QEnterEvent enter(QPointF(5, 4), QPointF(5, 4), QPointF(5, 4));
    QCoreApplication::sendEvent(&button, &enter);
    const QRgb shown = Drawn().pixel(5, 4);
    EXPECT_GT(qRed(shown), 150);  // faded towards the white behind it, not the hover red
    EXPECT_GT(qGreen(shown), 150);
}

TEST_F(SkinButtonTest, RepeatsOnlyWhileHeldAndWhenAskedTo) {
    button.show();
    int repeats = 0;
    QObject::connect(&button, &CSkinButton::repeated, [&] { ++repeats; });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(repeats, 0);

    button.SetRepeatWhileHeld(true);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(repeats, 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return repeats >= 2; }));
    // Disabled while held: the release never comes, the repeat stops anyway.
    button.setEnabled(false);
    const int stopped = repeats;
    QTest::qWait(CSkinButton::kRepeatIntervalMs + 50);
    EXPECT_EQ(repeats, stopped);
}

}  // namespace
