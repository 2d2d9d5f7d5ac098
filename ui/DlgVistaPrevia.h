#pragma once
// The snapshot preview: the composed frame at its natural size in a small
// window at the screen's top-left corner. The picture is fixed when the
// preview is made; a new snapshot needs a new preview.
#include <QImage>

#include "Image.h"
#include "ResourceDialog.h"

class QLabel;

class CDlgVistaPrevia : public CResourceDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 198;
    static constexpr int kPictureControl = 1040;

    explicit CDlgVistaPrevia(QWidget* owner = nullptr);

    // Before Create: the snapshot (an invalid image: the preview stays empty)
    // and the frame size the window's client area takes.
    void SetPicture(const Image& picture, int frameHeight, int frameWidth);

    // Repaints the window and draws the picture at the picture control's origin.
    void RedrawPicture();

    const QImage& Picture() const { return m_picture; }
    int FrameWidth() const { return m_frameWidth; }
    int FrameHeight() const { return m_frameHeight; }

protected:
    bool OnInitDialog() override;
    void changeEvent(QEvent* event) override;

private:
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QImage m_picture;
    QLabel* m_pictureControl = nullptr;
};
