#pragma once
// What the overlay of a frame is drawn from: plain values the main window reads
// from the video options for every frame.
#include <cstddef>
#include <cstdint>
#include <string>

// A logical font: a negative height asks for that character height (the em),
// a positive one for that cell height (ascent + descent), 0 for the default.
// Width 0 keeps the face's own proportions; weight 0 means regular (400).
struct LogicalFont {
    static constexpr std::size_t kMaxFaceNameLength = 31;

    int height = -13;
    int width = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::string faceName;  // only its first kMaxFaceNameLength characters count

    bool operator==(const LogicalFont&) const = default;
};

// Time-stamp kinds; any other value draws no stamp.
enum TimeStampKind : int {
    kTimeStampNone = 126,
    kTimeStampTime = 127,     // "%H:%M:%S"
    kTimeStampDayTime = 128,  // "%d %H:%M:%S"
    kTimeStampLocale = 129,   // "%c"
};

struct OverlaySettings {
    LogicalFont font;
    std::string text;                  // UTF-8; empty draws no text
    int x = 0;                         // left edge of the text, from the frame's left edge
    int y = 0;                         // bottom edge of the text box, from the frame's top edge
    std::uint32_t color = 0x00FFFFFF;  // 0x00BBGGRR
    int timeStampKind = kTimeStampNone;
};
