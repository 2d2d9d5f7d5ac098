#include "SkinPanelDialog.h"

#include <QPainter>

#include "ColourKeyShape.h"
#include "ResourceItems.h"

CSkinPanelDialog::CSkinPanelDialog() : CResourceDialog(0, nullptr) {}

CSkinPanelDialog::CSkinPanelDialog(int templateId, QWidget* parent)
    : CResourceDialog(templateId, parent) {}

int CSkinPanelDialog::SetBitmapResource(int number, long transparentColour) {
    return SetBitmap(LoadBitmapResource(number), transparentColour);
}

int CSkinPanelDialog::SetBitmap(std::optional<QImage> bitmap, long transparentColour) {
    ClearBitmap();
    if (!bitmap) {
        update();
        return kBitmapSet;
    }
    if (bitmap->isNull()) return kNotABitmap;

    if (transparentColour != kNoTransparentColour) {
        std::optional<QRegion> shape = BuildShape(*bitmap, transparentColour);
        if (!shape) return kShapeFailed;
        setMask(*shape);
        m_hasShape = true;
    }
    m_bitmap = QPixmap::fromImage(*bitmap);
    m_bitmapWidth = bitmap->width();
    m_bitmapHeight = bitmap->height();
    update();
    return kBitmapSet;
}

void CSkinPanelDialog::ClearBitmap() {
    m_bitmap = QPixmap();
    if (m_hasShape) clearMask();
    m_hasShape = false;
    m_bitmapWidth = 0;
    m_bitmapHeight = 0;
}

std::optional<QRegion> CSkinPanelDialog::BuildShape(const QImage& bitmap, long colour) {
    const QColor transparent(static_cast<int>(colour & 0xFF),
                             static_cast<int>((colour >> 8) & 0xFF),
                             static_cast<int>((colour >> 16) & 0xFF));
    // Columns past the last multiple of 4 stay out of the shape altogether.
    QRegion shape = ShapeWithoutColour(bitmap, transparent, bitmap.width() & ~3);
    // Qt has no empty window shape (an empty mask means no mask at all), so a
    // bitmap with nothing left to show cannot shape the window.
    if (shape.isEmpty()) return std::nullopt;
    return shape;
}

void CSkinPanelDialog::OnDrawBackground(QPainter&) {}

void CSkinPanelDialog::paintEvent(QPaintEvent* event) {
    CResourceDialog::paintEvent(event);
    if (m_bitmap.isNull()) return;
    // Composed off screen and copied in one step, so the tiles never flicker.
    QPixmap surface(size());
    surface.fill(palette().color(backgroundRole()));
    {
        QPainter composer(&surface);
        composer.drawTiledPixmap(surface.rect(), m_bitmap);
        OnDrawBackground(composer);
    }
    QPainter window(this);
    window.drawPixmap(0, 0, surface);
}

void CSkinPanelDialog::resizeEvent(QResizeEvent* event) {
    CResourceDialog::resizeEvent(event);
    if (!m_bitmap.isNull()) update();
}
