// JPEG through the libjpeg API (libjpeg-turbo).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "Encoders.h"

namespace {

constexpr int kQuality = 75;
constexpr int kDotsPerInch = 96;

struct ErrorHandler {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

void DropMessage(j_common_ptr) {}

// Only plain data lives in this frame, so the error jump skips no destructor.
// The output buffer belongs to the caller, who frees it whatever the result.
bool Compress(const Image& image, unsigned char** output, unsigned long* outputSize) {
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
    while (info.next_scanline < info.image_height) {
        // Rows are stored bottom-up; JPEG wants the top row first.
        const int row = image.GetHeight() - 1 - static_cast<int>(info.next_scanline);
        JSAMPROW line = const_cast<JSAMPROW>(image.GetRow(row));
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const Image& image) {
    if (!image.IsValid() || image.GetBitsPerPixel() != 24) return {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> bytes;
    if (Compress(image, &buffer, &size) && buffer) bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}
