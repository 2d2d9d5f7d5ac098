#include "DlgVistaPrevia.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>

#include "FrameImage.h"

CDlgVistaPrevia::CDlgVistaPrevia(QWidget* owner) : CResourceDialog(kTemplate, owner) {}

void CDlgVistaPrevia::SetPicture(const Image& picture, int frameHeight, int frameWidth) {
    m_picture = ToQImage(picture);
    m_frameHeight = frameHeight;
    m_frameWidth = frameWidth;
}

bool CDlgVistaPrevia::OnInitDialog() {
    m_pictureControl = ControlAs<QLabel>(kPictureControl);
    if (!m_pictureControl) return false;
    m_pictureControl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The window manager puts the caption outside the client area, so the
    // client area is the picture and nothing more.
    move(0, 0);
    setFixedSize(m_frameWidth, m_frameHeight);
    m_pictureControl->setGeometry(0, 0, m_frameWidth, m_frameHeight);
    return true;
}

void CDlgVistaPrevia::RedrawPicture() {
    if (!m_pictureControl) return;
    m_pictureControl->setPixmap(m_picture.isNull() ? QPixmap() : QPixmap::fromImage(m_picture));
    repaint();
}

// Activation from the keyboard or by the program redraws the picture; a click
// into the window does not.
void CDlgVistaPrevia::changeEvent(QEvent* event) {
    CResourceDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        RedrawPicture();
    }
}
