#pragma once
// Writes frames as an animated GIF that plays once: one palette for all
// frames, every frame whole, each shown for `frameMs` (the player holds the
// last one). No looping extension is written, so players stop at the end.
#include <QImage>
#include <QList>
#include <QString>

bool WriteAnimatedGif(const QList<QImage>& frames, int frameMs, const QString& path);
