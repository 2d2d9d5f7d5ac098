/*
 * Single lines of text are rendered and their size and lit pixels examined. Exact glyph shapes
 * depend on the installed fonts, so the tests compare renderings with each other or with bounds
 * instead of stored pictures. They cover the meaning of font height, limits on huge sizes,
 * clipping to a frame, lines kept between calls, and style flags.
 */
#include "TextRenderer.h"

#include <gtest/gtest.h>

namespace {

// Counts the pixels with any coverage at all; each comparison adds 0 or 1.
std::size_t LitCount(const RenderedText& text) {
    std::size_t count = 0;
    for (std::uint8_t c : text.coverage) count += c != 0;
    return count;
}

// Rows whose lit pixels span most of the measured width: what a line looks like.
int FullRows(const RenderedText& text) {
    int rows = 0;
    for (int j = 0; j < text.height; ++j) {
        int lit = 0;
        for (int i = 0; i < text.width; ++i) lit += text.AtFromBottom(i, j) != 0;
        // The box is wider than the measured text by its own height, so that part is taken off
        // first. A box of 150 x 28 leaves 122 columns, and a row needs more than 109 lit pixels to
        // count.
        rows += lit > (text.width - text.height) * 9 / 10;
    }
    return rows;
}

LogicalFont Font(int height) {
    LogicalFont font;
    font.height = height;
    font.faceName = "DejaVu Sans";
    return font;
}

// Eight letters widen the box but leave its height alone, because the height comes from the font
// and not from the text. Empty text has no width, not even the extra columns.
TEST(TextRendererTest, BoxIsMeasuredWidthPlusHeightByHeight) {
    const RenderedText narrow = RenderTextLine("i", Font(-20));
    const RenderedText wide = RenderTextLine("iiiiiiii", Font(-20));
    EXPECT_EQ(narrow.height, wide.height);
    EXPECT_GT(wide.width, narrow.width);
    EXPECT_EQ(static_cast<int>(wide.coverage.size()), wide.width * wide.height);
    EXPECT_GT(narrow.width, narrow.height) << "the extra columns for overhangs";
    EXPECT_EQ(RenderTextLine("", Font(-20)).width, 0);
}

TEST(TextRendererTest, NegativeHeightIsTheCharacterHeightPositiveTheCell) {
    const RenderedText cell = RenderTextLine("Hg", Font(20));
    const RenderedText character = RenderTextLine("Hg", Font(-20));
    // One pixel of slack allows for rounding when the font is scaled to the cell.
    EXPECT_NEAR(cell.height, 20, 1);
    EXPECT_GT(character.height, cell.height) << "ascent + descent exceed the em";
}

// The requested height and width are cut to a workable size, so the box stays small enough to
// allocate and still has rows.
TEST(TextRendererTest, HugeSizesAreBounded) {
    LogicalFont huge = Font(-1'000'000);
    huge.width = 1'000'000;
    const RenderedText text = RenderTextLine("W", huge);
    EXPECT_GT(text.height, 0);
    EXPECT_LT(text.height, 1500);
    EXPECT_LT(text.width, 4000);
}

TEST(TextRendererTest, PlacedTextIsNeverLargerThanTheFrame) {
    // What a hand-edited settings file can ask for: a long text, very high.
    LogicalFont huge = Font(-5000);
    huge.underline = true;
    const std::string text(400, 'W');
    // Each placement is x, y, frame width and frame height. They start at the corner, far to the
    // left and below, and below the frame; all of them still overlap it, so some lit pixels must
    // be left.
    for (const TextPlacement& at :
         {TextPlacement{0, 240, 320, 240}, TextPlacement{-5000, 900, 320, 240},
          TextPlacement{100, 500, 320, 240}}) {
        const RenderedText placed = RenderTextLine(text, huge, at);
        EXPECT_LE(placed.width, at.frameWidth) << at.x << "," << at.y;
        EXPECT_LE(placed.height, at.frameHeight) << at.x << "," << at.y;
        EXPECT_EQ(placed.coverage.size(), static_cast<std::size_t>(placed.width) * placed.height);
        EXPECT_GT(LitCount(placed), 0u) << at.x << "," << at.y;
    }
    // The box starts at x 400, right of a frame 320 wide, so nothing remains and no pixels are
    // stored.
    const RenderedText outside = RenderTextLine(text, huge, TextPlacement{400, 100, 320, 240});
    EXPECT_EQ(outside.width, 0);
    EXPECT_TRUE(outside.coverage.empty());
}

// Lines are kept between calls; what comes back is what that very request
// renders, however the same text was placed before.
TEST(TextRendererTest, AKeptLineIsTheOneAskedFor) {
    const LogicalFont font = Font(-20);
    const TextPlacement inside{0, 30, 320, 240};
    const TextPlacement leftCut{-30, 30, 320, 240};
    const RenderedText whole = RenderTextLine("Lookhaven", font);
    const RenderedText placed = RenderTextLine("Lookhaven", font, inside);
    const RenderedText cut = RenderTextLine("Lookhaven", font, leftCut);
    // boxLeft is the first column of the whole box that was kept: starting at -30, columns 0 to 29
    // are dropped.
    ASSERT_EQ(cut.boxLeft, 30) << "its first 30 columns are left of the frame";
    ASSERT_EQ(placed.boxLeft, 0);
    // The three requests take turns, so a line kept for one placement would show up as a wrong
    // result for another. The second round repeats them when all have been kept.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(RenderTextLine("Lookhaven", font).coverage, whole.coverage);
        EXPECT_EQ(RenderTextLine("Lookhaven", font, leftCut).boxLeft, 30);
        const RenderedText placedAgain = RenderTextLine("Lookhaven", font, inside);
        EXPECT_EQ(placedAgain.boxLeft, 0);
        EXPECT_EQ(placedAgain.coverage, placed.coverage);
    }
}

TEST(TextRendererTest, StyleFlagsChangeTheGlyphs) {
    LogicalFont plain = Font(-24);
    const RenderedText regular = RenderTextLine("Lookhaven", plain);
    // Plain text has no row that is lit nearly all the way across, so any full row found below
    // comes from the underline or strike-out.
    EXPECT_EQ(FullRows(regular), 0);

    LogicalFont bold = plain;
    bold.weight = 700;
    // Bold must light more than a tenth more pixels, not just a few stray ones.
    EXPECT_GT(LitCount(RenderTextLine("Lookhaven", bold)), LitCount(regular) * 11 / 10);

    LogicalFont underline = plain;
    underline.underline = true;
    EXPECT_GE(FullRows(RenderTextLine("Lookhaven", underline)), 1);

    LogicalFont strikeOut = plain;
    strikeOut.strikeOut = true;
    EXPECT_GE(FullRows(RenderTextLine("Lookhaven", strikeOut)), 1);

    LogicalFont italic = plain;
    italic.italic = true;
    EXPECT_NE(RenderTextLine("Lookhaven", italic).coverage, regular.coverage);

    LogicalFont wide = plain;
    // Setting a character width stretches the glyphs at the same height, here to more than one and
    // a half times the regular box.
    wide.width = 30;
    EXPECT_GT(RenderTextLine("Lookhaven", wide).width, regular.width * 3 / 2);
}

TEST(TextRendererTest, FaceIsMatchedByNameAndAnUnknownOneStillDraws) {
    LogicalFont serif = Font(-24);
    serif.faceName = "DejaVu Serif";
    // The two coverages would be equal if both names led to the same face, so both fonts have to
    // be installed.
    EXPECT_NE(RenderTextLine("Lookhaven", serif).coverage,
              RenderTextLine("Lookhaven", Font(-24)).coverage);

    LogicalFont unknown = Font(-24);
    unknown.faceName = "No Such Face Anywhere";
    // A name that matches nothing must fall back to some other face instead of giving an empty
    // box.
    EXPECT_GT(LitCount(RenderTextLine("Lookhaven", unknown)), 0u);
}

}  // namespace
