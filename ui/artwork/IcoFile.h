#pragma once
// An ICO file (the format browsers ask for at /favicon.ico) holding each
// image as PNG, which every browser and Windows since Vista read.
#include <QImage>
#include <QList>
#include <QString>

// Images of 1 to 256 pixels a side; false when one is not, or on a failed write.
bool WriteIcoFile(const QList<QImage>& images, const QString& path);
