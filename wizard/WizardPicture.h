#pragma once
// The left-hand picture of the wizard: drawn stretched over the whole area,
// centred, or from the top-left corner, and optionally transparent.
#include <QImage>
#include <QWidget>

class CWizardPicture : public QWidget {
    Q_OBJECT
public:
    explicit CWizardPicture(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    void SetStretch(bool stretch);
    void SetCenter(bool center);
    // A transparent picture lets the background show wherever it has the
    // colour of its bottom-left pixel (or is transparent itself).
    void SetTransparent(bool transparent);

    const QImage& Picture() const { return m_Picture; }
    // The rectangle the picture is drawn into, in widget coordinates.
    QRect PictureRect() const;
    // The picture as it is drawn, with the transparent colour cleared.
    QImage DrawnPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_Picture;
    bool m_Stretch = false;
    bool m_Center = true;
    bool m_Transparent = false;
};
