#pragma once
// The option panels' base: a bitmap from the resource library tiled over the
// whole client area as the background, and optionally the window shaped to
// the bitmap by leaving out every pixel of one transparent colour.
#include <optional>

#include <QImage>
#include <QPixmap>
#include <QRegion>

#include "ResourceDialog.h"

class QPainter;

class CSkinPanelDialog : public CResourceDialog {
    Q_OBJECT
public:
    // Results of SetBitmap.
    static constexpr int kBitmapSet = 0;
    static constexpr int kNotABitmap = 1;
    static constexpr int kShapeFailed = 3;
    // Colours are 0x00BBGGRR values; this one means "no transparent colour".
    static constexpr long kNoTransparentColour = -1;

    CSkinPanelDialog();
    CSkinPanelDialog(int templateId, QWidget* parent);

    // Loads bitmap `number` and passes it to SetBitmap; a missing bitmap leaves
    // the panel without background (result 0).
    int SetBitmapResource(int number, long transparentColour = kNoTransparentColour);
    // nullopt: no bitmap (0); a null image: not a bitmap (1, no background);
    // a shape that cannot be built: 3, no background and the plain rectangle.
    int SetBitmap(std::optional<QImage> bitmap, long transparentColour);
    void ClearBitmap();

    bool HasBitmap() const { return !m_bitmap.isNull(); }
    int BitmapWidth() const { return m_bitmapWidth; }
    int BitmapHeight() const { return m_bitmapHeight; }
    bool HasShape() const { return m_hasShape; }

    // The shape of `bitmap` without the pixels of `colour` (0x00BBGGRR), over
    // the largest multiple-of-4 width not above the bitmap's; nullopt when the
    // pixels cannot be read or no pixel is left (a shape Qt cannot give a window).
    static std::optional<QRegion> BuildShape(const QImage& bitmap, long colour);

protected:
    // Called with the off-screen surface once the tiles are on it, before it is
    // copied to the window; what the hook draws shows with the background.
    virtual void OnDrawBackground(QPainter& surface);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_bitmap;
    bool m_hasShape = false;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
};
