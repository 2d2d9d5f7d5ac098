#pragma once
// The main window's controls: their numbers, places (client coordinates) and
// the pictures of the resource library they show in each state. The artwork
// is drawn to fit these places.
#include <QRect>

namespace mainwnd {

// Control and command numbers.
enum : int {
    kAboutCommand = 16,
    kVideoArea = 1000,
    kStartButton = 1003,
    kExpandButton = 1004,
    kVideoTab = 1018,
    kServerTab = 1019,
    kInfoTab = 1020,
    kNothingCommand = 1021,
    kAnimation = 1022,
    kStatusLine = 1031,
    kPauseButton = 1042,
    kStopButton = 1043,
    kLight = 142,
    kTrayExit = 32771,
    kTrayStart = 32775,
    kTrayOptions = 32777,
    kTrayStop = 40004,
    kTrayPause = 40006,
};

// Resource numbers.
inline constexpr int kTemplate = 102;
inline constexpr int kInfoTemplate = 225;
inline constexpr int kBackgroundBitmap = 132;
inline constexpr int kInfoBackgroundBitmap = 223;
inline constexpr int kSplashBitmap = 129;
inline constexpr int kRunningIcon = 128;
inline constexpr int kStoppedIcon = 149;
inline constexpr int kTrayMenu = 130;
inline constexpr int kVideoCursor = 226;
inline constexpr int kStoppedAnimation = 128;
inline constexpr int kStartingAnimation = 214;
inline constexpr int kAboutItemText = 101;
inline constexpr int kTrayTipText = 163;
inline constexpr int kSplashFontText = 165;

// A button's pictures: drawn normally, and while the mouse is over it.
struct ButtonLook {
    int normal;
    int hover;
};

inline constexpr QRect kVideoAreaPlace(QPoint(35, 79), QPoint(214, 224));
inline constexpr QRect kAnimationPlace(QPoint(35, 79), QPoint(214, 226));
inline constexpr QRect kPausePlace(QPoint(72, 229), QPoint(101, 258));
inline constexpr QRect kStartPlace(QPoint(107, 229), QPoint(144, 266));
inline constexpr QRect kStopPlace(QPoint(149, 229), QPoint(178, 258));
inline constexpr QRect kExpandPlace(242, 307, 8, 72);
inline constexpr QRect kServerTabPlace(QPoint(328, 55), QPoint(405, 79));
inline constexpr QRect kVideoTabPlace(QPoint(406, 55), QPoint(482, 79));
inline constexpr QRect kInfoTabPlace(QPoint(483, 55), QPoint(561, 79));
// The option panels sit below the tabs, in the widened part of the window.
inline constexpr QPoint kPanelPlace(280, 84);
inline constexpr QSize kPanelSize(330, 280);
// Where the splash writes its texts, in its bitmap.
inline constexpr QRect kSplashTextRect(QPoint(125, 90), QPoint(364, 124));

// Status line: 5 pixels from the left, 16 above the client area's bottom.
inline constexpr int kStatusLeft = 5;
inline constexpr int kStatusAboveBottom = 16;
inline constexpr QSize kStatusSize(395, 32);
// Indicator lights: light A's right edge 5 and its bottom 1 pixel inside the
// client area's bottom-right corner, light B 15 pixels left of it.
inline constexpr int kLightSize = 13;
inline constexpr int kLightRightInset = 5;
inline constexpr int kLightBottomInset = 1;
inline constexpr int kLightSpacing = 15;

inline constexpr ButtonLook kPauseEnabled{220, 219};
inline constexpr ButtonLook kPausePaused{221, 221};
inline constexpr ButtonLook kPauseServerStopped{219, 219};
inline constexpr ButtonLook kStartEnabled{214, 143};
inline constexpr ButtonLook kStartDisabled{215, 215};
inline constexpr ButtonLook kStopEnabled{217, 216};
inline constexpr ButtonLook kStopDisabled{218, 218};
inline constexpr ButtonLook kExpandNarrow{185, 146};
inline constexpr ButtonLook kExpandWidened{182, 184};

struct TabLook {
    int command;
    QRect place;
    int selected;
    ButtonLook normal;
};
inline constexpr TabLook kTabs[] = {
    {kServerTab, kServerTabPlace, 164, {179, 165}},
    {kVideoTab, kVideoTabPlace, 169, {180, 168}},
    {kInfoTab, kInfoTabPlace, 167, {178, 172}},
};

// Indicator lights: A shows the server, B the capture.
inline constexpr int kLightAOn = 176;
inline constexpr int kLightAOff = 138;
inline constexpr int kLightBOn = 140;
inline constexpr int kLightBOff = 139;

}  // namespace mainwnd
