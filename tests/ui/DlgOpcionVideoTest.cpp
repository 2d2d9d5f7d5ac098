// The video and overlay options panel driven through its controls, over a
// real controller with the fake capture backend.
#include "DlgOpcionVideo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include "PanelFixture.h"
#include "SkinButton.h"
#include "UiTestSupport.h"

namespace {

// The panel's choices land in the controller's video options, and from there in a capture graph of
// the fake backend. `graphsCreated` grows by one when the capture is restarted, so most tests note
// it, act, and compare; the live graph's format, source and state then tell what the restart used.
// Stored settings and the device list must be in place before Start, which reads both.
class VideoPanelTest : public PanelTest {
protected:
    // As the main window does it: the panel made hidden, the controller's
    // start-up, then the panel shows what it loaded and listed.
    CDlgOpcionVideo& Start() {
        MakeController(CDlgOpcionVideo::PanelFont());
        panel = std::make_unique<CDlgOpcionVideo>(*controller);
        panel->SetPrompts(RecordingPrompts());
        EXPECT_TRUE(panel->Create());
        EXPECT_TRUE(controller->Initialize());
        panel->ShowOptions();
        panel->show();
        return *panel;
    }
    void TearDown() override {
        // As the panel was made over *controller, it is destroyed before the base class cleans up.
        panel.reset();
        PanelTest::TearDown();
    }

    QLineEdit* Edit(int id) { return panel->ControlAs<QLineEdit>(id); }
    QAbstractButton* Button(int id) { return panel->ControlAs<QAbstractButton>(id); }
    std::string Text(int id) {
        // Null here means that the control is a button. The id must belong to one of the two, or
        // the next line dereferences null.
        if (QLineEdit* edit = Edit(id)) return edit->text().toStdString();
        return Button(id)->text().toStdString();
    }
    void Type(int id, const QString& text) {
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr);
        // The first key replaces the selected text. An empty `text` sends no key and leaves the
        // old content, so this helper cannot clear a field.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    // A reference to the controller's own options: what a test assigns here is what the panel
    // works on next, and what the panel changes can be read back at once.
    CVideoOptions& Options() { return controller->VideoOptions(); }
    // No graph was made after the first `graphs`, and none runs.
    void ExpectNoCaptureSince(int graphs) {
        // The count catches a graph that was made and already destroyed again, the second check
        // one that is still alive.
        EXPECT_EQ(backend->graphsCreated, graphs);
        EXPECT_EQ(backend->LiveGraph(), nullptr);
    }
    // The start command's graph when it runs, else nullptr.
    FakeCaptureGraph* RunningGraphAfterStart() {
        // A graph that exists but is paused or stopped also gives nullptr, so callers need a
        // single check before they read its format or source.
        controller->OnStart();
        FakeCaptureGraph* graph = backend->LiveGraph();
        return graph && graph->state == FakeGraphState::Running ? graph : nullptr;
    }

    std::unique_ptr<CDlgOpcionVideo> panel;
};

TEST_F(VideoPanelTest, AFirstRunShowsTheFirstDeviceTheFirstSizeAndFifteen) {
    Start();
    EXPECT_EQ(Text(CDlgOpcionVideo::kDeviceButton), "Camera");
    // Nothing is stored yet, so the size is the first one the device offers and the rate falls
    // back to 15.
    EXPECT_EQ(Text(CDlgOpcionVideo::kSizeButton), "320 x 240");
    EXPECT_EQ(Text(CDlgOpcionVideo::kFrameRateEdit), "15");
    EXPECT_EQ(Text(CDlgOpcionVideo::kTextEdit), "");
    EXPECT_EQ(Text(CDlgOpcionVideo::kTimeStampButton), "S126");
    EXPECT_EQ(Edit(CDlgOpcionVideo::kTextEdit)->maxLength(), 35);
    EXPECT_EQ(controller->Capture().GetFrameRate(), 15.0);
}

TEST_F(VideoPanelTest, ADeviceNoLongerPresentUsesTheFirstAndKeepsItsName) {
    g_ConfigXML.SetString("VIDEO", "DEVICE", "Gone camera");
    Start();
    // The button keeps the stored name while index 0 says which device is really used.
    EXPECT_EQ(Text(CDlgOpcionVideo::kDeviceButton), "Gone camera");
    EXPECT_EQ(Options().deviceIndex, 0);
    EXPECT_EQ(Text(CDlgOpcionVideo::kSizeButton), "320 x 240");  // the first device's sizes
    ASSERT_NE(backend->LiveGraph(), nullptr);
    // The missing name did not keep the capture from starting: a graph runs with the first
    // device's first size.
    EXPECT_EQ(backend->LiveGraph()->format.width, 320);
}

TEST_F(VideoPanelTest, EnterAcceptsRatesAboveZeroUpToThirtyAndRestartsOnlyOnAChange) {
    Start();
    struct Case {
        const char* typed;
        bool accepted;
        bool restarts;
    };
    // The cases run in order on one panel, starting at a rate of 15. The first 30 changes it and
    // restarts the capture; the second is accepted but equals the rate in use, so no graph is
    // made. 30.5 and 0 lie just outside the range.
    for (const Case& c : {Case{"30", true, true}, Case{"30.5", false, false}, Case{"0", false, false},
                          Case{"abc", false, false}, Case{"30", true, false}, Case{"7.5", true, true}}) {
        SCOPED_TRACE(c.typed);
        host.boxes.clear();
        const double rateBefore = controller->Capture().GetFrameRate();
        const int graphsBefore = backend->graphsCreated;
        Type(CDlgOpcionVideo::kFrameRateEdit, c.typed);
        QTest::keyClick(Edit(CDlgOpcionVideo::kFrameRateEdit), Qt::Key_Return);
        EXPECT_EQ(host.boxes.empty(), c.accepted);
        EXPECT_EQ(backend->graphsCreated, graphsBefore + (c.restarts ? 1 : 0));
        if (!c.accepted) {
            EXPECT_EQ(host.boxes, (std::vector<std::string>{"S131|S130"}));
            // A refused entry leaves the rate that was in use, whatever the field shows.
            EXPECT_EQ(controller->Capture().GetFrameRate(), rateBefore);
        }
    }
    EXPECT_EQ(controller->Capture().GetFrameRate(), 7.5);
    EXPECT_TRUE(backend->LiveGraph() && backend->LiveGraph()->state == FakeGraphState::Running);
}

TEST_F(VideoPanelTest, HoldingUpFromElevenGivesNineTenEightThenAlternates) {
    Start();
    // A nudge up takes 2 off y, and a result below 8 becomes 10. So 11 gives 9, then 9 - 2 = 7
    // becomes 10, 10 gives 8, and 8 - 2 = 6 becomes 10 again.
    Options().y = 11;
    auto* up = panel->ControlAs<CSkinButton>(CDlgOpcionVideo::kUpButton);
    ASSERT_NE(up, nullptr);
    std::vector<int> seen;
    // The position after each nudge; the pad's own handler ran first.
    QObject::connect(up, &CSkinButton::repeated, [&] { seen.push_back(Options().y); });
    QTest::mousePress(up, Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<int>{9}));  // at once, before any repeat
    // The later nudges come from a timer, so events must be processed until four have arrived, for
    // three seconds at the longest.
    EXPECT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 4; }, 3000));
    QTest::mouseRelease(up, Qt::LeftButton);
    // More than four nudges may have come by the release, so only the first four are compared and
    // the full count is kept for the check below.
    const std::size_t held = seen.size();
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 4), (std::vector<int>{9, 10, 8, 10}));
    // Released: no more nudges, and the release's click adds none.
    QTest::qWait(CSkinButton::kRepeatIntervalMs + 50);
    EXPECT_EQ(seen.size(), held);
    EXPECT_EQ(Options().y, seen.back());
}

TEST_F(VideoPanelTest, ArrowsNudgeWithinTheFrameAndTheCentreResets) {
    Start();
    Options().x = 318;
    Options().y = 100;
    struct Step {
        int button;
        int x, y;
    };
    // The steps build on one another, each moving by 2. Only the first meets the edge: 318 + 2 =
    // 320 is the frame's width, and x becomes 315 instead. From there left gives 313, and down and
    // up cancel out.
    for (const Step& s : {Step{CDlgOpcionVideo::kRightButton, 315, 100},
                          Step{CDlgOpcionVideo::kLeftButton, 313, 100},
                          Step{CDlgOpcionVideo::kDownButton, 313, 102},
                          Step{CDlgOpcionVideo::kUpButton, 313, 100}}) {
        Click(s.button);
        EXPECT_EQ(Options().x, s.x) << s.button;
        EXPECT_EQ(Options().y, s.y) << s.button;
    }
    Click(CDlgOpcionVideo::kCentreButton);
    EXPECT_EQ(Options().x, 0);
    EXPECT_EQ(Options().y, 238);
}

TEST_F(VideoPanelTest, MenusOfferTheEngineListsWithTheirSideTitles) {
    Start();
    const int graphs = backend->graphsCreated;
    // Size commands count from 49020, so 49021 is the second entry, index 1.
    menuCommand = 49021;
    Click(CDlgOpcionVideo::kSizeButton);
    EXPECT_EQ(menuTitle, "S133");
    EXPECT_EQ(menuEntries, (std::vector<std::string>{"320 x 240 *", "640 x 480"}));
    EXPECT_EQ(Text(CDlgOpcionVideo::kSizeButton), "640 x 480");
    // One new graph: a size chosen while the capture runs restarts it.
    EXPECT_EQ(backend->graphsCreated, graphs + 1);
    EXPECT_EQ(backend->LiveGraph()->format.width, 640);

    // Device commands count from 49000, so this is the second device.
    menuCommand = 49001;
    Click(CDlgOpcionVideo::kDeviceButton);
    EXPECT_EQ(menuTitle, "S132");
    EXPECT_EQ(menuEntries, (std::vector<std::string>{"Camera *", "Second camera"}));
    EXPECT_EQ(Text(CDlgOpcionVideo::kDeviceButton), "Second camera");
    EXPECT_EQ(Options().deviceIndex, 1);
    EXPECT_EQ(Options().sizeIndex, 1);  // the size stays as chosen
    EXPECT_EQ(backend->graphsCreated, graphs + 2);

    // Time stamp commands count from 49100. The kind stored is 126 plus the index, the same number
    // the entry's text shows: index 2 gives 128 and "S128".
    menuCommand = 49102;
    Click(CDlgOpcionVideo::kTimeStampButton);
    EXPECT_EQ(menuTitle, "S134");
    EXPECT_EQ(menuEntries, (std::vector<std::string>{"S126 *", "S127", "S128", "S129"}));
    EXPECT_EQ(Options().timeStampKind, 128);
    EXPECT_EQ(Text(CDlgOpcionVideo::kTimeStampButton), "S128");
    EXPECT_EQ(backend->graphsCreated, graphs + 2);  // the stamp restarts nothing
}

TEST_F(VideoPanelTest, MenuEntriesPastTheEleventhDoNothing) {
    Start();
    const int graphs = backend->graphsCreated;
    // 49011 and 49031 are twelfth entries, index 11. 49002 and 49022 are third entries of lists
    // holding two, so the limit of eleven alone would let them index past the end. They are sent
    // directly because the menus do not offer them.
    for (int command : {49011, 49031, 49002, 49022}) panel->OnCommand(command);
    EXPECT_EQ(Options().deviceIndex, 0);
    EXPECT_EQ(Options().sizeIndex, 0);
    EXPECT_EQ(backend->graphsCreated, graphs);
}

TEST_F(VideoPanelTest, FontDialogResultBecomesTheOverlayFontAndColour) {
    // The stored colour is 0x00BBGGRR: 0x33 is blue, 0x66 green and 0x99 red, the reverse of the
    // order QColor takes.
    g_ConfigXML.SetInt("VIDEO\\OVERLAYTEXT\\FONT", "COLOR", 0x00336699);
    Start();
    fontAnswer = std::nullopt;  // cancelled: nothing changes
    const LogicalFont before = Options().font;
    Click(CDlgOpcionVideo::kFontButton);
    // The dialog opens with the colour in use, even if it is then cancelled.
    EXPECT_EQ(fontStart.colour, QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(Options().font, before);

    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPixelSize(20);
    chosen.setItalic(true);
    chosen.setStrikeOut(true);
    fontAnswer = FontChoice{chosen, QColor(255, 0, 0)};
    Click(CDlgOpcionVideo::kFontButton);
    EXPECT_EQ(Options().font.faceName, "DejaVu Sans");
    // A negative height means the height of the characters, as in a Windows LOGFONT, so 20 pixels
    // become -20.
    EXPECT_EQ(Options().font.height, -20);
    EXPECT_TRUE(Options().font.italic);
    EXPECT_TRUE(Options().font.strikeOut);
    EXPECT_FALSE(Options().font.underline);
    EXPECT_EQ(Options().color, 0x000000FFu);  // red in 0x00BBGGRR
}

// While stopped the button does nothing and its tool tip says why, on a
// hover and at once on a click.
TEST_F(VideoPanelTest, DevicePropertiesOnlyWhileCaptureRunsAndTheToolTipSaysWhy) {
    Start();
    QWidget* button = Button(CDlgOpcionVideo::kPropertiesButton);
    // Sends the tool tip event directly instead of resting the mouse on the button. The text is
    // read after the event, so it includes what handling the event sets.
    const auto hover = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        return button->toolTip().toStdString();
    };
    const std::string why = g_Resources.LoadString(191);
    // An empty text would equal the one expected while the capture runs, and the comparisons below
    // would prove nothing.
    ASSERT_FALSE(why.empty());

    Click(CDlgOpcionVideo::kPropertiesButton);
    EXPECT_EQ(host.deviceControlsShown, 1);
    EXPECT_EQ(hover(), "");

    controller->OnStop();
    EXPECT_EQ(hover(), why);
    QToolTip::hideText();
    Click(CDlgOpcionVideo::kPropertiesButton);
    EXPECT_EQ(host.deviceControlsShown, 1);
    EXPECT_EQ(QToolTip::text().toStdString(), why);

    controller->OnStart();
    EXPECT_EQ(hover(), "");
}

// A window that says stopped has no camera running behind it: the size,
// rate and device chosen meanwhile wait for the next start, and are saved if
// there is none.
TEST_F(VideoPanelTest, SizeAndRateChosenWhileStoppedStartNothingAndApplyAtTheNextStart) {
    Start();
    controller->OnStop();
    const int graphs = backend->graphsCreated;
    menuCommand = 49021;
    Click(CDlgOpcionVideo::kSizeButton);
    Type(CDlgOpcionVideo::kFrameRateEdit, "10");
    QTest::keyClick(Edit(CDlgOpcionVideo::kFrameRateEdit), Qt::Key_Return);
    // The rate is checked while stopped as well, and 10 passes without a message.
    EXPECT_TRUE(host.boxes.empty());
    ExpectNoCaptureSince(graphs);

    EXPECT_TRUE(panel->SaveSettings());
    // The keys must be spelt exactly as here; any other spelling reads the default 0.
    EXPECT_EQ(g_ConfigXML.GetInt("VIDEO\\SIZE", "WIDHT", 0), 640);
    EXPECT_EQ(g_ConfigXML.GetInt("VIDEO\\SIZE", "HEIGTH", 0), 480);
    EXPECT_EQ(g_ConfigXML.GetString("VIDEO", "FPS", "?"), "10");

    FakeCaptureGraph* graph = RunningGraphAfterStart();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->format.width, 640);
    // A second is 10000000 units, so 10 frames a second give 1000000 units for each.
    EXPECT_EQ(graph->format.averageTimePerFrame, 10000000 / 10);
}

TEST_F(VideoPanelTest, ADeviceChosenWhileStoppedStartsNothingAndIsUsedAtTheNextStart) {
    Start();
    controller->OnStop();
    const int graphs = backend->graphsCreated;
    menuCommand = 49001;
    Click(CDlgOpcionVideo::kDeviceButton);
    ExpectNoCaptureSince(graphs);
    EXPECT_TRUE(panel->SaveSettings());
    // The device is saved by its name, so a later run can look for it in a list of another order.
    EXPECT_EQ(g_ConfigXML.GetString("VIDEO", "DEVICE", "?"), "Second camera");

    FakeCaptureGraph* graph = RunningGraphAfterStart();
    ASSERT_NE(graph, nullptr);
    // The name comes from the graph's source, so it shows the device really opened and not just
    // the one chosen.
    EXPECT_EQ(graph->source->Name(), "Second camera");
}

// A device unplugged stops the window; choosing another device then must not
// start it behind the stopped window either.
TEST_F(VideoPanelTest, AfterTheDeviceWasLostAChoiceStartsNothing) {
    Start();
    backend->Unplug("Camera");
    controller->OnGraphNotify();
    controller->OnDeviceLost();
    // Counted after the loss, so that only a graph made by the choice below would show.
    const int graphs = backend->graphsCreated;
    menuCommand = 49001;
    Click(CDlgOpcionVideo::kDeviceButton);
    ExpectNoCaptureSince(graphs);
}

// Paused stays paused: the new device comes up paused, as the window says.
TEST_F(VideoPanelTest, AChoiceWhilePausedRestartsIntoPause) {
    Start();
    controller->OnPause();
    menuCommand = 49021;
    Click(CDlgOpcionVideo::kSizeButton);
    FakeCaptureGraph* graph = backend->LiveGraph();
    ASSERT_NE(graph, nullptr);
    // The paused graph had a width of 320, so 640 shows that this is a new one.
    EXPECT_EQ(graph->format.width, 640);
    EXPECT_EQ(graph->state, FakeGraphState::Paused);
}

TEST_F(VideoPanelTest, SaveWritesEveryKeyOfTheSection) {
    Start();
    Type(CDlgOpcionVideo::kTextEdit, "Porch");
    Type(CDlgOpcionVideo::kFrameRateEdit, "12");  // written as typed, even unapplied
    Options().x = 4;
    Options().y = 50;
    // The second time stamp entry, stored below as 126 + 1 = 127.
    panel->OnCommand(49101);
    EXPECT_TRUE(panel->SaveSettings());

    CXmlConfig& c = g_ConfigXML;
    EXPECT_EQ(c.GetString("VIDEO", "DEVICE", "?"), "Camera");
    EXPECT_EQ(c.GetInt("VIDEO\\SIZE", "WIDHT", 0), 320);
    EXPECT_EQ(c.GetInt("VIDEO\\SIZE", "HEIGTH", 0), 240);
    EXPECT_EQ(c.GetString("VIDEO", "FPS", "?"), "12");
    // Typing a text does not by itself switch its display on.
    EXPECT_EQ(c.GetString("VIDEO\\OVERLAYTEXT", "SHOWTEXT", "?"), "FALSE");
    EXPECT_EQ(c.GetString("VIDEO\\OVERLAYTEXT", "TEXT", "?"), "Porch");
    EXPECT_EQ(c.GetInt("VIDEO\\OVERLAYTEXT", "XPOS", 0), 4);
    EXPECT_EQ(c.GetInt("VIDEO\\OVERLAYTEXT", "YPOS", 0), 50);
    EXPECT_EQ(c.GetInt("VIDEO\\OVERLAYTEXT", "TIMEDATA", 0), 127);
    EXPECT_EQ(c.GetInt("VIDEO\\OVERLAYTEXT\\FONT", "HEIGTH", 0), -13);
    // A Windows LOGFONT holds a face name of at most 31 characters and a terminator, so a longer
    // family name is cut.
    EXPECT_EQ(c.GetString("VIDEO\\OVERLAYTEXT\\FONT", "NAME", "?"),
              QApplication::font().family().left(31).toStdString());
    // Here it counts only that each key was written, whatever its value.
    for (const char* key : {"NAME", "WIDHT", "ITALIC", "UNDERLINE", "STRIKEOUT", "COLOR"}) {
        EXPECT_NE(c.GetString("VIDEO\\OVERLAYTEXT\\FONT", key, "(none)"), "(none)") << key;
    }
}

TEST_F(VideoPanelTest, WithoutACaptureDeviceNothingIsWrittenForTheVideoSection) {
    // The list is emptied before Start, which lists the devices. Start still expects Initialize to
    // succeed without one.
    backend->devices.clear();
    Start();
    EXPECT_FALSE(panel->SaveSettings());
    EXPECT_EQ(g_ConfigXML.GetString("VIDEO", "DEVICE", "(none)"), "(none)");
    // Even the overlay text, which needs no device, is left unwritten.
    EXPECT_EQ(g_ConfigXML.GetString("VIDEO\\OVERLAYTEXT", "TEXT", "(none)"), "(none)");
}

}  // namespace
