/*
 * Shows a numbered resource icon as the label's pixmap, rendered at the size the label has during
 * SetIcon.
 */
#include "IconStatic.h"

#include "ResourceItems.h"

CIconStatic::CIconStatic(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void CIconStatic::SetIcon(int number) {
    m_number = number;
    const QIcon icon = LoadIconResource(number);
    if (icon.isNull()) {
        clear();
    } else {
        setPixmap(icon.pixmap(size()));
    }
}
