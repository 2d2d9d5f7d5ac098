#pragma once
// The formats an image request can ask for, and the fixed sizes of the small ones.

enum class SnapshotFormat { Jpeg, Png, Gif, Wbmp };

// The GIF and WBMP snapshots have fixed sizes, whatever the request.
inline constexpr int kGifSnapshotWidth = 90;
inline constexpr int kGifSnapshotHeight = 90;
inline constexpr int kWbmpSnapshotWidth = 90;
inline constexpr int kWbmpSnapshotHeight = 70;
