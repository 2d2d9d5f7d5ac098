/*
 * Builds a popup menu whose entries carry a command number in their data, and paints an optional
 * title up its left side. The constructor reserves the strip's width and enough height for the
 * title; paintEvent lets QMenu draw first, then fills the strip over it. MenuActionCommand turns a
 * chosen entry back into its number.
 */
#include "TitledMenu.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include "ArtPalette.h"

CTitledMenu::CTitledMenu(const QString& sideTitle, QWidget* parent)
    : QMenu(parent), m_sideTitle(sideTitle) {
    setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                 "QMenu::item { padding: 4px 18px 4px 24px; }"
                                 "QMenu::item:selected { background: %4; color: %5; }"
                                 "QMenu::indicator { left: 6px; width: 12px; height: 12px; }")
                      .arg(art::kPanel.name(), art::kText.name(), art::kGroundEdge.name(),
                           art::kRunning.name(), art::kGroundBottom.name()));
    if (!m_sideTitle.isEmpty()) {
        setContentsMargins(kTitleStripWidth, 0, 0, 0);
        // A short menu grows until its title fits along its side.
        setMinimumHeight(QFontMetrics(TitleFont()).horizontalAdvance(m_sideTitle) + 16);
    }
}

QFont CTitledMenu::TitleFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

QAction* CTitledMenu::AddCommand(const QString& text, int commandId, bool checked) {
    QAction* action = addAction(text);
    action->setData(commandId);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

void CTitledMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    if (m_sideTitle.isEmpty()) return;
    QPainter p(this);
    const QRect strip(1, 1, kTitleStripWidth - 2, height() - 2);
    QLinearGradient ground(strip.topLeft(), strip.bottomLeft());
    ground.setColorAt(0, art::kRunning.darker(160));
    ground.setColorAt(1, art::kGroundBottom);
    p.fillRect(strip, ground);

    // Written from the bottom upwards, as side titles are read.
    p.setFont(TitleFont());
    p.setPen(art::kText);
    // The origin moves to the strip's bottom left before the quarter turn, after which x runs up
    // the menu and y across the strip. That is why the text's width is taken from the strip's
    // height.
    p.translate(strip.left(), strip.bottom());
    p.rotate(-90);
    p.drawText(QRect(6, 0, strip.height() - 12, strip.width()), Qt::AlignLeft | Qt::AlignVCenter,
               m_sideTitle);
}

// A null action and data that does not convert to an int both give -1, so -1 cannot serve as a
// command number.
int MenuActionCommand(const QAction* action) {
    if (!action) return -1;
    bool ok = false;
    const int command = action->data().toInt(&ok);
    return ok ? command : -1;
}
