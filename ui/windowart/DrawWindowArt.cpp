// Build-time tool: draws the main window's artwork in the program's look
// (ArtPalette.h) and writes each item in its library format: bitmaps as 24-bit
// BMP, icons and the cursor as PNG with alpha, animations as GIF.
//
//   lh_drawwindowart <output folder>
//
// Writes <kind>-<number>.<ext> for every item listed in main() below; the
// build puts each into the resource library under that kind and number.
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QString>

#include "GifAnimation.h"
#include "WindowArt.h"

namespace {

using windowart::ButtonLook;
using windowart::TabLook;

bool Report(bool written, const QString& path) {
    if (!written) std::fprintf(stderr, "lh_drawwindowart: cannot write %s\n", qPrintable(path));
    return written;
}

bool WriteBitmap(const QDir& out, int number, const QImage& image) {
    const QString path = out.filePath(QStringLiteral("bitmap-%1.bmp").arg(number));
    // Qt writes RGB32 images as 24-bit BMP files.
    return Report(image.convertToFormat(QImage::Format_RGB32).save(path, "BMP"), path);
}

bool WriteAnimation(const QDir& out, int number, const QList<QImage>& frames) {
    const QString path = out.filePath(QStringLiteral("animation-%1.gif").arg(number));
    return Report(WriteAnimatedGif(frames, windowart::kAnimationFrameMs, path), path);
}

bool WritePng(const QDir& out, const char* kind, int number, const QImage& image) {
    const QString path =
        out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(kind)).arg(number));
    return Report(image.save(path, "PNG"), path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lh_drawwindowart <output folder>\n");
        return 2;
    }
    // Text is laid out through the font database, which needs the application.
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) return 1;

    struct Bitmap {
        int number;
        QImage image;
    };
    QList<Bitmap> bitmaps = {
        {132, windowart::DrawBackground()},
        {220, windowart::DrawPauseButton(ButtonLook::Normal)},
        {219, windowart::DrawPauseButton(ButtonLook::Hover)},
        {221, windowart::DrawPauseButton(ButtonLook::Latched)},
        {214, windowart::DrawStartButton(ButtonLook::Normal)},
        {143, windowart::DrawStartButton(ButtonLook::Hover)},
        {215, windowart::DrawStartButton(ButtonLook::Disabled)},
        {217, windowart::DrawStopButton(ButtonLook::Normal)},
        {216, windowart::DrawStopButton(ButtonLook::Hover)},
        {218, windowart::DrawStopButton(ButtonLook::Disabled)},
        {185, windowart::DrawExpandButton(true, false)},
        {146, windowart::DrawExpandButton(true, true)},
        {182, windowart::DrawExpandButton(false, false)},
        {184, windowart::DrawExpandButton(false, true)},
        {129, windowart::DrawSplash()},
    };
    // The tabs, each in its selected, normal and hover look.
    const struct {
        QString label;
        int width;
        int selected, normal, hover;
    } tabs[] = {{QStringLiteral("Server"), 78, 164, 179, 165},
                {QStringLiteral("Video"), 77, 169, 180, 168},
                {QStringLiteral("Info"), 79, 167, 178, 172}};
    for (const auto& tab : tabs) {
        bitmaps.append({tab.selected, windowart::DrawTab(tab.label, tab.width, TabLook::Selected)});
        bitmaps.append({tab.normal, windowart::DrawTab(tab.label, tab.width, TabLook::Normal)});
        bitmaps.append({tab.hover, windowart::DrawTab(tab.label, tab.width, TabLook::Hover)});
    }
    for (const Bitmap& bitmap : bitmaps) {
        if (!WriteBitmap(out, bitmap.number, bitmap.image)) return 1;
    }

    struct Icon {
        int number;
        QImage image;
    };
    const QList<Icon> icons = {
        {176, windowart::DrawLight(true, art::kRunning)},
        {138, windowart::DrawLight(false, art::kRunning)},
        {140, windowart::DrawLight(true, art::kStopped)},
        {139, windowart::DrawLight(false, art::kStopped)},
    };
    for (const Icon& icon : icons) {
        if (!WritePng(out, "icon", icon.number, icon.image)) return 1;
    }
    const bool ok = WritePng(out, "cursor", 226, windowart::DrawCursor()) &&
                    WriteAnimation(out, 128, windowart::DrawStoppingFrames()) &&
                    WriteAnimation(out, 214, windowart::DrawStartingFrames());
    return ok ? 0 : 1;
}
