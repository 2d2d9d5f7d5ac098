/*
 * Checks that the snapshot window takes the size of its frame, shows the frame the right way up,
 * and cannot be created from an unusable layout. The tests give SetPicture the picture with its
 * height and width, then create and show the window; the pixels reach the picture control later,
 * on RedrawPicture or when the window is activated. The layout comes from the global g_Resources,
 * where SetUp places it and two tests replace it.
 */
#include "DlgVistaPrevia.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace {

class DlgVistaPreviaTest : public testing::Test {
protected:
    void SetUp() override {
        UseSourceResource(ResourceKind::Layout, CDlgVistaPrevia::kTemplate, "layout/198.ui");
    }
    // The overrides are global and would otherwise reach the tests that run after this one.
    void TearDown() override { g_Resources.ClearOverrides(); }

    static QLabel* PictureControl(CDlgVistaPrevia& preview) {
        return preview.ControlAs<QLabel>(CDlgVistaPrevia::kPictureControl);
    }
};

// Rows are stored bottom-up: the top-left pixel on screen is the last row.
Image Snapshot320x240() {
    // The colours are given as blue, green, red. With a different one in three corners, a flipped
    // picture or swapped channels would fail.
    Image image(320, 240);
    image.SetPixelColor(0, 239, {0, 0, 255});   // top-left: red
    image.SetPixelColor(319, 0, {255, 0, 0});   // bottom-right: blue
    image.SetPixelColor(0, 0, {255, 255, 0});   // bottom-left: cyan
    image.SetPixelColor(160, 120, {0, 255, 0});
    return image;
}

// The caption belongs to the window frame: the client area is the picture,
// with no band below it.
TEST_F(DlgVistaPreviaTest, FrameOf320x240GivesA320x240ClientAreaAtTheTopLeft) {
    CDlgVistaPrevia preview;
    // The height comes before the width.
    preview.SetPicture(Snapshot320x240(), 240, 320);
    ASSERT_TRUE(preview.Create());
    preview.show();
    EXPECT_EQ(preview.pos(), QPoint(0, 0));  // the window's frame at the corner
    EXPECT_EQ(preview.size(), QSize(320, 240));
    EXPECT_EQ(preview.minimumSize(), preview.maximumSize());  // not resizable into a band
    ASSERT_NE(PictureControl(preview), nullptr);
    EXPECT_EQ(PictureControl(preview)->geometry(), QRect(0, 0, 320, 240));
}

TEST_F(DlgVistaPreviaTest, RedrawDrawsThePictureAtItsNaturalSize) {
    CDlgVistaPrevia preview;
    preview.SetPicture(Snapshot320x240(), 240, 320);
    ASSERT_TRUE(preview.Create());
    preview.show();
    preview.RedrawPicture();
    const QImage shown = preview.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(320, 240));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(0, shown.height() - 1), QColor(0, 255, 255));
    EXPECT_EQ(shown.pixelColor(319, 239), QColor(0, 0, 255));
    // Stored row 120 counts from the bottom, so on screen it is row 240 - 1 - 120 = 119.
    EXPECT_EQ(shown.pixelColor(160, 240 - 1 - 120), QColor(0, 255, 0));
    EXPECT_EQ(PictureControl(preview)->pixmap().size(), QSize(320, 240));
}

TEST_F(DlgVistaPreviaTest, BeforeTheFirstFrameTheWindowIsEmptyAtTheEngineFrameSize) {
    CDlgVistaPrevia preview;
    // An empty picture has no size of its own, so the window takes it from the two numbers.
    preview.SetPicture(Image(), 480, 640);
    ASSERT_TRUE(preview.Create());
    preview.show();
    preview.RedrawPicture();
    EXPECT_EQ(preview.pos(), QPoint(0, 0));
    EXPECT_EQ(preview.size(), QSize(640, 480));
    EXPECT_TRUE(PictureControl(preview)->pixmap().isNull());
}

TEST_F(DlgVistaPreviaTest, ActivationDrawsThePicture) {
    CDlgVistaPrevia preview;
    preview.SetPicture(Snapshot320x240(), 240, 320);
    ASSERT_TRUE(preview.Create());
    preview.show();
    EXPECT_TRUE(PictureControl(preview)->pixmap().isNull());  // nothing drawn yet
    QApplication::setActiveWindow(&preview);
    // The activation arrives as an event, so the picture appears only once events are processed.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !PictureControl(preview)->pixmap().isNull(); }));
}

TEST_F(DlgVistaPreviaTest, MissingLayoutFailsTheCreation) {
    // Takes the place of the layout set in SetUp, so Create finds none.
    g_Resources.OverrideForTesting(ResourceKind::Layout, CDlgVistaPrevia::kTemplate, std::nullopt);
    CDlgVistaPrevia preview;
    preview.SetPicture(Snapshot320x240(), 240, 320);
    EXPECT_FALSE(preview.Create());
    EXPECT_FALSE(preview.IsCreated());
}

TEST_F(DlgVistaPreviaTest, LayoutWithoutThePictureControlFailsTheCreation) {
    // This form can be read, but it lacks the one control the picture is drawn on.
    UseResourceBytes(ResourceKind::Layout, CDlgVistaPrevia::kTemplate,
                     "<ui version=\"4.0\"><widget class=\"QWidget\" name=\"form\"/></ui>");
    CDlgVistaPrevia preview;
    EXPECT_FALSE(preview.Create());
}

}  // namespace
