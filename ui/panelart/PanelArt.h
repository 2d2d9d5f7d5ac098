#pragma once
// Sizes and bitmap numbers of the option panels' artwork, shared by the drawing
// tool and the build that puts each bitmap into the resource library. The
// layouts 105 and 106 name the same numbers; each hover bitmap is its normal
// bitmap's number + 1.
#include <QList>
#include <QRect>

inline constexpr int kPanelWidth = 330;
inline constexpr int kPanelHeight = 280;
inline constexpr int kHeaderHeight = 44;
inline constexpr int kButtonHeight = 24;
inline constexpr int kMenuButtonWidth = 170;
inline constexpr int kStatusSize = 32;

inline constexpr int kMenuBitmap = 300;
inline constexpr int kBrowseBitmap = 302;
inline constexpr int kPropertiesBitmap = 304;
inline constexpr int kFontBitmap = 306;
inline constexpr int kUpBitmap = 308;
inline constexpr int kDownBitmap = 310;
inline constexpr int kLeftBitmap = 312;
inline constexpr int kRightBitmap = 314;
inline constexpr int kCentreBitmap = 316;

// The cards behind the groups of fields, where the layouts place them.
inline const QList<QRect> kServerCards = {QRect(8, 54, 314, 120), QRect(8, 182, 314, 84)};
inline const QList<QRect> kVideoCards = {QRect(8, 54, 314, 66), QRect(8, 128, 314, 146)};
