// The GIF writer through giflib; the palette comes from the program's octree
// quantizer over the pixels of every frame.
#include "GifAnimation.h"

#include <gif_lib.h>

#include <array>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <QHash>

#include "OctreeQuantizer.h"

namespace {

// The most entries a GIF colour table can hold, so an index always fits in one byte.
constexpr int kPaletteSize = 256;

// Closes the file on early returns, where the result no longer matters. The successful path
// releases the pointer first and checks the close itself, so the file is never closed twice.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Maps colours to their nearest palette entry, remembering each answer: the
// frames hold few distinct colours and many pixels.
class PaletteMapper {
public:
    explicit PaletteMapper(std::vector<BgrColor> palette) : m_palette(std::move(palette)) {}

    // On a cache miss this searches the whole palette for the smallest squared RGB distance; on a
    // tie the lower index wins. The distance is at most 3 * 255 * 255 = 195075, well within an
    // int.
    GifPixelType IndexOf(QRgb colour) {
        // The alpha byte is dropped, so pixels that differ only there share one cache entry.
        const QRgb key = colour & RGB_MASK;
        const auto known = m_cache.constFind(key);
        if (known != m_cache.constEnd()) return *known;
        int best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < static_cast<int>(m_palette.size()); ++i) {
            const int dr = qRed(key) - m_palette[i].red;
            const int dg = qGreen(key) - m_palette[i].green;
            const int db = qBlue(key) - m_palette[i].blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        const auto index = static_cast<GifPixelType>(best);
        m_cache.insert(key, index);
        return index;
    }

private:
    std::vector<BgrColor> m_palette;
    QHash<QRgb, GifPixelType> m_cache;
};

// Feeds every pixel of all frames to one quantizer, so a colour keeps the same index throughout
// the animation. The rows are read as QRgb, so the frames must already be in a 32-bit format.
std::vector<BgrColor> SharedPalette(const QList<QImage>& frames) {
    COctreeQuantizer quantizer(kPaletteSize);
    for (const QImage& frame : frames) {
        for (int y = 0; y < frame.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                quantizer.AddColor(BgrColor{static_cast<std::uint8_t>(qBlue(row[x])),
                                            static_cast<std::uint8_t>(qGreen(row[x])),
                                            static_cast<std::uint8_t>(qRed(row[x]))});
        }
    }
    return quantizer.GetPalette();
}

// Writes one frame in the order GIF demands: the control block with the delay, then the image
// descriptor, then the pixel rows.
bool PutFrame(GifFileType* gif, const QImage& frame, int frameMs, PaletteMapper& mapper) {
    GraphicsControlBlock control{};
    // Each frame covers the full picture, so the previous one can stay in place and be painted
    // over.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // The division drops the remainder: 45 ms becomes 4, that is 40 ms, and anything under 10 ms
    // becomes 0.
    control.DelayTime = frameMs / 10;  // hundredths of a second
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK)
        return false;
    // The null map means the frame has no colour table of its own and uses the one from the screen
    // descriptor.
    if (EGifPutImageDesc(gif, 0, 0, frame.width(), frame.height(), false, nullptr) != GIF_OK)
        return false;
    std::vector<GifPixelType> line(static_cast<size_t>(frame.width()));
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[static_cast<size_t>(x)] = mapper.IndexOf(row[x]);
        if (EGifPutLine(gif, line.data(), frame.width()) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

// Returns false for an empty list, frames of unequal size or any giflib failure. No looping
// extension is written, so the file does not ask to be repeated.
bool WriteAnimatedGif(const QList<QImage>& frames, int frameMs, const QString& path) {
    if (frames.isEmpty()) return false;
    QList<QImage> opaque;
    for (const QImage& frame : frames) {
        // Sizes are checked before the file is opened, so an unsuitable list leaves an existing
        // file untouched.
        if (frame.size() != frames.first().size()) return false;
        opaque.append(frame.convertToFormat(QImage::Format_RGB32));
    }
    const std::vector<BgrColor> palette = SharedPalette(opaque);
    // The table always has 256 entries, as giflib accepts only powers of two. Entries beyond the
    // palette stay black and are never chosen, since the mapper knows only the palette.
    std::array<GifColorType, kPaletteSize> colours{};
    for (size_t i = 0; i < palette.size() && i < colours.size(); ++i)
        colours[i] = GifColorType{palette[i].red, palette[i].green, palette[i].blue};
    const std::unique_ptr<ColorMapObject, MapDeleter> map(
        GifMakeMapObject(kPaletteSize, colours.data()));
    if (!map) return false;

    int error = 0;
    // The false lets giflib overwrite a file that already exists.
    std::unique_ptr<GifFileType, GifCloser> gif(
        EGifOpenFileName(path.toLocal8Bit().constData(), false, &error));
    if (!gif) return false;
    // Control blocks need version 89a, and the version goes out with the screen descriptor, so it
    // must be set before that call.
    EGifSetGifVersion(gif.get(), true);
    const QSize size = opaque.first().size();
    if (EGifPutScreenDesc(gif.get(), size.width(), size.height(), 8, 0, map.get()) != GIF_OK)
        return false;
    // One mapper serves all frames, so colours found in the first are not searched for again.
    PaletteMapper mapper(palette);
    for (const QImage& frame : opaque) {
        if (!PutFrame(gif.get(), frame, frameMs, mapper)) return false;
    }
    // Closing writes the trailer and the buffered rest; its failure counts too.
    return EGifCloseFile(gif.release(), &error) == GIF_OK;
}
