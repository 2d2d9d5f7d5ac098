// WAP bitmap type 0: a two-byte header, width and height as multi-byte
// integers, then the rows top first, one bit per pixel (1 = white), each row
// padded to whole bytes.
#include "Encoders.h"

namespace {

void AppendMultiByte(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

}  // namespace

std::vector<std::uint8_t> EncodeWbmp(const Image& image) {
    if (!image.IsValid() || image.GetBitsPerPixel() != 1) return {};
    std::vector<std::uint8_t> out{0, 0};  // type 0, no extension headers
    AppendMultiByte(out, static_cast<std::uint32_t>(image.GetWidth()));
    AppendMultiByte(out, static_cast<std::uint32_t>(image.GetHeight()));
    const int rowBytes = (image.GetWidth() + 7) / 8;
    for (int row = image.GetHeight() - 1; row >= 0; --row) {
        const std::uint8_t* bits = image.GetRow(row);
        for (int b = 0; b < rowBytes; ++b) {
            std::uint8_t byte = bits[b];
            // Bits past the last pixel are padding; keep them 0.
            if (b == rowBytes - 1 && image.GetWidth() % 8 != 0)
                byte &= static_cast<std::uint8_t>(0xFF << (8 - image.GetWidth() % 8));
            out.push_back(byte);
        }
    }
    return out;
}
