// PNG through libpng.
#include <csetjmp>

#include <png.h>

#include "Encoders.h"

namespace {

constexpr png_uint_32 kPixelsPerMetre = 3780;  // 96 dots per inch
// Camera pictures are noisy: zlib's default level costs three times the time of
// level 3 on them for a few per cent of size, on a worker that serves a request.
constexpr int kCompressionLevel = 3;

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}
void DropWarning(png_structp, png_const_charp) {}

// Only plain data lives in this frame, so libpng's error jump skips no destructor.
bool Compress(const Image& image, std::vector<std::uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, DropWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()),
                 static_cast<png_uint_32>(image.GetHeight()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, kPixelsPerMetre, kPixelsPerMetre, PNG_RESOLUTION_METER);
    png_set_compression_level(png, kCompressionLevel);
    png_write_info(png, info);
    png_set_bgr(png);
    // Rows are stored bottom-up; PNG wants the top row first.
    for (int row = image.GetHeight() - 1; row >= 0; --row)
        png_write_row(png, const_cast<png_bytep>(image.GetRow(row)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image) {
    if (!image.IsValid() || image.GetBitsPerPixel() != 24) return {};
    std::vector<std::uint8_t> bytes;
    if (!Compress(image, &bytes)) bytes.clear();
    return bytes;
}
