// The About box and the information panel: their documents load into the
// named controls, and every text fits the place it is given.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <memory>

#include "ArtMeasures.h"
#include "DialogLayout.h"

namespace {

using WindowLayoutsTest = ResourceLibraryTest;

// Returns null when the layout does not load, which the tests assert on first. Otherwise the host
// is cut to the layout's size and owns it as a child widget.
std::unique_ptr<QWidget> Load(int number) {
    auto host = std::make_unique<QWidget>();
    QWidget* layout = LoadDialogLayout(number, host.get());
    if (!layout) return nullptr;
    host->resize(layout->size());
    // Widgets are normally polished when first shown, and these never are. Without this, size
    // hints and palettes could be read before the style has set the fonts and colours.
    host->ensurePolished();
    for (QWidget* child : host->findChildren<QWidget*>()) child->ensurePolished();
    return host;
}

// The layout is taken to be the host's first direct child; without one, value(0) yields null.
QWidget* Top(const QWidget& host) {
    return host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0);
}

QString AllText(const QWidget& host) {
    QString text;
    for (const QLabel* label : host.findChildren<QLabel*>()) text += label->text() + "\n";
    return text;
}

// A wrapping label is measured by the height it needs at its given width, any other by its size
// hint. The hint's height may exceed the label by 2 pixels: 18 in a label 16 high passes, 19
// fails.
void ExpectEveryTextFits(const QWidget& host) {
    for (const QLabel* label : host.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else {
            EXPECT_LE(label->sizeHint().width(), label->width());
            EXPECT_LE(label->sizeHint().height(), label->height() + 2);
        }
    }
}

TEST_F(WindowLayoutsTest, AboutBoxNamesTheProgramAndClosesWithCommandOne) {
    const std::unique_ptr<QWidget> about = Load(100);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(Top(*about)->windowTitle(), "About Lookhaven");
    EXPECT_EQ(Top(*about)->size(), QSize(300, 140));
    const QString text = AllText(*about);
    for (const char* expected : {"Lookhaven", "Webcam server", "Version 1.0"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    // The cast gives null both for a missing control and for one that is no push button, so one
    // assertion covers both.
    auto* ok = qobject_cast<QPushButton*>(FindControl(*about, 1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(Top(*about)->rect().contains(ok->geometry()));
    ExpectEveryTextFits(*about);
}

TEST_F(WindowLayoutsTest, InformationPanelTellsWhereToWatchInLightText) {
    const std::unique_ptr<QWidget> panel = Load(225);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Top(*panel)->size(), QSize(330, 280));
    EXPECT_FALSE(Top(*panel)->windowTitle().isEmpty());
    // Shown as written: "<address>" is not taken for markup.
    const QString text = AllText(*panel);
    for (const char* expected :
         {"http://<address>:<port>/", "/index.wml", "user and password", "snapshot"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        // Qt's default text format guesses from the content, so a label holding a tag-like word
        // has to be set to plain text explicitly.
        if (label->text().contains('<')) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        // Over the dark tiled background.
        EXPECT_GT(qGray(label->palette().color(QPalette::WindowText).rgb()), 200);
    }
    ExpectEveryTextFits(*panel);
}

}  // namespace
