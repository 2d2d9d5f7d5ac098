// GIF through giflib.
#include <gif_lib.h>

#include <array>
#include <memory>

#include "Encoders.h"

namespace {

constexpr int kPaletteSize = 256;

// giflib's write callback, with UserData being the vector given to EGifOpen. The full length is
// returned because giflib takes a smaller count as a failed write.
int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

bool WriteImage(GifFileType* gif, const Image& image) {
    std::array<GifColorType, kPaletteSize> colors{};
    const std::vector<BgrColor>& palette = image.GetPalette();
    for (std::size_t i = 0; i < colors.size() && i < palette.size(); ++i)
        colors[i] = GifColorType{palette[i].red, palette[i].green, palette[i].blue};
    // giflib copies the colours here and again for the screen descriptor, so this map can be freed
    // on every return path.
    std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(kPaletteSize, colors.data()));
    if (!map) return false;

    // Has to precede the screen descriptor, since that call writes the version signature.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, image.GetWidth(), image.GetHeight(), 8, 0, map.get()) != GIF_OK)
        return false;
    // The null map makes the image use the screen's palette.
    if (EGifPutImageDesc(gif, 0, 0, image.GetWidth(), image.GetHeight(), false, nullptr) != GIF_OK)
        return false;
    // Rows are stored bottom-up; GIF wants the top row first.
    for (int row = image.GetHeight() - 1; row >= 0; --row) {
        // Passes the width, not the stride, to keep row padding out: a row 5 pixels wide occupies
        // 8 bytes, of which 5 are sent.
        if (EGifPutLine(gif, const_cast<GifPixelType*>(image.GetRow(row)), image.GetWidth()) !=
            GIF_OK)
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeGif(const Image& image) {
    if (!image.IsValid() || image.GetBitsPerPixel() != 8) return {};
    // Declared before the writer is opened and must outlive it, as closing still appends bytes.
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToVector, &error);
    if (!gif) return {};
    const bool written = WriteImage(gif, image);
    // Closing writes the trailer and frees the writer, also after a failure.
    if (EGifCloseFile(gif, &error) != GIF_OK || !written) bytes.clear();
    return bytes;
}
