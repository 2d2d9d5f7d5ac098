/*
 * Shows one tray icon through QSystemTrayIcon and reports clicks on it as tray messages. Add
 * creates the icon and remembers its id, which Modify and Delete have to match. Clicks reach the
 * function given to SetNotify along with that id.
 */
#include "QtTrayShell.h"

#include <QSystemTrayIcon>

// Defined here because unique_ptr needs the complete QSystemTrayIcon type to destroy it, and the
// header only declares it.
CQtTrayShell::CQtTrayShell() = default;
CQtTrayShell::~CQtTrayShell() = default;

bool CQtTrayShell::Add(const CTrayIconRecord& record) {
    // A second Add is refused until Delete has removed the first icon.
    if (m_icon || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_iconId = record.iconId;
    // Qt reports clicks rather than button presses: a single click stands for
    // the left button going down, the context request for the right button.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Checked at each click, so SetNotify may be called before or after Add.
                         if (!m_notify) return;
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 m_notify(m_iconId, kTrayLButtonDown);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 m_notify(m_iconId, kTrayLButtonDblClk);
                                 break;
                             case QSystemTrayIcon::Context:
                                 m_notify(m_iconId, kTrayContextMenu);
                                 break;
                             default:
                                 break;
                         }
                     });
    // Sets the picture before show(), so the icon does not appear empty.
    Apply(record);
    m_icon->show();
    return true;
}

bool CQtTrayShell::Modify(const CTrayIconRecord& record) {
    if (!m_icon || record.iconId != m_iconId) return false;
    Apply(record);
    return true;
}

bool CQtTrayShell::Delete(const CTrayIconRecord& record) {
    if (!m_icon || record.iconId != m_iconId) return false;
    m_icon.reset();
    return true;
}

void CQtTrayShell::SetNotify(Notify notify) { m_notify = std::move(notify); }

void CQtTrayShell::Apply(const CTrayIconRecord& record) {
    // A field without its flag keeps its present value, so a record may change the tip alone.
    if (record.flags & kTrayIconValid) m_icon->setIcon(record.icon);
    if (record.flags & kTrayTipValid) m_icon->setToolTip(record.tip);
}
