// The shape a skinned window takes from its bitmap (the splash, the shaped
// panels), against Qt's own route to the same region: a mask bitmap made from
// the colour, turned into a region. Both on the splash's plate and on a plate
// the size of the main window's background; the ratios of their CPU times are
// printed after the run.
#include <benchmark/benchmark.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "ColourKeyShape.h"
#include "RatioReporter.h"

namespace {

const QColor kMagenta(255, 0, 255);

// A rounded card on magenta, as the skinned bitmaps are drawn.
QImage RoundedPlate(int width, int height) {
    QImage plate(width, height, QImage::Format_RGB32);
    plate.fill(kMagenta);
    QPainter p(&plate);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0xC4, 0xB6));
    p.drawRoundedRect(QRect(0, 0, width, height), 40, 40);
    return plate;
}

void BM_ShapeWithoutColour(benchmark::State& state) {
    const QImage plate =
        RoundedPlate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QRegion shape;
    for (auto _ : state) {
        shape = ShapeWithoutColour(plate, kMagenta);
        benchmark::DoNotOptimize(shape);
    }
    state.counters["rects"] = shape.rectCount();
}

void BM_QtMaskRegion(benchmark::State& state) {
    const QImage plate =
        RoundedPlate(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QRegion shape;
    for (auto _ : state) {
        shape = QRegion(
            QBitmap::fromImage(plate.createMaskFromColor(kMagenta.rgb(), Qt::MaskOutColor)));
        benchmark::DoNotOptimize(shape);
    }
    state.counters["rects"] = shape.rectCount();
}

BENCHMARK(BM_ShapeWithoutColour)->Args({420, 200})->Args({800, 400});
BENCHMARK(BM_QtMaskRegion)->Args({420, 200})->Args({800, 400});

}  // namespace

int main(int argc, char** argv) {
    // Bitmaps need a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"420/200", "800/400"})
        reporter.PrintRatio(std::string("BM_ShapeWithoutColour/") + size,
                            std::string("BM_QtMaskRegion/") + size);
    benchmark::Shutdown();
    return 0;
}
