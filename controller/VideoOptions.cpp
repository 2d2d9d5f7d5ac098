/*
 * Holds the capture and overlay options and passes them between the settings, the panel and the
 * capture engine. LoadSettings returns the size and frame rate to ask the engine for, and
 * SyncFromEngine later matches the configured texts against the engine's lists. Until a device
 * list is there, SaveSettings writes nothing. PrepareOverlay corrects the text position for the
 * frame at hand, and that corrected position is also what a later save stores.
 */
#include "VideoOptions.h"

#include <cstdio>

#include "OptionText.h"
#include "Overlay.h"

namespace {

bool Written(int result) { return result == CXmlConfig::kWritten; }

bool IsTrue(const std::string& text) { return text == kTrueText; }

// The last entry equal to `text`, or `fallback`.
int LastIndexOf(const std::vector<std::string>& list, const std::string& text, int fallback) {
    int found = fallback;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Duplicates resolve to the last one: equal entries at 0 and 2 give 2.
        if (list[i] == text) found = static_cast<int>(i);
    }
    return found;
}

}  // namespace

std::string CVideoOptions::SizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

CVideoOptions::CaptureRequest CVideoOptions::LoadSettings(CXmlConfig& config,
                                                          const LogicalFont& panelFont) {
    CaptureRequest request;
    deviceText = config.GetString(kSection, "DEVICE", "");

    // SaveSettings spells the keys WIDHT and HEIGTH in the same way; changing the spelling would
    // lose the values in existing settings files.
    request.width = config.GetInt(kSizeSection, "WIDHT", 0);
    request.height = config.GetInt(kSizeSection, "HEIGTH", 0);
    // An empty text tells SyncFromEngine that no size is configured, so it shows the engine's size
    // instead.
    sizeText = request.height != 0 ? SizeText(request.width, request.height) : "";

    frameRateText = config.GetString(kSection, "FPS", "");
    request.frameRate = TypedFrameRate();
    // A stored "45" is above the maximum, reads as 0 and is cleared here, so the field does not
    // show a rate that is not in use.
    if (request.frameRate == 0) frameRateText.clear();

    showText = IsTrue(config.GetString(kOverlaySection, "SHOWTEXT", kFalseText));
    text = FirstCharacters(config.GetString(kOverlaySection, "TEXT", ""), kMaxTextLength);
    timeStampKind = config.GetInt(kOverlaySection, "TIMEDATA", kTimeStampNone);

    font = panelFont;
    const std::string face = config.GetString(kFontSection, "NAME", "");
    if (!face.empty()) font.faceName = face.substr(0, LogicalFont::kMaxFaceNameLength);
    font.height = config.GetInt(kFontSection, "HEIGTH", -13);
    font.width = config.GetInt(kFontSection, "WIDHT", 0);
    font.italic = IsTrue(config.GetString(kFontSection, "ITALIC", ""));
    font.underline = IsTrue(config.GetString(kFontSection, "UNDERLINE", ""));
    font.strikeOut = IsTrue(config.GetString(kFontSection, "STRIKEOUT", ""));
    color = static_cast<std::uint32_t>(config.GetInt(kFontSection, "COLOR", 0));

    x = config.GetInt(kOverlaySection, "XPOS", kUnplaced);
    y = config.GetInt(kOverlaySection, "YPOS", kUnplaced);
    return request;
}

void CVideoOptions::SyncFromEngine(const std::vector<std::string>& engineDevices,
                                   const std::vector<std::string>& engineSizes, int engineWidth,
                                   int engineHeight, double& engineFrameRate,
                                   double defaultFrameRate) {
    // Without devices nothing is touched, not even an engine frame rate of 0.
    if (engineDevices.empty()) return;
    deviceNames = engineDevices;
    if (!engineSizes.empty()) sizes = engineSizes;

    if (deviceText.empty()) {
        deviceText = deviceNames.front();
        deviceIndex = 0;
    } else {
        // A configured device missing from the list keeps its button text while the index falls to
        // 0; SaveSettings goes by the index.
        deviceIndex = LastIndexOf(deviceNames, deviceText, 0);
    }

    if (!sizeText.empty()) {
        // A size that is not in the list leaves the index unchanged.
        sizeIndex = LastIndexOf(sizes, sizeText, sizeIndex);
    } else {
        sizeText = SizeText(engineWidth, engineHeight);
        sizeIndex = 0;
    }

    if (engineFrameRate == 0) {
        engineFrameRate = defaultFrameRate;
        char shown[32];
        // Rounds to a whole number at least two places wide, so 5 is shown with a leading space,
        // which ParseLeadingNumber skips when the field is read back.
        std::snprintf(shown, sizeof shown, "%2.0f", engineFrameRate);
        frameRateText = shown;
    }
}

bool CVideoOptions::ChooseDevice(int index) {
    // Indices 0 to 10 can be chosen; 11 is refused even when the list is longer.
    if (index < 0 || index >= kMenuChoices || static_cast<std::size_t>(index) >= deviceNames.size()) {
        return false;
    }
    deviceIndex = index;
    deviceText = deviceNames[static_cast<std::size_t>(index)];
    return true;
}

bool CVideoOptions::ChooseSize(int index) {
    if (index < 0 || index >= kMenuChoices || static_cast<std::size_t>(index) >= sizes.size()) {
        return false;
    }
    sizeIndex = index;
    sizeText = sizes[static_cast<std::size_t>(index)];
    return true;
}

bool CVideoOptions::ChooseTimeStamp(int kind) {
    // This is a range check, so a new kind has to lie between these two constants to be
    // selectable.
    if (kind < kTimeStampNone || kind > kTimeStampLocale) return false;
    timeStampKind = kind;
    return true;
}

void CVideoOptions::NudgePosition(Nudge direction, int frameWidth, int frameHeight) {
    // y is the bottom edge of the text, so the pad stops it a little below the top.
    constexpr int kTop = 10;
    constexpr int kRightMargin = 5;
    constexpr int kStep = 2;
    // Each limit is tested before the step, so a step can pass it by up to two pixels and the next
    // press returns to it: going up from y = 10 gives 8, then 10 again.
    switch (direction) {
        case Nudge::Up: y = y < kTop ? kTop : y - kStep; break;
        case Nudge::Down: y = y > frameHeight ? frameHeight : y + kStep; break;
        case Nudge::Left: x = x < 0 ? 0 : x - kStep; break;
        case Nudge::Right:
            // In a frame 320 wide the limit is 315: from 315 the text goes to 317, and the next
            // press brings it back to 315.
            x = x > frameWidth - kRightMargin ? frameWidth - kRightMargin : x + kStep;
            break;
    }
}

void CVideoOptions::ResetPosition(int frameHeight) {
    x = 0;
    // As y is the bottom edge of the text, a frame 240 high puts it at 238, two pixels above the
    // frame's lower edge.
    y = frameHeight - 2;
}

double CVideoOptions::TypedFrameRate() const {
    const double rate = ParseLeadingNumber(frameRateText);
    return rate > 0 && rate <= kMaxFrameRate ? rate : 0;  // NaN fails both tests
}

bool CVideoOptions::SaveSettings(CXmlConfig& config, int engineWidth, int engineHeight) {
    if (deviceNames.empty()) return false;
    // The list entry takes precedence over the button text, which is used only when the index lies
    // outside the list.
    const std::string device =
        deviceIndex >= 0 && static_cast<std::size_t>(deviceIndex) < deviceNames.size()
            ? deviceNames[static_cast<std::size_t>(deviceIndex)]
            : deviceText;
    // The size written is the one the caller passes from the engine, not the one LoadSettings
    // requested.
    return Written(config.SetString(kSection, "DEVICE", device)) &&
           Written(config.SetInt(kSizeSection, "WIDHT", engineWidth)) &&
           Written(config.SetInt(kSizeSection, "HEIGTH", engineHeight)) &&
           Written(config.SetString(kSection, "FPS", frameRateText)) &&
           Written(config.SetString(kOverlaySection, "SHOWTEXT", BoolText(showText))) &&
           Written(config.SetString(kOverlaySection, "TEXT", text)) &&
           Written(config.SetInt(kOverlaySection, "XPOS", x)) &&
           Written(config.SetInt(kOverlaySection, "YPOS", y)) &&
           Written(config.SetInt(kOverlaySection, "TIMEDATA", timeStampKind)) &&
           Written(config.SetString(kFontSection, "NAME", font.faceName)) &&
           Written(config.SetInt(kFontSection, "HEIGTH", font.height)) &&
           Written(config.SetInt(kFontSection, "WIDHT", font.width)) &&
           Written(config.SetString(kFontSection, "ITALIC", BoolText(font.italic))) &&
           Written(config.SetString(kFontSection, "UNDERLINE", BoolText(font.underline))) &&
           Written(config.SetString(kFontSection, "STRIKEOUT", BoolText(font.strikeOut))) &&
           Written(config.SetInt(kFontSection, "COLOR", static_cast<int>(color)));
}

OverlaySettings CVideoOptions::PrepareOverlay(int frameWidth, int frameHeight) {
    // Changes x and y in place, so it has to run before they are copied into the settings below;
    // until then they may still be kUnplaced.
    NormalizeOverlayPosition(x, y, frameWidth, frameHeight);
    OverlaySettings settings;
    settings.font = font;
    settings.text = text;
    settings.x = x;
    settings.y = y;
    settings.color = color;
    settings.timeStampKind = timeStampKind;
    return settings;
}
