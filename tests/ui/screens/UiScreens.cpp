// Shows each window of the window bases on the display it runs on and saves a
// screenshot of the whole screen per window, for looking at them (scripts/ui-screens
// runs it under Xvfb). Not a test: it judges nothing.
//
//   lh_ui_screens <output folder>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "DlgVistaPrevia.h"
#include "FrameImage.h"
#include "FrameView.h"
#include "QtCaptureWindow.h"
#include "QtMessageBoxes.h"
#include "ResourceItems.h"
#include "SkinPanelDialog.h"
#include "SplashScreen.h"
#include "StatusLine.h"
#include "TrayDialog.h"
#include "artwork/ArtPalette.h"

namespace {

QDir g_out;

void Settle(int ms = 400) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void Shoot(const char* name) {
    const QString path = g_out.filePath(QString::fromLatin1(name) + ".png");
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(path))
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
}

// Shoots a modal window once it is up, then closes it.
void ShootModalSoon(const char* name) {
    QTimer::singleShot(500, [name] {
        Shoot(name);
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
}

// A picture to stand in for a composed frame: a sky, colour bars, a caption.
Image DemoFrame(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x6C, 0xA6, 0xD9));
    sky.setColorAt(1, QColor(0xF2, 0xC1, 0x8D));
    p.fillRect(picture.rect(), sky);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    const int barWidth = width / 7;
    for (int i = 0; i < 7; ++i) p.fillRect(i * barWidth, height / 2, barWidth, height / 4, bars[i]);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, width, height / 2), Qt::AlignCenter, QStringLiteral("Lookhaven"));
    p.end();

    Image frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = picture.pixel(x, height - 1 - y);
            frame.SetPixelColor(x, y, {static_cast<std::uint8_t>(qBlue(c)),
                                       static_cast<std::uint8_t>(qGreen(c)),
                                       static_cast<std::uint8_t>(qRed(c))});
        }
    return frame;
}

void TrayScene() {
    CTrayDialog dialog;
    dialog.setWindowTitle(LoadResourceString(163));
    dialog.setWindowIcon(LoadIconResource(128));
    auto* layout = new QVBoxLayout(&dialog);
    auto* icons = new QLabel;
    QPixmap both(140, 64);
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawPixmap(0, 0, LoadIconResource(128).pixmap(64, 64));
    p.drawPixmap(76, 0, LoadIconResource(149).pixmap(64, 64));
    p.end();
    icons->setPixmap(both);
    layout->addWidget(icons);
    dialog.resize(320, 160);
    dialog.move(40, 40);
    dialog.show();
    dialog.TraySetMenu(130);
    Settle();
    dialog.TrayShowMenu(QPoint(420, 360));
    Settle();
    Shoot("tray-menu");
    if (QMenu* menu = dialog.TrayPopupMenu()) menu->hide();
}

void SkinScene() {
    CSkinPanelDialog tiled;
    tiled.setWindowTitle(QStringLiteral("Tiled panel (bitmap 223)"));
    tiled.SetBitmapResource(223);
    tiled.resize(300, 220);
    tiled.move(20, 20);
    tiled.show();

    // A shaped panel: a rounded plate on the transparent colour, 201 pixels
    // wide, so the shape ends at 200.
    QImage plate(201, 140, QImage::Format_RGB32);
    plate.fill(art::kTransparent);
    {
        QPainter p(&plate);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(art::kRunning, 3));
        p.setBrush(art::kPanel);
        p.drawRoundedRect(QRect(2, 2, 196, 134), 28, 28);
        p.setPen(art::kText);
        p.drawText(plate.rect(), Qt::AlignCenter, QStringLiteral("shaped by magenta"));
    }
    CSkinPanelDialog shaped;
    shaped.setWindowFlags(Qt::FramelessWindowHint);
    shaped.SetBitmap(plate, 0xFF00FF);
    shaped.resize(201, 140);
    shaped.move(360, 60);
    shaped.show();
    Settle();
    Shoot("skin-panels");
}

void PreviewScene() {
    CDlgVistaPrevia preview;
    preview.SetPicture(DemoFrame(320, 240), 240, 320);
    if (!preview.Create()) {
        std::fprintf(stderr, "the preview's layout 198 is missing\n");
        return;
    }
    preview.show();
    preview.RedrawPicture();
    CDlgVistaPrevia empty;
    empty.SetPicture(Image(), 240, 320);
    empty.Create();
    empty.show();
    empty.move(400, 200);  // beside the first, which sits at the top-left corner
    empty.RedrawPicture();
    Settle();
    Shoot("preview");
}

void VideoScene() {
    CFrameView view;
    view.setWindowTitle(QStringLiteral("80 x 60 frame stretched to 480 x 300"));
    view.resize(480, 300);
    view.move(30, 30);
    view.show();
    const Image frame = DemoFrame(80, 60);
    CQtCaptureWindow window(nullptr, &view);
    window.PaintFrame(CaptureBitmap{frame.GetBits(), frame.GetWidth(), frame.GetHeight(),
                                    frame.GetStride()});
    Settle();
    Shoot("video-area");
}

void MessageBoxScene() {
    CQtMessageBoxBridge bridge;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ShowMessageBox("The web server could not bind its port.", "Error: 0x000005",
                       kMbOk | kMbIconError);
        done = true;
    });
    ShootModalSoon("message-box");
    // As the server's start waits for its listener: boxes keep being shown.
    while (!done) {
        ProcessPendingMessageBoxes();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    worker.join();
}

void DeviceControlsScene() {
    CQtCaptureWindow window(nullptr, nullptr);
    ShootModalSoon("device-controls");
    window.ShowDeviceControls("Test pattern",
                              {{"Brightness", 0, 255, 1, 128, 140},
                               {"Contrast", 0, 100, 1, 50, 50},
                               {"Saturation", 0, 200, 1, 100, 120}},
                              [](const std::string&, int) { return true; });
}

// A plate for the splash when the library has no bitmap 129 yet, wide enough
// for the main window's text rectangle.
QImage SplashStandIn() {
    QImage plate(420, 200, QImage::Format_RGB32);
    plate.fill(art::kTransparent);
    QPainter p(&plate);
    p.setPen(QPen(art::kGroundEdge, 3));
    p.setBrush(art::kRunning);
    p.drawRoundedRect(QRect(2, 2, 415, 195), 40, 40);
    return plate;
}

// The splash as the main window puts it up, its text changed while the
// thread is blocked; the status line over a painted ground beside it.
void SplashScene() {
    QWidget ground;
    ground.setAttribute(Qt::WA_StyledBackground);
    ground.setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #243342, stop:1 #17212B)"));
    ground.setWindowTitle(QStringLiteral("status line"));
    ground.setGeometry(20, 40, 300, 60);
    auto* line = new CStatusLine(&ground);
    line->setGeometry(5, 20, 290, 32);
    line->SetText(LoadResourceString(168) + QStringLiteral(" on 127.0.0.1:8080, with a long tail"));
    ground.show();

    std::optional<QImage> bitmap = LoadBitmapResource(129);
    const SplashStyle style{
        .fadeInMs = 500, .fadeOutMs = 200, .dropShadow = true, .centreOnScreen = true};
    CSplashScreen splash(nullptr, LoadResourceString(163), style);
    splash.SetBitmap(bitmap ? *bitmap : SplashStandIn(), art::kTransparent);
    splash.SetTextFont(LoadResourceString(165), 180, false, false);
    splash.SetTextRect(QRect(QPoint(125, 90), QPoint(365, 125)));
    splash.SetTextColor(QColor(0, 20, 10));
    splash.SetTextFormat(Qt::AlignCenter | Qt::TextSingleLine);
    splash.Show();
    splash.SetText(LoadResourceString(164));
    QThread::msleep(300);  // the main window blocks its thread between texts
    Shoot("splash");
    splash.Hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lh_ui_screens <output folder>\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    g_out.mkpath(QStringLiteral("."));
    if (!g_Resources.Load()) {
        std::fprintf(stderr, "Error loading Resource.so\n");
        return 1;
    }
    for (const std::function<void()>& scene : std::initializer_list<std::function<void()>>{
             TrayScene, SkinScene, SplashScene, PreviewScene, VideoScene, MessageBoxScene, DeviceControlsScene}) {
        scene();
        Settle(200);
    }
    g_Resources.Free();
    return 0;
}
