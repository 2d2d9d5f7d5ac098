// Text rendering on FreeType, with faces found through fontconfig.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "TextRenderer.h"

namespace {

constexpr const char* kDefaultFamily = "sans-serif";  // the default interface font
constexpr double kDefaultCharHeight = 11.0;           // its size, in pixels per em
// Heights come from a hand-editable settings file; a glyph larger than any
// frame shows nothing more, while its bitmap could exhaust the memory.
constexpr double kMaxEm = 1024.0;
constexpr char32_t kReplacement = 0xFFFD;

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// A face file as fontconfig chose it, with the synthesis it asks for when the
// family lacks a real bold or italic.
struct FaceChoice {
    std::string file;
    int index = 0;
    bool embolden = false;
    std::optional<FT_Matrix> matrix;
};

std::optional<FaceChoice> MatchFace(const std::string& family, int weight, bool italic) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight > 0 ? weight : 400));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Outline faces only: the overlay asks for any pixel size.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;

    FaceChoice choice;
    choice.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &choice.index);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
        choice.embolden = embolden;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        choice.matrix = FT_Matrix{static_cast<FT_Fixed>(matrix->xx * 0x10000),
                                  static_cast<FT_Fixed>(matrix->xy * 0x10000),
                                  static_cast<FT_Fixed>(matrix->yx * 0x10000),
                                  static_cast<FT_Fixed>(matrix->yy * 0x10000)};
    }
    return choice;
}

// The em size in pixels that gives the font's height: a negative height is the
// character height itself, a positive one the cell (ascent + descent).
double EmHeight(FT_Face face, int height) {
    if (height < 0) return std::min(kMaxEm, -static_cast<double>(height));
    if (height == 0) return kDefaultCharHeight;
    double cellUnits = static_cast<double>(face->ascender - face->descender);
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0)
        cellUnits = os2->usWinAscent + os2->usWinDescent;
    if (cellUnits <= 0) return std::min<double>(kMaxEm, height);
    return std::min(kMaxEm, static_cast<double>(height) * face->units_per_EM / cellUnits);
}

// The em width that gives the requested average character width; 0 keeps the
// face's proportions.
double EmWidth(FT_Face face, int width, double emHeight) {
    if (width <= 0) return emHeight;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (!os2 || os2->xAvgCharWidth <= 0) return std::min(kMaxEm, 2.0 * width);
    return std::min(kMaxEm, static_cast<double>(width) * face->units_per_EM / os2->xAvgCharWidth);
}

// One face at one size: the overlay draws text and stamp with the same font on
// every frame, so the last one is kept.
struct SizedFace {
    LogicalFont font;
    FacePtr face;
    FaceChoice choice;
    int ascent = 0;
    int descent = 0;
};

// What a line was rendered from.
struct RenderRequest {
    std::string text;
    LogicalFont font;
    std::optional<TextPlacement> placement;
    bool operator==(const RenderRequest&) const = default;
};

class TextEngine {
public:
    RenderedText Render(const std::string& utf8Text, const LogicalFont& font,
                        const TextPlacement* placement);

private:
    // Every frame draws the same text line, and the same time stamp for a
    // second: the last few lines are kept rather than rendered again.
    static constexpr std::size_t kKeptLines = 4;
    RenderedText RenderAfresh(const std::string& utf8Text, const LogicalFont& font,
                              const TextPlacement* placement);
    bool Prepare(const LogicalFont& font);
    bool LoadFace(const FaceChoice& choice, const LogicalFont& font);
    bool LoadGlyph(FT_UInt glyph);

    std::mutex m_lock;  // guards everything below; FreeType objects are not shared-safe
    LibraryPtr m_library;
    std::optional<SizedFace> m_face;
    std::list<std::pair<RenderRequest, RenderedText>> m_kept;  // most recent first
};

bool TextEngine::LoadFace(const FaceChoice& choice, const LogicalFont& font) {
    FT_Face raw = nullptr;
    if (FT_New_Face(m_library.get(), choice.file.c_str(), choice.index, &raw) != 0) return false;
    FacePtr face(raw);
    if (!FT_IS_SCALABLE(face.get())) return false;
    const double emHeight = EmHeight(face.get(), font.height);
    const double emWidth = EmWidth(face.get(), font.width, emHeight);
    if (FT_Set_Char_Size(face.get(), std::lround(emWidth * 64), std::lround(emHeight * 64), 72,
                         72) != 0)
        return false;
    FT_Matrix matrix = choice.matrix.value_or(FT_Matrix{0x10000, 0, 0, 0x10000});
    FT_Set_Transform(face.get(), &matrix, nullptr);

    SizedFace sized;
    sized.font = font;
    sized.choice = choice;
    sized.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    sized.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    sized.face = std::move(face);
    m_face = std::move(sized);
    return true;
}

bool TextEngine::Prepare(const LogicalFont& font) {
    if (m_face && m_face->font == font) return true;
    m_face.reset();
    if (!m_library) {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) return false;
        m_library.reset(library);
    }
    const std::string family = font.faceName.substr(0, LogicalFont::kMaxFaceNameLength);
    if (auto choice = MatchFace(family.empty() ? kDefaultFamily : family, font.weight, font.italic);
        choice && LoadFace(*choice, font))
        return true;
    // A font that cannot be had falls back to the default interface font.
    LogicalFont fallback;
    fallback.height = -static_cast<int>(kDefaultCharHeight);
    fallback.underline = font.underline;
    fallback.strikeOut = font.strikeOut;
    auto choice = MatchFace(kDefaultFamily, fallback.weight, false);
    if (!choice || !LoadFace(*choice, fallback)) return false;
    m_face->font = font;  // remembered under the asked font, so it is not matched again
    return true;
}

bool TextEngine::LoadGlyph(FT_UInt glyph) {
    FT_Face face = m_face->face.get();
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (m_face->choice.embolden) FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

std::vector<char32_t> DecodeUtf8(const std::string& text) {
    std::vector<char32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
        char32_t code = extra == 0   ? lead
                        : extra == 1 ? lead & 0x1F
                        : extra == 2 ? lead & 0x0F
                                     : lead & 0x07;
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        codes.push_back(valid ? code : kReplacement);
        i += valid ? extra + 1 : 1;
    }
    return codes;
}

// The columns [left, right) and rows [top, bottom) of a box that a placement
// shows, rows counted from the box's top.
struct BoxWindow {
    int left, top, right, bottom;
};

BoxWindow VisiblePart(int boxWidth, int boxHeight, const TextPlacement* placement) {
    if (!placement) return {0, 0, boxWidth, boxHeight};
    // Row r of the box lands on frame row y - (boxHeight - 1 - r); the sums are
    // taken wide, as positions come from the settings unchecked.
    const long long x = placement->x;
    const long long firstRow = static_cast<long long>(boxHeight) - 1 - placement->y;
    auto clamp = [](long long value, int limit) {
        return static_cast<int>(std::clamp<long long>(value, 0, limit));
    };
    return {clamp(-x, boxWidth), clamp(firstRow, boxHeight),
            clamp(placement->frameWidth - x, boxWidth),
            clamp(firstRow + placement->frameHeight, boxHeight)};
}

RenderedText TextEngine::Render(const std::string& utf8Text, const LogicalFont& font,
                                const TextPlacement* placement) {
    if (utf8Text.empty()) return {};
    RenderRequest request{utf8Text, font,
                          placement ? std::optional<TextPlacement>(*placement) : std::nullopt};
    std::lock_guard lock(m_lock);
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (!(kept->first == request)) continue;
        m_kept.splice(m_kept.begin(), m_kept, kept);
        return kept->second;
    }
    RenderedText out = RenderAfresh(utf8Text, font, placement);
    // Nothing drawn (no font, or nothing in the frame) is not worth keeping.
    if (out.coverage.empty()) return out;
    m_kept.emplace_front(std::move(request), out);
    if (m_kept.size() > kKeptLines) m_kept.pop_back();
    return out;
}

// Under the lock.
RenderedText TextEngine::RenderAfresh(const std::string& utf8Text, const LogicalFont& font,
                                      const TextPlacement* placement) {
    RenderedText out;
    if (!Prepare(font)) return out;
    FT_Face face = m_face->face.get();
    const std::vector<char32_t> codes = DecodeUtf8(utf8Text);

    // Measure: the advances (with kerning) give the width, the face's line the height.
    std::vector<FT_UInt> glyphs;
    std::vector<FT_Pos> penPositions;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (char32_t code : codes) {
        const FT_UInt glyph = FT_Get_Char_Index(face, code);
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kerning{};
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
            pen += kerning.x;
        }
        if (!LoadGlyph(glyph)) continue;
        glyphs.push_back(glyph);
        penPositions.push_back(pen);
        pen += face->glyph->advance.x;
        previous = glyph;
    }
    const int textWidth = static_cast<int>((pen + 32) >> 6);
    const int textHeight = m_face->ascent + m_face->descent;
    if (textHeight <= 0) return out;

    const BoxWindow shown = VisiblePart(textWidth + textHeight, textHeight, placement);
    out.boxLeft = shown.left;
    out.boxTop = shown.top;
    out.boxHeight = textHeight;
    out.width = std::max(0, shown.right - shown.left);
    out.height = std::max(0, shown.bottom - shown.top);
    if (out.width == 0 || out.height == 0) return out;
    out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    // Rows and columns of the box; what falls outside the shown part is dropped.
    auto lightRow = [&](int row, int from, int to, std::uint8_t value) {
        if (row < shown.top || row >= shown.bottom) return;
        std::uint8_t* cells =
            out.coverage.data() + static_cast<std::size_t>(row - shown.top) * out.width;
        for (int col = std::max(shown.left, from); col < std::min(shown.right, to); ++col) {
            std::uint8_t& cell = cells[col - shown.left];
            cell = std::max(cell, value);
        }
    };

    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        // A glyph stays within its advance give or take the box's overhang
        // room; one that cannot reach the shown columns is not rendered.
        const FT_Pos advanceEnd = g + 1 < glyphs.size() ? penPositions[g + 1] : pen;
        if (static_cast<long long>(penPositions[g] >> 6) - textHeight >= shown.right ||
            static_cast<long long>(advanceEnd >> 6) + textHeight < shown.left)
            continue;
        if (!LoadGlyph(glyphs[g]) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int left = static_cast<int>((penPositions[g] + 32) >> 6) + face->glyph->bitmap_left;
        const int top = m_face->ascent - face->glyph->bitmap_top;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const unsigned char* source =
                bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
            for (unsigned c = 0; c < bitmap.width; ++c) {
                if (source[c] == 0) continue;
                const int col = left + static_cast<int>(c);
                if (col >= 0) lightRow(top + static_cast<int>(r), col, col + 1, source[c]);
            }
        }
    }

    const double scale = face->size->metrics.y_scale / 65536.0 / 64.0;  // font units -> pixels
    const int lineThickness =
        std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
    auto drawLine = [&](int firstRow) {
        for (int t = 0; t < lineThickness; ++t) lightRow(firstRow + t, 0, textWidth, 255);
    };
    if (font.underline) {
        const int row =
            m_face->ascent - static_cast<int>(std::lround(face->underline_position * scale));
        drawLine(std::min(row, textHeight - lineThickness));
    }
    if (font.strikeOut) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const double above = os2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition * scale
                                                                : m_face->ascent * 0.3;
        drawLine(m_face->ascent - static_cast<int>(std::lround(above)));
    }
    return out;
}

TextEngine& Engine() {
    static TextEngine engine;
    return engine;
}

}  // namespace

RenderedText RenderTextLine(const std::string& utf8Text, const LogicalFont& font) {
    return Engine().Render(utf8Text, font, nullptr);
}

RenderedText RenderTextLine(const std::string& utf8Text, const LogicalFont& font,
                            const TextPlacement& placement) {
    return Engine().Render(utf8Text, font, &placement);
}
