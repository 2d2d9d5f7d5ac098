#include "Overlay.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "BmpFile.h"
#include "Resample.h"
#include "Resources.h"
#include "TextRenderer.h"

namespace {

constexpr int kUnplaced = -100;
constexpr std::size_t kMaxStampLength = 127;
constexpr int kStampGap = 5;

// Every lit pixel of the rendered text takes the full colour: edges are not
// blended and there is no background box. (x, y) is the text box's bottom-left
// corner, y counted from the frame's top; the text holds only what the frame
// shows of it.
void StampText(Image& frame, const RenderedText& text, int x, int y, BgrColor color) {
    for (int r = 0; r < text.height; ++r) {
        const int fromBottom = text.boxHeight - 1 - (text.boxTop + r);
        const int row =
            frame.GetHeight() - 1 - static_cast<int>(static_cast<long long>(y) - fromBottom);
        for (int c = 0; c < text.width; ++c) {
            if (text.coverage[static_cast<std::size_t>(r) * text.width + c] != 0)
                frame.SetPixelColor(static_cast<int>(static_cast<long long>(x) + text.boxLeft + c),
                                    row, color);
        }
    }
}

void DrawTextLine(Image& frame, const std::string& text, const LogicalFont& font, int x, int y,
                  BgrColor color) {
    if (text.empty()) return;
    const TextPlacement placement{x, y, frame.GetWidth(), frame.GetHeight()};
    StampText(frame, RenderTextLine(text, font, placement), x, y, color);
}

void PrepareLogo(OverlayLogo& logo, int frameWidth) {
    if (logo.frameWidth == frameWidth) return;
    Image bitmap;
    if (!DecodeBmp(g_Resources.Find(ResourceKind::Bitmap, OverlayLogo::kBitmapNumber), bitmap))
        return;  // looked up again on the next frame
    logo.image = ResampleNearest(bitmap, frameWidth / 2, frameWidth / 14);
    logo.frameWidth = frameWidth;
}

// Adds the logo to the frame's bottom-left corner, each channel capped at 255.
void AddSaturated(Image& frame, const Image& logo) {
    if (!logo.IsValid()) return;
    const int width = std::min(frame.GetWidth(), logo.GetWidth());
    const int height = std::min(frame.GetHeight(), logo.GetHeight());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* to = frame.GetRow(y);
        const std::uint8_t* from = logo.GetRow(y);
        for (int b = 0; b < width * 3; ++b)
            to[b] = static_cast<std::uint8_t>(std::min(255, to[b] + from[b]));
    }
}

}  // namespace

void NormalizeOverlayPosition(int& x, int& y, int frameWidth, int frameHeight) {
    if (x == kUnplaced && y == kUnplaced) {
        x = 0;
        y = frameHeight;
    }
    if (x >= frameWidth) x = 0;
    if (y >= frameHeight) y = frameHeight;
}

BgrColor ColorFromColorRef(std::uint32_t colorRef) {
    return BgrColor{static_cast<std::uint8_t>(colorRef >> 16),
                    static_cast<std::uint8_t>(colorRef >> 8), static_cast<std::uint8_t>(colorRef)};
}

std::string FormatTimeStamp(int kind, std::time_t now) {
    const char* pattern = nullptr;
    switch (kind) {
        case kTimeStampTime:
            pattern = "%H:%M:%S";
            break;
        case kTimeStampDayTime:
            pattern = "%d %H:%M:%S";
            break;
        case kTimeStampLocale:
            pattern = "%c";
            break;
        default:
            return {};
    }
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    char buffer[kMaxStampLength + 1];
    // strftime gives 0 when the text does not fit, which is the empty stamp.
    const std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return std::string(buffer, length);
}

void DrawOverlay(Image& frame, const OverlaySettings& settings, OverlayLogo& logo,
                 std::time_t now) {
    if (!frame.IsValid() || frame.GetBitsPerPixel() != 24) return;
    const BgrColor color = ColorFromColorRef(settings.color);

    DrawTextLine(frame, settings.text, settings.font, settings.x, settings.y, color);

    // The stamp keeps its own place, just below the top edge, wherever the text is.
    const long long stampBottom = std::llabs(settings.font.height) + kStampGap;
    DrawTextLine(frame, FormatTimeStamp(settings.timeStampKind, now), settings.font, 0,
                 static_cast<int>(std::min<long long>(stampBottom, INT_MAX)), color);

    PrepareLogo(logo, frame.GetWidth());
    AddSaturated(frame, logo.image);
}

void DrawOverlay(Image& frame, const OverlaySettings& settings, OverlayLogo& logo) {
    DrawOverlay(frame, settings, logo, std::time(nullptr));
}
