#include "ColourKeyShape.h"

#include <algorithm>
#include <vector>

namespace {

// Whether the runs from `first` on have the columns of the band before them.
bool SameColumns(const std::vector<QRect>& runs, size_t bandStart, size_t first) {
    if (runs.size() - first != first - bandStart) return false;
    for (size_t i = 0; i < first - bandStart; ++i) {
        const QRect& above = runs[bandStart + i];
        const QRect& here = runs[first + i];
        if (above.left() != here.left() || above.width() != here.width()) return false;
    }
    return true;
}

}  // namespace

QRegion ShapeWithoutColour(const QImage& bitmap, const QColor& transparent, int columns) {
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull()) return QRegion();
    const QRgb key = transparent.rgb() & RGB_MASK;
    auto kept = [key](QRgb pixel) { return ((pixel ^ key) & RGB_MASK) != 0; };
    const int width = columns < 0 ? pixels.width() : std::min(columns, pixels.width());

    // Rows top to bottom, runs left to right, never touching: the order
    // setRects requires. A row with the runs of the one above only makes that
    // band taller, so plain areas cost a few rectangles, not one per row.
    std::vector<QRect> runs;
    size_t bandStart = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const size_t first = runs.size();
        int x = 0;
        while (x < width) {
            while (x < width && !kept(row[x])) ++x;
            const int start = x;
            while (x < width && kept(row[x])) ++x;
            if (x > start) runs.emplace_back(start, y, x - start, 1);
        }
        if (first == runs.size()) {
            bandStart = first;  // an empty row ends the band above it
        } else if (first > bandStart && runs[first - 1].bottom() == y - 1 &&
                   SameColumns(runs, bandStart, first)) {
            for (size_t i = bandStart; i < first; ++i) runs[i].setBottom(y);
            runs.resize(first);
        } else {
            bandStart = first;
        }
    }
    QRegion shape;
    if (!runs.empty()) shape.setRects(runs.data(), static_cast<int>(runs.size()));
    return shape;
}
