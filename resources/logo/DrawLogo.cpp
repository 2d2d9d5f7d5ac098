// Build-time tool: draws the frame logo, the word "Lookhaven" in a block
// letter face, into a 24-bit bottom-up BMP. Black adds nothing when the logo
// is mixed into a frame, so only the letters show.
//
//   lh_drawlogo <output.bmp>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 280;  // 7:1, the proportion the logo is shown at
constexpr int kHeight = 40;
constexpr int kScale = 4;  // screen pixels per glyph cell
constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
constexpr int kSpacing = 4;

using Glyph = std::array<const char*, kGlyphRows>;

// Only the letters of the word.
Glyph GlyphFor(char c) {
    switch (c) {
        case 'L':
            return {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
        case 'o':
            return {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."};
        case 'k':
            return {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."};
        case 'h':
            return {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"};
        case 'a':
            return {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"};
        case 'v':
            return {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."};
        case 'e':
            return {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."};
        case 'n':
            return {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"};
        default:
            return {".....", ".....", ".....", ".....", ".....", ".....", "....."};
    }
}

struct Canvas {
    // Rows top-down while drawing; turned bottom-up when written.
    std::vector<std::array<std::uint8_t, 3>> pixels =
        std::vector<std::array<std::uint8_t, 3>>(kWidth * kHeight);

    void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[y * kWidth + x] = {b, g, r};
    }
};

void DrawWord(Canvas& canvas, const std::string& word) {
    int textWidth = static_cast<int>(word.size()) * (kGlyphColumns * kScale + kSpacing) - kSpacing;
    int left = (kWidth - textWidth) / 2;
    int top = (kHeight - kGlyphRows * kScale) / 2;
    for (std::size_t letter = 0; letter < word.size(); ++letter) {
        Glyph glyph = GlyphFor(word[letter]);
        int glyphLeft = left + static_cast<int>(letter) * (kGlyphColumns * kScale + kSpacing);
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int column = 0; column < kGlyphColumns; ++column) {
                if (glyph[row][column] != '#') continue;
                for (int dy = 0; dy < kScale; ++dy) {
                    int y = top + row * kScale + dy;
                    // Warm amber, lighter at the top of the letters.
                    int shade = (y - top) * 100 / (kGlyphRows * kScale);
                    for (int dx = 0; dx < kScale; ++dx) {
                        canvas.Set(glyphLeft + column * kScale + dx, y, 255,
                                   static_cast<std::uint8_t>(210 - shade),
                                   static_cast<std::uint8_t>(90 - shade * 3 / 4));
                    }
                }
            }
        }
    }
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string EncodeBmp(const Canvas& canvas) {
    const std::uint32_t stride = (kWidth * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * kHeight;
    const std::uint32_t headersSize = 14 + 40;
    std::string out;
    out += "BM";
    PutLittleEndian(out, headersSize + imageSize, 4);
    PutLittleEndian(out, 0, 4);  // reserved
    PutLittleEndian(out, headersSize, 4);
    PutLittleEndian(out, 40, 4);  // info header size
    PutLittleEndian(out, kWidth, 4);
    PutLittleEndian(out, kHeight, 4);  // positive: rows bottom-up
    PutLittleEndian(out, 1, 2);        // planes
    PutLittleEndian(out, 24, 2);       // bits per pixel
    PutLittleEndian(out, 0, 4);        // no compression
    PutLittleEndian(out, imageSize, 4);
    PutLittleEndian(out, 2835, 4);  // 72 dpi
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);
    PutLittleEndian(out, 0, 4);
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto& bgr = canvas.pixels[y * kWidth + x];
            out.append(reinterpret_cast<const char*>(bgr.data()), 3);
        }
        out.append(stride - kWidth * 3, '\0');
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lh_drawlogo <output.bmp>\n");
        return 1;
    }
    Canvas canvas;
    DrawWord(canvas, "Lookhaven");
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << EncodeBmp(canvas);
    return out.flush() ? 0 : 1;
}
