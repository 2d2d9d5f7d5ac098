#pragma once
// The main window's artwork: where the window places each piece (client
// coordinates, from the window's own table), the shades of the window body
// derived from the program's palette, and one drawing function per item.
// Every piece is drawn here at build time; nothing is read from outside.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include "ArtPalette.h"
#include "MainWindowLooks.h"

namespace windowart {

// The background and what it frames.
inline constexpr QSize kBackgroundSize(640, 400);
inline constexpr int kNarrowWidth = 256;  // trunc(0.4 x 640)
inline constexpr QRect kVideoArea = mainwnd::kAnimationPlace;  // the animations fill it
inline constexpr QRect kExpandRail = mainwnd::kExpandPlace;
inline constexpr QRect kTabStrip(mainwnd::kServerTabPlace.topLeft(),
                                 mainwnd::kInfoTabPlace.bottomRight());
inline constexpr QRect kPanelWell(mainwnd::kPanelPlace, mainwnd::kPanelSize);
inline constexpr int kStatusTop = kBackgroundSize.height() - mainwnd::kStatusAboveBottom;

// Shades of the body around the pieces. The buttons and tabs are blended
// against the flat ground they sit on, so their smoothed edges match it.
inline const QColor kBezel = art::kGroundTop.lighter(118);  // plate holding screen and buttons
inline const QColor kSideGround = art::kGroundBottom;       // behind the tabs
inline const QColor kRailGround = art::kLensDeep;           // the expand button's slot
inline const QColor kMuted = art::kIdle.darker(150);        // disabled symbols

// Buttons: 30 x 30 pause and stop, the round 38 x 38 start, the 8 x 72 expand
// handle.
inline constexpr int kSmallButton = 30;
inline constexpr int kStartButton = 38;

enum class ButtonLook { Normal, Hover, Latched, Disabled };

QImage DrawPauseButton(ButtonLook look);
QImage DrawStartButton(ButtonLook look);
QImage DrawStopButton(ButtonLook look);
// Points right ("open the options") when `opens`, left otherwise.
QImage DrawExpandButton(bool opens, bool hover);

// Tabs: 25 pixels high, labelled.
inline constexpr int kTabHeight = 25;
enum class TabLook { Selected, Normal, Hover };
QImage DrawTab(const QString& label, int width, TabLook look);

// Indicator lights (13 x 13 icons, with alpha) and the video area's cursor
// (32 x 32, hot spot at its centre).
inline constexpr int kLightSize = 13;
inline constexpr int kCursorSize = 32;
QImage DrawLight(bool on, const QColor& glow);
QImage DrawCursor();

QImage DrawBackground();

// The animations shown in the video area, at its size, played once.
inline constexpr int kAnimationFrameMs = 60;
QList<QImage> DrawStoppingFrames();
QList<QImage> DrawStartingFrames();

// The splash: a card whose outside is magenta; the window writes its texts
// into kSplashTextRect.
inline constexpr QSize kSplashSize(420, 200);
inline constexpr QRect kSplashTextRect = mainwnd::kSplashTextRect;
QImage DrawSplash();

}  // namespace windowart
