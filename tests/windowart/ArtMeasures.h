#pragma once
// Reading the main window's artwork back from the built resource library, and
// the pixel measures the artwork tests judge it by.
#include <gtest/gtest.h>

#include <optional>

#include <QImage>
#include <QRect>

#include "Resources.h"

// Tests over the resource library of the build, loaded once for the suite.
class ResourceLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(g_Resources.Load(LH_BINARY_DIR "/bin/Resource.so"));
    }
    static void TearDownTestSuite() { g_Resources.Free(); }
};

// The item decoded, or a null image when it is missing or unreadable.
QImage Bitmap(int number);
QImage Png(ResourceKind kind, int number);

bool IsMagenta(QRgb pixel);
// A colour close to magenta without being it: a see-through edge blended
// against magenta, which shows as a pink fringe once the magenta is cut away.
bool IsPinkish(QRgb pixel);
// How far the pixel is from grey, 0 to 255.
int Saturation(QRgb pixel);

int CountPixels(const QImage& image, const QRect& area, bool (*test)(QRgb));
// Mean grey level of the opaque pixels in `area` that are not magenta.
double MeanLuminance(const QImage& image, const QRect& area);
