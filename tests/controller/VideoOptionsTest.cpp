/*
 * Checks the video options on their way from the settings file to the capture engine and back.
 * LoadSettings returns the size and rate to ask for, then SyncFromEngine takes the devices, sizes
 * and size in use and settles the texts, the indexes and the rate. The order matters: after
 * loading alone the rate may still be 0, and the second call puts the default in its place. The
 * later tests start from options already synced and check menu choices, overlay moves and typed
 * rates.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "TempConfig.h"
#include "VideoOptions.h"

namespace {

// Adds nothing to the base; it gives these tests their suite name and VideoChoicesTest something
// to build on.
class VideoOptionsTest : public TempConfigTest {};

const std::vector<std::string> kDevices = {"USB Camera", "Test pattern"};
const std::vector<std::string> kSizes = {"320 x 240", "640 x 480", "1280 x 720"};

TEST_F(VideoOptionsTest, FirstRunTakesFirstDeviceFirstSizeAndFifteenFrames) {
    CVideoOptions options;
    const CVideoOptions::CaptureRequest request = options.LoadSettings(config);
    // Nothing is stored, so the request is all zeros. The rate of 15 appears only below, when
    // SyncFromEngine replaces the 0 with its last argument.
    EXPECT_EQ(request.width, 0);
    EXPECT_EQ(request.height, 0);
    EXPECT_EQ(request.frameRate, 0);
    // Both coordinates at -100 stand for a text not placed yet; PrepareOverlay turns the pair into
    // a real position.
    EXPECT_EQ(options.x, -100);
    EXPECT_EQ(options.y, -100);
    EXPECT_EQ(options.timeStampKind, 126);
    EXPECT_EQ(options.font.height, -13);

    double frameRate = 0;
    options.SyncFromEngine(kDevices, kSizes, 320, 240, frameRate, 15.0);
    EXPECT_EQ(options.deviceText, "USB Camera");
    EXPECT_EQ(options.deviceIndex, 0);
    EXPECT_EQ(options.sizeText, "320 x 240");
    EXPECT_EQ(options.sizeIndex, 0);
    EXPECT_EQ(frameRate, 15.0);
    EXPECT_EQ(options.frameRateText, "15");
}

TEST_F(VideoOptionsTest, ConfiguredDeviceAndSizeAreFoundAgain) {
    config.SetString("VIDEO", "DEVICE", "Test pattern");
    // WIDHT and HEIGTH are the element names LoadSettings reads. Spelled otherwise, the values
    // would land in other elements and the request would not carry 640 and 480.
    config.SetInt("VIDEO\\SIZE", "WIDHT", 640);
    config.SetInt("VIDEO\\SIZE", "HEIGTH", 480);
    config.SetString("VIDEO", "FPS", "7.5");
    CVideoOptions options;
    const CVideoOptions::CaptureRequest request = options.LoadSettings(config);
    EXPECT_EQ(request.width, 640);
    EXPECT_EQ(request.frameRate, 7.5);
    // The text is built from the stored numbers, before any list from the engine is known.
    EXPECT_EQ(options.sizeText, "640 x 480");

    double frameRate = request.frameRate;
    options.SyncFromEngine(kDevices, kSizes, 640, 480, frameRate, 15.0);
    // Both stored choices are second in their lists, so both indexes become 1 and not the
    // first-run 0.
    EXPECT_EQ(options.deviceIndex, 1);
    EXPECT_EQ(options.sizeIndex, 1);
    EXPECT_EQ(frameRate, 7.5);
    EXPECT_EQ(options.frameRateText, "7.5");
}

TEST_F(VideoOptionsTest, DeviceNoLongerPresentUsesTheFirstButKeepsItsName) {
    config.SetString("VIDEO", "DEVICE", "Gone camera");
    CVideoOptions options;
    options.LoadSettings(config);
    double frameRate = 0;
    options.SyncFromEngine(kDevices, kSizes, 320, 240, frameRate, 15.0);
    // Index and text part ways here: the index falls back to a device that exists, while the text
    // still shows the stored name.
    EXPECT_EQ(options.deviceIndex, 0);
    EXPECT_EQ(options.deviceText, "Gone camera");
}

TEST_F(VideoOptionsTest, WithoutDevicesNothingIsTakenOrSaved) {
    CVideoOptions options;
    options.LoadSettings(config);
    double frameRate = 0;
    // With empty lists even the default rate is not filled in. SaveSettings then returns false and
    // creates no file, so an absent camera cannot overwrite earlier settings.
    options.SyncFromEngine({}, {}, 0, 0, frameRate, 15.0);
    EXPECT_EQ(frameRate, 0);
    EXPECT_EQ(options.deviceText, "");
    EXPECT_FALSE(options.SaveSettings(config, 0, 0));
    EXPECT_FALSE(FileExists());
}

TEST_F(VideoOptionsTest, SavedSectionReadsBackTheSame) {
    CVideoOptions saved;
    saved.LoadSettings(config);
    double frameRate = 0;
    saved.SyncFromEngine(kDevices, kSizes, 1280, 720, frameRate, 15.0);
    // Only the index moves, deviceText still says USB Camera. The name read back below is Test
    // pattern, so the saved name follows the index into the list SyncFromEngine was given.
    saved.deviceIndex = 1;
    saved.showText = true;
    saved.text = "Cámara Nº 2";
    saved.timeStampKind = 128;
    saved.font.faceName = "DejaVu Sans";
    saved.font.height = 20;
    saved.font.width = 3;
    saved.font.italic = true;
    saved.font.strikeOut = true;
    saved.color = 0x00FF8040;
    saved.x = 12;
    saved.y = 200;
    ASSERT_TRUE(saved.SaveSettings(config, 1280, 720));

    CVideoOptions loaded;
    const CVideoOptions::CaptureRequest request = loaded.LoadSettings(config);
    EXPECT_EQ(loaded.deviceText, "Test pattern");
    EXPECT_EQ(request.width, 1280);
    EXPECT_EQ(request.height, 720);
    // This 15 was the default filled in by SyncFromEngine. Once saved it is a stored rate like any
    // other.
    EXPECT_EQ(request.frameRate, 15.0);
    EXPECT_TRUE(loaded.showText);
    EXPECT_EQ(loaded.text, "Cámara Nº 2");
    EXPECT_EQ(loaded.timeStampKind, 128);
    EXPECT_EQ(loaded.font, saved.font);
    EXPECT_EQ(loaded.color, 0x00FF8040u);
    EXPECT_EQ(loaded.x, 12);
    EXPECT_EQ(loaded.y, 200);
    // A flag that is off is written as the word FALSE, not left out; a missing element would give
    // the question mark.
    EXPECT_EQ(config.GetString("VIDEO\\OVERLAYTEXT\\FONT", "UNDERLINE", "?"), "FALSE");
}

TEST_F(VideoOptionsTest, HandEditedFrameRateThePanelWouldRefuseGivesTheDefault) {
    struct Case {
        const char* stored;
        double rate;
        const char* shown;
    };
    // A stored rate is accepted above 0 and up to 30, so 30 passes and 30.5 does not. The words
    // nan and inf are in the table because C number parsing accepts them. Whatever is refused ends
    // as the default 15, in the rate and in the text shown.
    for (const Case& c : {Case{"1000", 15, "15"}, Case{"0", 15, "15"}, Case{"-5", 15, "15"},
                          Case{"30.5", 15, "15"}, Case{"fast", 15, "15"}, Case{"nan", 15, "15"},
                          Case{"inf", 15, "15"}, Case{"30", 30, "30"}, Case{"7.5", 7.5, "7.5"}}) {
        config.SetString("VIDEO", "FPS", c.stored);
        CVideoOptions options;
        double frameRate = options.LoadSettings(config).frameRate;
        options.SyncFromEngine(kDevices, kSizes, 320, 240, frameRate, 15.0);
        EXPECT_EQ(frameRate, c.rate) << c.stored;
        EXPECT_EQ(options.frameRateText, c.shown) << c.stored;
    }
}

TEST_F(VideoOptionsTest, FrameRateReadsTheSameUnderADecimalCommaLocale) {
    // The window's toolkit sets the C library's locale from the user's.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all is needed";
    // The file uses a decimal point whatever the locale. A parser that follows the locale would
    // stop at the point here and give 7, and 12 for the typed 12.5.
    config.SetString("VIDEO", "FPS", "7.5");
    CVideoOptions options;
    const double loaded = options.LoadSettings(config).frameRate;
    options.frameRateText = "12.5";
    const double typed = options.TypedFrameRate();
    // The locale belongs to the whole process, so it is put back before the checks and before
    // other tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(loaded, 7.5);
    EXPECT_EQ(typed, 12.5);
}

TEST_F(VideoOptionsTest, HandEditedTextIsCutToWhatTheFieldTakes) {
    struct Case {
        std::string stored;
        std::string loaded;
    };
    // The limit of 35 counts characters, not bytes: the accented word and its space are 7
    // characters in 8 bytes, which leaves room for 28 more. Cutting by bytes would keep one z less
    // and could split a character in two.
    for (const Case& c : {Case{std::string(2000, 'x'), std::string(35, 'x')},
                          Case{std::string(35, 'y'), std::string(35, 'y')},
                          Case{"C\u00e1mara " + std::string(40, 'z'),
                               "C\u00e1mara " + std::string(28, 'z')},
                          Case{"Porch", "Porch"}}) {
        config.SetString("VIDEO\\OVERLAYTEXT", "TEXT", c.stored);
        CVideoOptions options;
        options.LoadSettings(config);
        EXPECT_EQ(options.text, c.loaded) << c.stored.size() << " bytes stored";
    }
}

TEST_F(VideoOptionsTest, FontFaceIsCutAndOnlyTrueSwitchesOn) {
    config.SetString("VIDEO\\OVERLAYTEXT\\FONT", "NAME", std::string(40, 'F'));
    // Only the exact word TRUE switches a flag on, so yes here and the lower-case true below both
    // read as off.
    config.SetString("VIDEO\\OVERLAYTEXT\\FONT", "ITALIC", "yes");
    config.SetString("VIDEO\\OVERLAYTEXT\\FONT", "UNDERLINE", "TRUE");
    config.SetString("VIDEO\\OVERLAYTEXT", "SHOWTEXT", "true");
    LogicalFont panelFont;
    panelFont.weight = 700;
    CVideoOptions options;
    options.LoadSettings(config, panelFont);
    // 40 letters were stored and 31 are kept.
    EXPECT_EQ(options.font.faceName, std::string(31, 'F'));
    EXPECT_FALSE(options.font.italic);
    EXPECT_TRUE(options.font.underline);
    EXPECT_FALSE(options.showText);
    EXPECT_EQ(options.font.weight, 700);  // not stored: the panel's
}

TEST_F(VideoOptionsTest, OverlayPositionIsNormalisedOnceAndKept) {
    CVideoOptions options;
    options.LoadSettings(config);
    OverlaySettings overlay = options.PrepareOverlay(320, 240);
    // The unplaced pair becomes the left edge and the frame's height, 240. The result is also
    // written back to the options, so the next call starts from 0, 240.
    EXPECT_EQ(overlay.x, 0);
    EXPECT_EQ(overlay.y, 240);
    EXPECT_EQ(options.x, 0);
    EXPECT_EQ(options.y, 240);

    // Past the frame on both axes: 400 is over the width of 320 and goes to 0, 300 is over the
    // height and goes to 240.
    options.x = 400;
    options.y = 300;
    overlay = options.PrepareOverlay(320, 240);
    EXPECT_EQ(overlay.x, 0);
    EXPECT_EQ(overlay.y, 240);

    options.x = -5;
    options.y = -100;  // only the pair -100, -100 means "unplaced"
    overlay = options.PrepareOverlay(320, 240);
    EXPECT_EQ(overlay.x, -5);
    EXPECT_EQ(overlay.y, -100);
}

// The panel's choices, with the engine's lists taken.
class VideoChoicesTest : public VideoOptionsTest {
protected:
    // The base has to run first, as it makes the folder and gives config its path.
    void SetUp() override {
        VideoOptionsTest::SetUp();
        options.LoadSettings(config);
        double frameRate = 0;
        options.SyncFromEngine(kDevices, kSizes, 320, 240, frameRate, 15.0);
    }
    CVideoOptions options;
};

TEST_F(VideoChoicesTest, MenuChoicesMoveTextAndIndexTogether) {
    EXPECT_TRUE(options.ChooseDevice(1));
    EXPECT_EQ(options.deviceText, "Test pattern");
    EXPECT_EQ(options.deviceIndex, 1);
    // Two devices make 0 and 1 the valid indexes. A refused choice changes neither the text nor
    // the index.
    EXPECT_FALSE(options.ChooseDevice(2));
    EXPECT_FALSE(options.ChooseDevice(-1));
    EXPECT_EQ(options.deviceIndex, 1);

    EXPECT_TRUE(options.ChooseSize(2));
    EXPECT_EQ(options.sizeText, "1280 x 720");
    EXPECT_FALSE(options.ChooseSize(3));
    EXPECT_EQ(options.sizeIndex, 2);

    // 129 is the highest kind taken; 130 and 125 lie just outside the range and leave 129 in
    // place.
    EXPECT_TRUE(options.ChooseTimeStamp(129));
    EXPECT_FALSE(options.ChooseTimeStamp(130));
    EXPECT_FALSE(options.ChooseTimeStamp(125));
    EXPECT_EQ(options.timeStampKind, 129);
}

TEST_F(VideoChoicesTest, OnlyElevenSizesCanBeChosen) {
    double frameRate = 15;
    std::vector<std::string> twelve;
    // Builds 10 x 10 up to 120 x 120. Index 10 is the eleventh entry, 110 x 110; index 11 is in
    // the list too but is refused.
    for (int i = 1; i <= 12; ++i) twelve.push_back(CVideoOptions::SizeText(i * 10, i * 10));
    options.SyncFromEngine(kDevices, twelve, 10, 10, frameRate, 15.0);
    EXPECT_TRUE(options.ChooseSize(10));
    EXPECT_FALSE(options.ChooseSize(11));
    EXPECT_EQ(options.sizeText, "110 x 110");
}

TEST_F(VideoChoicesTest, HoldingUpFromElevenAlternatesBetweenTenAndEight) {
    options.y = 11;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        options.NudgePosition(CVideoOptions::Nudge::Up, 320, 240);
        seen.push_back(options.y);
    }
    // A step up takes 2 away, but a y already under 10 goes back to 10 first. So 11 gives 9, 9
    // gives 10, 10 gives 8, and from there 8 and 10 take turns.
    EXPECT_EQ(seen, (std::vector<int>{9, 10, 8, 10, 8, 10}));
}

TEST_F(VideoChoicesTest, NudgesComeBackToTheFrameEdgeFirst) {
    using Nudge = CVideoOptions::Nudge;
    struct Case {
        Nudge direction;
        int x, y;
        int expectedX, expectedY;
    };
    // A step is 2 pixels and may leave the edge, as 240 to 242 or 0 to -2. A position already
    // beyond the edge returns to it instead: y 300 to 240, x -100 to 0, and x 400 to 315, which is
    // 5 short of the width.
    const Case cases[] = {
        {Nudge::Up, 50, 100, 50, 98},      {Nudge::Down, 50, 100, 50, 102},
        {Nudge::Down, 50, 240, 50, 242},   {Nudge::Down, 50, 300, 50, 240},
        {Nudge::Left, 50, 100, 48, 100},   {Nudge::Left, 0, 100, -2, 100},
        {Nudge::Left, -100, 100, 0, 100},  {Nudge::Right, 50, 100, 52, 100},
        {Nudge::Right, 315, 100, 317, 100}, {Nudge::Right, 400, 100, 315, 100},
    };
    for (const Case& c : cases) {
        options.x = c.x;
        options.y = c.y;
        options.NudgePosition(c.direction, 320, 240);
        EXPECT_EQ(options.x, c.expectedX) << c.x << "," << c.y;
        EXPECT_EQ(options.y, c.expectedY) << c.x << "," << c.y;
    }
    options.ResetPosition(240);
    EXPECT_EQ(options.x, 0);
    // The reset position is 2 above the bottom, not the 240 PrepareOverlay gives an unplaced text.
    EXPECT_EQ(options.y, 238);
}

TEST_F(VideoChoicesTest, TypedFrameRateAboveZeroUpToThirty) {
    struct Case {
        const char* typed;
        double rate;
    };
    // Leading space and trailing text are ignored, so 25fps with a space before it reads as 25. A
    // result of 0 means no usable rate, and there is no lower limit of 1: 0.5 passes.
    for (const Case& c : {Case{"30", 30}, Case{"1", 1}, Case{"7.5", 7.5}, Case{" 25fps", 25},
                          Case{"30.5", 0}, Case{"0", 0}, Case{"-5", 0}, Case{"abc", 0},
                          Case{"", 0}, Case{"nan", 0}, Case{"0.5", 0.5}}) {
        options.frameRateText = c.typed;
        EXPECT_EQ(options.TypedFrameRate(), c.rate) << '"' << c.typed << '"';
    }
}

}  // namespace
