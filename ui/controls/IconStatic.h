#pragma once
// A static picture showing one icon of the resource library at the control's
// size (the main window's indicator lights).
#include <QLabel>

class CIconStatic : public QLabel {
    Q_OBJECT
public:
    explicit CIconStatic(QWidget* parent = nullptr);

    // A missing icon shows nothing, but the number is kept.
    void SetIcon(int number);
    int IconNumber() const { return m_number; }

private:
    int m_number = 0;
};
