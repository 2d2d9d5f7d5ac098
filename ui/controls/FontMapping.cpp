/*
 * Converts fonts and colours between Qt's classes and plain values, with one function for each
 * direction. Width is not carried over: ToQFont ignores it and ToLogicalFont writes 0.
 */
#include "FontMapping.h"

#include <cstdlib>

#include <QFontInfo>

QFont ToQFont(const LogicalFont& logical) {
    QFont font;
    if (!logical.faceName.empty()) font.setFamily(QString::fromStdString(logical.faceName));
    // Heights of -12 and 12 both give 12 pixels; 0 keeps the default size.
    if (logical.height != 0) font.setPixelSize(std::abs(logical.height));
    font.setWeight(static_cast<QFont::Weight>(logical.weight > 0 ? logical.weight : 400));
    font.setItalic(logical.italic);
    font.setUnderline(logical.underline);
    font.setStrikeOut(logical.strikeOut);
    return font;
}

LogicalFont ToLogicalFont(const QFont& font) {
    LogicalFont logical;
    // pixelSize() is -1 for a font sized in points, so QFontInfo supplies the pixels.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    logical.height = -pixels;
    logical.width = 0;
    logical.weight = static_cast<int>(font.weight());
    logical.italic = font.italic();
    logical.underline = font.underline();
    logical.strikeOut = font.strikeOut();
    logical.faceName = font.family().left(LogicalFont::kMaxFaceNameLength).toStdString();
    return logical;
}

// Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQColor(std::uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

// Alpha is dropped.
std::uint32_t ToColorRef(const QColor& colour) {
    return static_cast<std::uint32_t>(colour.red()) |
           static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}
