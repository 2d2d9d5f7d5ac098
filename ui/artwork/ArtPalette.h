#pragma once
// The program's one look: a deep slate ground, a teal accent for "running",
// a coral red for "stopped", soft light text. Every drawn item takes its
// colours from here.
#include <QColor>

namespace art {

inline const QColor kGroundTop(0x24, 0x33, 0x42);
inline const QColor kGroundBottom(0x17, 0x21, 0x2B);
inline const QColor kGroundEdge(0x0F, 0x17, 0x1F);
inline const QColor kPanel(0x1C, 0x26, 0x30);
inline const QColor kPanelDot(0x26, 0x34, 0x42);
inline const QColor kRunning(0x2E, 0xC4, 0xB6);
inline const QColor kLive(0x3D, 0xDC, 0x84);
inline const QColor kStopped(0xE6, 0x4B, 0x4B);
inline const QColor kIdle(0x6B, 0x7C, 0x8C);
inline const QColor kLensDeep(0x0B, 0x12, 0x18);
inline const QColor kLensGlass(0x3A, 0x5A, 0x78);
inline const QColor kText(0xE8, 0xEE, 0xF2);
// The colour the skinned windows leave out of their shape.
inline const QColor kTransparent(0xFF, 0x00, 0xFF);

}  // namespace art
