#pragma once
// The capture and overlay options (section VIDEO of the settings): the values
// the video options panel edits and the main window reads for every frame.
// The capture size and frame rate belong to the capture engine; the model
// hands them over on load and takes them back on save.
#include <cstdint>
#include <string>
#include <vector>

#include "CXmlConfig.h"
#include "OverlaySettings.h"

class CVideoOptions {
public:
    static constexpr const char* kSection = "VIDEO";
    static constexpr const char* kSizeSection = "VIDEO\\SIZE";
    static constexpr const char* kOverlaySection = "VIDEO\\OVERLAYTEXT";
    static constexpr const char* kFontSection = "VIDEO\\OVERLAYTEXT\\FONT";
    static constexpr int kUnplaced = -100;  // the text position before it was ever placed
    // The device and size menus list everything but only this many can be chosen.
    static constexpr int kMenuChoices = 11;
    static constexpr double kMaxFrameRate = 30;
    static constexpr std::size_t kMaxTextLength = 35;  // characters the text field takes

    // What the engine is asked for: 0 means "what the device offers".
    struct CaptureRequest {
        int width = 0;
        int height = 0;
        double frameRate = 0;
    };

    // The panel's fields.
    std::string deviceText;     // the device button
    std::string sizeText;       // the size button, "%d x %d"
    std::string frameRateText;  // the frame-rate field
    bool showText = false;      // kept for the settings file; nothing else reads it
    std::string text;
    int timeStampKind = kTimeStampNone;
    LogicalFont font;
    std::uint32_t color = 0;  // 0x00BBGGRR
    int x = kUnplaced;
    int y = kUnplaced;

    // Copies of the engine's lists, taken by SyncFromEngine.
    std::vector<std::string> deviceNames;
    std::vector<std::string> sizes;
    int deviceIndex = 0;
    int sizeIndex = 0;

    // Reads every key with its default; `panelFont` supplies what the settings
    // do not store (weight, and the face when none is stored). A hand-edited
    // file gets no more than the panel itself takes: the text is cut to
    // kMaxTextLength and a frame rate the panel would refuse counts as none
    // stored, so that the engine's default takes its place.
    CaptureRequest LoadSettings(CXmlConfig& config, const LogicalFont& panelFont = {});

    // Once the engine has listed its devices and the sizes of the device in use:
    // picks the indices of the configured device and size (the first ones when
    // none are configured) and sets a frame rate of 0 to the default.
    void SyncFromEngine(const std::vector<std::string>& engineDevices,
                        const std::vector<std::string>& engineSizes, int engineWidth,
                        int engineHeight, double& engineFrameRate, double defaultFrameRate);

    // Menu choices: the button text and the index (the time-stamp kind) follow
    // the choice; false (nothing changes) for an entry that cannot be chosen.
    bool ChooseDevice(int index);
    bool ChooseSize(int index);
    bool ChooseTimeStamp(int kind);

    // The arrow pad, within a frame of this size: one nudge of two pixels, a
    // position outside the frame's edge coming back to the edge first.
    enum class Nudge { Up, Down, Left, Right };
    void NudgePosition(Nudge direction, int frameWidth, int frameHeight);
    // The pad's centre: back to the bottom-left corner.
    void ResetPosition(int frameHeight);

    // The frame rate typed into the field, read as a decimal number; 0 when it
    // is not above 0 and at most kMaxFrameRate.
    double TypedFrameRate() const;

    // Writes the whole section (nothing without a device); stops at the first
    // failed write. True when everything was written.
    bool SaveSettings(CXmlConfig& config, int engineWidth, int engineHeight);

    // The overlay of the next frame, after the position was brought into a frame
    // of this size; the corrected position stays in the model.
    OverlaySettings PrepareOverlay(int frameWidth, int frameHeight);

    static std::string SizeText(int width, int height);
};
