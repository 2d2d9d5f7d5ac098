// JPEG through the libjpeg API (libjpeg-turbo).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "Encoders.h"

namespace {

constexpr int kQuality = 75;
constexpr int kDotsPerInch = 96;
// The headers and tables before the first scan.
constexpr unsigned long kHeaderRoom = 4096;

struct ErrorHandler {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

void DropMessage(j_common_ptr) {}

// Only plain data lives in this frame, so the error jump skips no destructor
// (the row pointers are the caller's). The output buffer belongs to the
// caller, who frees it whatever the result; one that holds the usual size
// spares the destination its growing copies.
bool Compress(const Image& image, std::vector<JSAMPROW>* rowPointers, unsigned char** output,
              unsigned long* outputSize) {
    jpeg_compress_struct info{};
    ErrorHandler errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOnError;
    errors.manager.output_message = DropMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputSize);

    info.image_width = static_cast<JDIMENSION>(image.GetWidth());
    info.image_height = static_cast<JDIMENSION>(image.GetHeight());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    info.write_JFIF_header = TRUE;
    info.density_unit = 1;  // dots per inch
    info.X_density = kDotsPerInch;
    info.Y_density = kDotsPerInch;

    jpeg_start_compress(&info, TRUE);
    // The frame's own rows go in as they are, in one call: stored bottom-up,
    // so the pointers run from the last row up, as JPEG wants the top first.
    std::vector<JSAMPROW>& rows = *rowPointers;
    rows.resize(info.image_height);
    for (JDIMENSION i = 0; i < info.image_height; ++i) {
        rows[i] = const_cast<JSAMPROW>(image.GetRow(image.GetHeight() - 1 - static_cast<int>(i)));
    }
    while (info.next_scanline < info.image_height) {
        jpeg_write_scanlines(&info, rows.data() + info.next_scanline,
                             info.image_height - info.next_scanline);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const Image& image) {
    if (!image.IsValid() || image.GetBitsPerPixel() != 24) return {};
    unsigned long size = static_cast<unsigned long>(image.GetWidth()) *
                             static_cast<unsigned long>(image.GetHeight()) / 2 +
                         kHeaderRoom;
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (buffer == nullptr) size = 0;
    std::vector<JSAMPROW> rows;
    std::vector<std::uint8_t> bytes;
    // A destination that outgrows the buffer moves to one of its own and
    // leaves ours to us.
    unsigned char* const initial = buffer;
    if (Compress(image, &rows, &buffer, &size) && buffer) bytes.assign(buffer, buffer + size);
    if (buffer != initial) std::free(initial);
    std::free(buffer);
    return bytes;
}
