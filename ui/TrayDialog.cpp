#include "TrayDialog.h"

#include <QCursor>
#include <QEvent>

#include "MenuResource.h"
#include "QtTrayShell.h"
#include "ResourceItems.h"

namespace {
constexpr int kTrayIconId = 1;
}

CTrayDialog::CTrayDialog(int templateId, QWidget* parent) : CResourceDialog(templateId, parent) {
    m_record.window = this;
    m_record.iconId = kTrayIconId;
    SetTrayShell(std::make_unique<CQtTrayShell>());
}

CTrayDialog::~CTrayDialog() {
    if (m_record.window && m_record.iconId != 0 && m_iconShown) m_shell->Delete(m_record);
}

void CTrayDialog::SetTrayShell(std::unique_ptr<ITrayShell> shell) {
    m_shell = std::move(shell);
    m_shell->SetNotify([this](int iconId, unsigned message) { OnTrayNotify(iconId, message); });
}

void CTrayDialog::TraySetIcon(int iconResource) {
    QIcon icon = LoadIconResource(iconResource);
    if (icon.isNull()) return;
    m_record.icon = icon;
    m_record.flags |= kTrayIconValid;
}

void CTrayDialog::TraySetTip(const QString& tip) {
    QString cut = tip.left(kTrayTipLength);
    // Never leave half of a character outside the basic plane.
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    m_record.tip = cut;
    m_record.flags |= kTrayTipValid;
}

void CTrayDialog::TraySetMenu(int menuResource) {
    m_trayMenu = LoadMenuResource(menuResource);
    if (QMenu* popup = TrayPopupMenu()) {
        // Queued, as a posted command: a command may close this dialog, which
        // owns the menu that is still emitting.
        connect(popup, &QMenu::triggered, this,
                [this](QAction* action) {
                    const int id = MenuCommandId(*action);
                    if (id >= 0) OnCommand(id);
                },
                Qt::QueuedConnection);
    }
}

QMenu* CTrayDialog::TrayPopupMenu() const {
    return m_trayMenu ? FirstSubmenu(*m_trayMenu) : nullptr;
}

bool CTrayDialog::TrayUpdate() {
    if (!m_iconShown) return false;
    return m_shell->Modify(m_record);
}

void CTrayDialog::TrayShowMenu(const QPoint& pos) {
    QMenu* popup = TrayPopupMenu();
    if (!popup) return;
    const QList<QAction*> actions = popup->actions();
    if (m_defaultItem >= 0 && m_defaultItem < actions.size()) {
        QAction* item = actions[m_defaultItem];
        popup->setDefaultAction(item);
        // Not every style marks the default action; bold is what it must look like.
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    popup->popup(QPoint(pos.x(), pos.y() - popup->sizeHint().height()));
}

void CTrayDialog::TrayRestore() {
    if (!m_trayEnabled || !m_iconShown) return;
    if (!m_shell->Delete(m_record)) return;
    m_iconShown = false;
    showNormal();
    raise();
    activateWindow();
}

void CTrayDialog::OnTrayNotify(int iconId, unsigned mouseMessage) {
    if (iconId != kTrayIconId) return;
    const QPoint pos = QCursor::pos();
    switch (mouseMessage) {
        case kTrayMouseMove: OnTrayMouseMove(pos); break;
        case kTrayLButtonDown: OnTrayLButtonDown(pos); break;
        case kTrayLButtonDblClk: OnTrayLButtonDblClk(pos); break;
        case kTrayRButtonDown:
        case kTrayContextMenu: OnTrayRButtonDown(pos); break;
        case kTrayRButtonDblClk: OnTrayRButtonDblClk(pos); break;
        default: break;
    }
}

void CTrayDialog::OnTrayLButtonDown(const QPoint&) {}
void CTrayDialog::OnTrayLButtonDblClk(const QPoint&) { TrayRestore(); }
void CTrayDialog::OnTrayRButtonDown(const QPoint& pos) { TrayShowMenu(pos); }
void CTrayDialog::OnTrayRButtonDblClk(const QPoint&) {}
void CTrayDialog::OnTrayMouseMove(const QPoint&) {}

void CTrayDialog::changeEvent(QEvent* event) {
    CResourceDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_trayEnabled &&
        (windowState() & Qt::WindowMinimized)) {
        // After the minimise has run its course: showMinimized() shows the
        // window once the state has changed, which would undo a hide() here.
        QMetaObject::invokeMethod(this, &CTrayDialog::MinimizeToTray, Qt::QueuedConnection);
    }
}

// The icon takes the place of the minimised window; when the notification area
// refuses it (or the icon is somehow already there) the window stays as it was.
void CTrayDialog::MinimizeToTray() {
    if (!m_trayEnabled || !(windowState() & Qt::WindowMinimized)) return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (m_iconShown || !m_shell->Add(m_record)) return;
    m_iconShown = true;
    hide();
}
