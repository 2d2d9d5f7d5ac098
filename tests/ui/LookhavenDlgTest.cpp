// The main window against the fake capture backend: its start-up in every
// outcome, the commands and the looks they leave, device loss, the close
// handling, the window position and the widening that shows the panels.
#include "DlgOpcionServer.h"
#include "DlgOpcionVideo.h"
#include "DlgVistaPrevia.h"
#include "MainWindowFixture.h"
#include "MenuResource.h"
#include "SplashScreen.h"

#include <QSignalSpy>

namespace {

// Everything the state shows, control by control, as one comparable line.
std::string LookOf(CLookhavenDlg& w) {
    // Gives one button as its enabled state and its normal and hover picture numbers, for example
    // "on 220/219". isEnabled() is also false while a parent is disabled, so this is the state the
    // user would meet.
    const auto button = [&](int id) {
        CSkinButton* b = w.Button(id);
        return std::string(b->isEnabled() ? "on " : "off ") + std::to_string(b->NormalBitmap()) +
               "/" + std::to_string(b->HoverBitmap());
    };
    std::string look;
    look += "video " + std::string(w.VideoArea()->isVisible() ? "shown" : "hidden");
    look += " | animation ";
    // A hidden animation is written without its number, so a test that cares which animation was
    // chosen last has to ask AnimationNumber() itself.
    look += w.Animation()->isVisible() ? std::to_string(w.Animation()->AnimationNumber()) : "hidden";
    look += " | status " + w.StatusLine()->Text().toStdString();
    look += " | lights " + std::to_string(w.LightA()->IconNumber()) + " " +
            std::to_string(w.LightB()->IconNumber());
    look += " | pause " + button(mainwnd::kPauseButton);
    look += " | start " + button(mainwnd::kStartButton);
    look += " | stop " + button(mainwnd::kStopButton);
    look += " | panel status " + std::to_string(w.ServerPanel()->StatusIconBitmap());
    return look;
}

// The tray menu's start, pause and stop items: "+" enabled, "-" greyed.
std::string TrayItems(CLookhavenDlg& w) {
    std::string items;
    // The result has the order start, pause, stop: "-++" means that start is greyed while pause
    // and stop can be chosen.
    for (int id : {mainwnd::kTrayStart, mainwnd::kTrayPause, mainwnd::kTrayStop}) {
        QAction* action = FindMenuCommand(*w.TrayPopupMenu(), id);
        // An item missing from the menu also gives "-", so a "-" by itself does not prove that the
        // item exists.
        items += action && action->isEnabled() ? "+" : "-";
    }
    return items;
}

// The text is loaded at the time of the call because the resource library is open just between the
// fixture's SetUp and TearDown; a namespace constant would be built before it is loaded.
std::string RunningLook() {
    return "video shown | animation hidden | status " + g_Resources.LoadString(168) +
           " | lights 176 140 | pause on 220/219 | start off 215/215 | stop on 217/216"
           " | panel status 207";
}
// The look after a failed start or a lost device. It differs from StopCommandLook() in the normal
// picture of the pause button, 219 here and 220 there.
std::string StoppedLook() {
    return "video hidden | animation 128 | status " + g_Resources.LoadString(169) +
           " | lights 138 139 | pause off 219/219 | start on 214/143 | stop off 218/218"
           " | panel status 206";
}

TEST_F(MainWindowTest, StartUpServesAndCapturesInTheRunningLook) {
    Open();
    EXPECT_TRUE(host.boxes.empty());
    // With no port passed in, 8080 is what the program uses on a fresh settings file. Of the
    // fixture's two local addresses the first is the one served.
    EXPECT_EQ(ServedAt(), std::vector<std::string>{"127.0.0.1:8080"});
    EXPECT_EQ(LookOf(*window), RunningLook());
    EXPECT_EQ(window->WindowIconNumber(), 128);
    EXPECT_EQ(TrayItems(*window), "-++");
    EXPECT_EQ(LogCount("Iniciado Servidor Web"), 1);
    EXPECT_EQ(LogCount("Creados dialogos de opciones"), 1);
    // The panels exist, hidden until the window is widened.
    EXPECT_FALSE(window->ServerPanel()->isVisible());
    EXPECT_FALSE(window->VideoPanel()->isVisible());
    EXPECT_FALSE(window->InfoPanel()->isVisible());
    EXPECT_EQ(window->windowTitle(), "Lookhaven");
}

TEST_F(MainWindowTest, WithoutNetworkAddressItComesUpStoppedWithoutCapture) {
    // Open() copies the address list into the window's parts, so the list has to be emptied before
    // that call.
    addresses.clear();
    Open();
    EXPECT_EQ(host.boxes, std::vector<std::string>{"Lookhaven|" + Text(166)});
    EXPECT_EQ(LogCount("No se ha iniciado servidor WEB. IP incorrecta."), 1);
    EXPECT_EQ(LookOf(*window), StoppedLook());
    EXPECT_EQ(window->WindowIconNumber(), 149);
    EXPECT_EQ(TrayItems(*window), "+--");
    // Two outcomes are accepted: no graph was built, or there is one that is not running.
    EXPECT_TRUE(!backend->LiveGraph() || backend->LiveGraph()->state != FakeGraphState::Running);
}

TEST_F(MainWindowTest, WithoutCaptureDeviceBothFailuresAreReportedAndItIsStopped) {
    // SetUp registered two devices; with both removed before Open() the backend has none to offer.
    backend->devices.clear();
    Open();
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // further macro arguments. Comparing the whole list also fixes the order of the two boxes.
    EXPECT_EQ(host.boxes, (std::vector<std::string>{"Error: 0x000005|" + Text(105),
                                                    "Error:0x000006|" + Text(106)}));
    EXPECT_EQ(LookOf(*window), StoppedLook());
    EXPECT_EQ(window->WindowIconNumber(), 149);
}

TEST_F(MainWindowTest, PortsOutsideOneTo65535AreRefused) {
    // The numbers sit at the edges: 65535 is still served, 65536 is one too many and 0 is just
    // below the range.
    const struct {
        const char* port;
        bool serves;
    } cases[] = {{"0", false}, {"65536", false}, {"", false}, {"65535", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("port '") + c.port + "'");
        // The recordings outlive the window, so they are cleared in each pass; otherwise the box
        // for port 0 would still be listed when 65536 is checked. The servers refer to `starts`
        // itself, so it is reset in place.
        host.boxes.clear();
        starts = ServerStarts{};
        port = c.port;
        Open();
        if (c.serves) {
            EXPECT_TRUE(host.boxes.empty());
            EXPECT_EQ(ServedAt(), std::vector<std::string>{"127.0.0.1:65535"});
            EXPECT_EQ(LookOf(*window), RunningLook());
        } else {
            EXPECT_EQ(host.boxes, std::vector<std::string>{"Lookhaven|" + Text(167)});
            // The list is filled by InitServer, so an empty one means that no server was asked to
            // listen. It does not tell whether a server object was created.
            EXPECT_TRUE(starts.inits.empty());
            EXPECT_EQ(LookOf(*window), StoppedLook());
        }
        // The window is closed and destroyed before the next pass sets another port, so that no
        // two windows use the settings, the log and the fake backend at once.
        window->close();
        window.reset();
    }
}

// After the stop command the pause button is back to its normal pictures,
// still disabled.
std::string StopCommandLook() {
    return "video hidden | animation 128 | status " + g_Resources.LoadString(169) +
           " | lights 138 139 | pause off 220/219 | start on 214/143 | stop off 218/218"
           " | panel status 206";
}

TEST_F(MainWindowTest, StopShowsTheStoppedLookAndTheSecondStopOnlyRepaints) {
    Open();
    Command(mainwnd::kStopButton);
    EXPECT_EQ(LookOf(*window), StopCommandLook());
    EXPECT_EQ(window->WindowIconNumber(), 149);
    EXPECT_EQ(TrayItems(*window), "+--");
    EXPECT_EQ(starts.stopped, 1);
    // The second stop comes through the tray's command. With the server already stopped it must
    // leave the look, the log and the count of stopped servers as they were.
    Command(mainwnd::kTrayStop);
    EXPECT_EQ(LookOf(*window), StopCommandLook());
    // LogCount() matches the entry exactly, including upper and lower case: the stop command
    // writes "Parada captura Web", the close handling "Parada captura web". A change to either
    // spelling breaks the tests that tell the two apart.
    EXPECT_EQ(LogCount("Parada captura Web"), 1);
    EXPECT_EQ(starts.stopped, 1);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MainWindowTest, StartAfterStopPlaysTheStartAnimationAndServesAFreshServer) {
    Open();
    Command(mainwnd::kStopButton);
    Command(mainwnd::kStartButton);
    // The animation is hidden again when the command returns, so LookOf() cannot show that it was
    // played. Its number, which stays at 214, can.
    EXPECT_EQ(window->Animation()->AnimationNumber(), 214);
    // One server comes from Open() and one from the start command; the stopped one is not used
    // again.
    EXPECT_EQ(starts.created, 2);
    EXPECT_EQ(LookOf(*window), RunningLook());
    EXPECT_EQ(window->WindowIconNumber(), 128);
}

TEST_F(MainWindowTest, PauseThenStartResumesWithoutNewServerOrAnimation) {
    Open();
    Command(mainwnd::kPauseButton);
    EXPECT_EQ(backend->LiveGraph()->state, FakeGraphState::Paused);
    // Compared with the running look, pausing changes the status text and the pause and start
    // buttons. The video, the lights, the stop button and the panel status stay as they were.
    EXPECT_EQ(LookOf(*window),
              "video shown | animation hidden | status " + Text(190) +
                  " | lights 176 140 | pause off 221/221 | start on 214/143 | stop on 217/216"
                  " | panel status 207");
    Command(mainwnd::kStartButton);
    EXPECT_EQ(backend->LiveGraph()->state, FakeGraphState::Running);
    // Still the server from Open(): resuming runs the paused graph again, and the animation number
    // shows that the start animation of a full start was left out.
    EXPECT_EQ(starts.created, 1);
    EXPECT_NE(window->Animation()->AnimationNumber(), 214);
    EXPECT_EQ(LookOf(*window), RunningLook());
}

TEST_F(MainWindowTest, TrayPauseGreysStopAndPauseInTheTrayMenu) {
    Open();
    Command(mainwnd::kTrayPause);
    EXPECT_EQ(backend->LiveGraph()->state, FakeGraphState::Paused);
    // While paused, the tray menu greys stop although the window's own stop button stays enabled,
    // as the paused look in the test above shows.
    EXPECT_EQ(TrayItems(*window), "+--");
}

TEST_F(MainWindowTest, UnplugWhileRunningStopsTheServerAndReplugKeepsTheStoppedLook) {
    Open();
    backend->Unplug("Camera");
    // The loss is handled while events are processed, so the test waits until the controller has
    // dropped its server before it looks at the box and the controls.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->Controller().HasWebServer(); }));
    EXPECT_EQ(host.boxes, std::vector<std::string>{"Error!|" + Text(105)});
    EXPECT_EQ(LookOf(*window), StoppedLook());

    backend->Replug("Camera");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return backend->LiveGraph() && backend->LiveGraph()->state == FakeGraphState::Running;
    }));
    // Capture runs again but without a server: the number of created servers stays at 1 and the
    // start button remains enabled, so serving resumes at the user's command.
    EXPECT_EQ(LookOf(*window), StoppedLook());
    EXPECT_EQ(starts.created, 1);
}

TEST_F(MainWindowTest, FramesReachTheServerAndTheUnplacedOverlayIsNormalisedOnce) {
    Open();
    // Held by reference, so the checks below read the live options that the frame handling changes
    // and not a copy from before the first frame.
    const CVideoOptions& options = window->Controller().VideoOptions();
    ASSERT_EQ(options.x, -100);
    ASSERT_EQ(options.y, -100);
    DeliverFrame(320, 240);
    EXPECT_EQ(starts.pictures, 1);
    // The first frame of 320 by 240 moves the overlay from -100, -100 to x 0 and y 240, the height
    // of the frame. The second frame finds it placed and leaves both values alone.
    EXPECT_EQ(options.x, 0);
    EXPECT_EQ(options.y, 240);
    DeliverFrame(320, 240);
    EXPECT_EQ(options.x, 0);
    EXPECT_EQ(options.y, 240);
    EXPECT_FALSE(window->VideoArea()->Frame().isNull());
}

TEST_F(MainWindowTest, ClickOnTheVideoOpensAPreviewOfTheCurrentFrame) {
    Open();
    DeliverFrame(320, 240, 0x40);
    QTest::mouseClick(window->VideoArea(), Qt::LeftButton);
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_EQ(window->Preview()->Picture().size(), QSize(320, 240));
    // DeliverFrame() fills the sample with one byte value, so red, green and blue are equal; (160,
    // 120) is the middle of the 320 by 240 picture.
    EXPECT_EQ(window->Preview()->Picture().pixelColor(160, 120), QColor(0x40, 0x40, 0x40));
    // A second click replaces the preview with one of the newer frame.
    DeliverFrame(320, 240, 0xA0);
    QTest::mouseClick(window->VideoArea(), Qt::LeftButton);
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_TRUE(window->Preview()->isVisible());
    EXPECT_EQ(window->Preview()->Picture().size(), QSize(320, 240));
    EXPECT_EQ(window->Preview()->Picture().pixelColor(160, 120), QColor(0xA0, 0xA0, 0xA0));
}

TEST_F(MainWindowTest, EnterMovesTheFocusAndKeepsTheWindowOpen) {
    Open();
    window->Button(mainwnd::kPauseButton)->setFocus();
    // The window's own focusWidget() names the child that has, or would get, the focus inside it,
    // so the check works even if the desktop has not made the window active.
    QWidget* before = window->focusWidget();
    ASSERT_NE(before, nullptr);
    // A QDialog normally answers Return by clicking its default button. Here the key has to move
    // the focus on, with no close handling and no stopped server.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_NE(window->focusWidget(), before);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(starts.stopped, 0);
    EXPECT_EQ(LogCount("Parada captura web"), 0);
}

TEST_F(MainWindowTest, CloseWhileRunningStopsBothAndSavesPositionAndBothPanels) {
    // A stored user name has to survive the rewriting of the settings when the window closes.
    g_ConfigXML.SetString("SERVER", "USER", "ana");
    Open();
    window->move(123, 45);
    QSignalSpy finished(window.get(), &QDialog::finished);
    window->close();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(LogCount("Parada captura web"), 1);
    EXPECT_EQ(LogCount("Finalizado Servidor Web"), 1);
    EXPECT_EQ(starts.stopped, 1);
    EXPECT_EQ(g_ConfigXML.GetInt("GENERAL", "MAINWNDPOSX", -1), 123);
    EXPECT_EQ(g_ConfigXML.GetInt("GENERAL", "MAINWNDPOSY", -1), 45);
    EXPECT_EQ(g_ConfigXML.GetString("SERVER", "PORT", "(none)"), "8080");
    EXPECT_EQ(g_ConfigXML.GetString("SERVER", "USER", "(none)"), "ana");
    // "(none)" is what comes back for a missing entry, so a different text proves that the device
    // was written.
    EXPECT_NE(g_ConfigXML.GetString("VIDEO", "DEVICE", "(none)"), "(none)");
    // No frame was delivered, so the overlay is still unplaced and -100 is saved. The default of 1
    // keeps a missing entry from passing as that value.
    EXPECT_EQ(g_ConfigXML.GetInt("VIDEO\\OVERLAYTEXT", "XPOS", 1), -100);
    // The panels are gone after the close while the window object lives on until it is reset, so
    // code that asks for a panel then has to expect null.
    EXPECT_EQ(window->ServerPanel(), nullptr);
    EXPECT_EQ(window->VideoPanel(), nullptr);
    EXPECT_EQ(window->InfoPanel(), nullptr);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, EscapeAndTheTrayExitRunTheCloseHandling) {
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "tray exit");
        Open();
        QSignalSpy finished(window.get(), &QDialog::finished);
        if (escape) {
            QTest::keyClick(window.get(), Qt::Key_Escape);
        } else {
            Command(mainwnd::kTrayExit);
        }
        // Events are processed until the dialog has finished, so the test does not depend on
        // whether a way out closes the window at once or later.
        ASSERT_TRUE(ProcessEventsUntil([&] { return finished.count() == 1; }));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->ServerPanel(), nullptr);
        window.reset();
    }
    // Both passes write to the one log that SetUp opened, so the count is one entry per pass.
    EXPECT_EQ(LogCount("Finalizado Servidor Web"), 2);
}

TEST_F(MainWindowTest, TheWindowReopensWhereItWasAndAtZeroWithoutAStoredPosition) {
    Open();
    EXPECT_EQ(window->pos(), QPoint(0, 0));
    EXPECT_EQ(window->size(), QSize(256, 400));
    window->move(300, 200);
    // The close stores the position in the settings, which stay in place for the second window;
    // destroying the first one makes sure that nothing but the settings carries the position over.
    window->close();
    window.reset();
    Open();
    EXPECT_EQ(window->pos(), QPoint(300, 200));
}

// Records the widths the window walks through.
class WidthRecorder : public QObject {
public:
    std::vector<int> widths;
    // The width is the new one of the resize event. Returning false passes the event on to the
    // window, so recording does not disturb the walk.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            widths.push_back(static_cast<QResizeEvent*>(event)->size().width());
        }
        return false;
    }
};

// The end is included if a step lands on it: Walk(266, 640, 10) ends at 636, as 646 is past 640,
// and Walk(640, 256, -10) ends at 260. The step must not be 0.
std::vector<int> Walk(int from, int to, int step) {
    std::vector<int> widths;
    for (int w = from; step > 0 ? w <= to : w >= to; w += step) widths.push_back(w);
    return widths;
}

TEST_F(MainWindowTest, WideningAndNarrowingWalkInStepsOfTenPixels) {
    Open();
    ASSERT_EQ(window->FullWidth(), 640);
    WidthRecorder recorder;
    // Installed after Open(), so the sizes of the start-up are not recorded. The recorder is
    // destroyed before the window, and Qt drops a destroyed filter by itself.
    window->installEventFilter(&recorder);

    Command(mainwnd::kExpandButton);
    std::vector<int> widening = Walk(266, 640, 10);  // it starts at the narrow width already
    EXPECT_EQ(recorder.widths, widening);
    // The full width is a limit and need not be reached: 256 plus 38 steps of 10 gives 636, and
    // one more step would pass 640.
    EXPECT_EQ(window->width(), 636);
    EXPECT_TRUE(window->IsPanelExpanded());
    EXPECT_TRUE(window->ServerPanel()->isVisible());
    EXPECT_EQ(Button(mainwnd::kExpandButton)->NormalBitmap(), 182);
    EXPECT_EQ(Button(mainwnd::kExpandButton)->HoverBitmap(), 184);
    // The lights keep their distance from the lower right corner: here light A is at x 618 and y
    // 386, and light B 15 pixels to its left at x 603, which leaves a gap of 2.
    EXPECT_EQ(window->LightA()->geometry(), QRect(636 - 5 - 13, 400 - 1 - 13, 13, 13));
    EXPECT_EQ(window->LightB()->geometry(), QRect(636 - 5 - 13 - 15, 400 - 1 - 13, 13, 13));

    recorder.widths.clear();
    Command(mainwnd::kExpandButton);
    // The way back begins at the full width, so the window first grows from 636 to 640. After 260
    // another step would give 250, so the narrow width is set as a last step of its own.
    std::vector<int> narrowing = Walk(640, 256, -10);
    narrowing.push_back(256);
    EXPECT_EQ(recorder.widths, narrowing);
    EXPECT_EQ(window->width(), 256);
    EXPECT_FALSE(window->IsPanelExpanded());
    EXPECT_FALSE(window->ServerPanel()->isVisible());
    EXPECT_EQ(Button(mainwnd::kExpandButton)->NormalBitmap(), 185);
    EXPECT_EQ(window->LightA()->geometry(), QRect(256 - 5 - 13, 400 - 1 - 13, 13, 13));
    // The lights show the server's state wherever they go.
    EXPECT_EQ(window->LightA()->IconNumber(), 176);
}

// Only the background is painted, so the window keeps its size in both
// widths; the frame offers minimise, the way to the tray icon.
TEST_F(MainWindowTest, TheFrameOffersMinimiseAndTheSizeStaysThatOfTheBackground) {
    Open();
    const Qt::WindowFlags flags = window->windowFlags();
    // The mask leaves just the window type. Qt::Dialog carries a further bit, so a window of that
    // type would fail this comparison.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    const auto sizeAfterAResize = [&] {
        // The size asked for is larger than both widths; equal minimum and maximum sizes make Qt
        // hold the window at its present size.
        window->resize(900, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        return window->size();
    };
    EXPECT_EQ(sizeAfterAResize(), QSize(256, 400));
    Command(mainwnd::kExpandButton);
    EXPECT_EQ(sizeAfterAResize(), QSize(636, 400));
    Command(mainwnd::kExpandButton);
    EXPECT_EQ(sizeAfterAResize(), QSize(256, 400));
}

TEST_F(MainWindowTest, TabsShowOnePanelAtATimeWithTheirSelectedLook) {
    Open();
    Command(mainwnd::kExpandButton);
    // The server panel is the one shown after widening, so the server tab comes last and each pass
    // has to switch panels. The selected pictures are 164, 169 and 167, the others 179, 180 and
    // 178.
    const struct {
        int tab;
        int serverTabBitmap, videoTabBitmap, infoTabBitmap;
        bool server, video, info;
    } cases[] = {
        {mainwnd::kVideoTab, 179, 169, 178, false, true, false},
        {mainwnd::kInfoTab, 179, 180, 167, false, false, true},
        {mainwnd::kServerTab, 164, 180, 178, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        Command(c.tab);
        EXPECT_EQ(Button(mainwnd::kServerTab)->NormalBitmap(), c.serverTabBitmap);
        EXPECT_EQ(Button(mainwnd::kVideoTab)->NormalBitmap(), c.videoTabBitmap);
        EXPECT_EQ(Button(mainwnd::kInfoTab)->NormalBitmap(), c.infoTabBitmap);
        EXPECT_EQ(window->ServerPanel()->isVisible(), c.server);
        EXPECT_EQ(window->VideoPanel()->isVisible(), c.video);
        EXPECT_EQ(window->InfoPanel()->isVisible(), c.info);
    }
}

TEST_F(MainWindowTest, MinimisingHidesBehindTheTrayIconAndOptionsBringItBackWidened) {
    Open();
    window->showMinimized();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(window->IsTrayIconShown());
    // `tray` points to the shell that the window owns, so it may be read just as long as the
    // window exists.
    EXPECT_EQ(tray->last.tip, QString::fromStdString(Text(163)));

    Command(mainwnd::kTrayOptions);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsTrayIconShown());
    EXPECT_TRUE(window->IsPanelExpanded());
    EXPECT_TRUE(window->ServerPanel()->isVisible());
}

TEST_F(MainWindowTest, MinimisedWithoutSystemTrayTheWindowStaysVisible) {
    Open(/*trayAvailable=*/false);
    window->showMinimized();
    // Nothing is expected to happen, so there is no condition to wait for; the 50 ms give a wrong
    // hiding the time to show.
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsTrayIconShown());
}

TEST_F(MainWindowTest, TheAboutBoxOpensModallyAndClosesWithOk) {
    Open();
    QString title;
    // The about command returns after the box is closed, so the click is queued first and runs in
    // the box's own event loop. If no box is open, the title stays empty and the check fails.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        title = box->windowTitle();
        if (auto* ok = box->findChild<QAbstractButton*>()) ok->click();
    });
    Command(mainwnd::kAboutCommand);
    EXPECT_EQ(title, "About Lookhaven");
}

TEST_F(MainWindowTest, APanelThatCannotBeCreatedClosesTheWindowBeforeAnyServerStarts) {
    // Replaced before Open(), because the panels are created during the start-up.
    UseResourceBytes(ResourceKind::Layout, 225, "");
    Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(starts.created, 0);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(LogCount("Parada captura web"), 1);
}

TEST_F(MainWindowTest, CommandsAndClosesDuringTheStartWaitDoNotCutIntoTheStart) {
    timing.startWaitMs = 200;
    Open();
    Command(mainwnd::kStopButton);
    QSignalSpy finished(window.get(), &QDialog::finished);
    // The 20 ms end inside the 200 ms start wait, so both requests arrive while the start command
    // below is still running and processing events.
    QTimer::singleShot(20, window.get(), [&] {
        Command(mainwnd::kTrayStop);  // dropped: the window is busy
        window->RequestClose();       // waits until the start is done
    });
    Command(mainwnd::kStartButton);
    EXPECT_EQ(finished.count(), 0);
    // The one entry is from the stop before the start; the dropped tray stop has added none.
    EXPECT_EQ(LogCount("Parada captura Web"), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return finished.count() == 1; }));
    // The fresh server of the start was stopped by the close handling.
    EXPECT_EQ(starts.created, 2);
    EXPECT_EQ(starts.stopped, 2);
    // Two servers were stopped but there is one entry, since the stop command ends its server
    // without writing it.
    EXPECT_EQ(LogCount("Finalizado Servidor Web"), 1);
}

TEST_F(MainWindowTest, TheSplashShowsItsTextsInTurnInTheProgramFontBeforeTheWindow) {
    timing.splashFirstMs = 40;
    timing.splashStepMs = 40;
    timing.splashLastMs = 60;
    std::vector<std::string> seen;  // each text the splash showed, once
    QFont font;
    QTimer watch;
    // A text stays for at least 40 ms, so a look every 5 ms meets it about eight times.
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The timer is started before Open() has made the window.
        if (!window) return;
        CSplashScreen* splash = window->findChild<CSplashScreen*>();
        if (!splash || !splash->IsShown()) return;
        const std::string text = splash->Text().toStdString();
        // Compared with the last text alone, so a text that returns later is listed again, as 163
        // and 162 are.
        if (seen.empty() || seen.back() != text) seen.push_back(text);
        font = splash->TextFont();
    });
    watch.start();
    Open();
    watch.stop();
    EXPECT_EQ(seen, (std::vector<std::string>{Text(163), Text(164), Text(162), Text(163), Text(162)}));
    EXPECT_EQ(font.family().toStdString(), Text(165));
    EXPECT_EQ(font.pointSize(), 18);
    EXPECT_EQ(window->findChild<CSplashScreen*>(), nullptr);  // gone once the window is up
}

}  // namespace
