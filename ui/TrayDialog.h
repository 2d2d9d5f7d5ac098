#pragma once
// A dialog that hides behind a notification-area icon instead of minimising:
// minimising adds the icon and hides the window, a double click on the icon
// brings the window back, a right click opens the first submenu of the tray
// menu, whose commands go to OnCommand. While the window is visible there is
// no icon. Run it with show() and the application's event loop, not exec():
// hiding a dialog ends its exec().
#include <memory>

#include <QMenu>
#include <QPoint>

#include "ResourceDialog.h"
#include "TrayShell.h"

class CTrayDialog : public CResourceDialog {
    Q_OBJECT
public:
    explicit CTrayDialog(int templateId = 0, QWidget* parent = nullptr);
    ~CTrayDialog() override;  // removes the icon if it is shown

    // The icon from the library; a missing icon leaves the record unchanged.
    // The notification area sees the change at the next TrayUpdate or minimise.
    void TraySetIcon(int iconResource);
    // Cut to 63 characters.
    void TraySetTip(const QString& tip);
    // A missing menu leaves the tray menu empty (TrayShowMenu then shows nothing).
    void TraySetMenu(int menuResource);
    // Sends the record to the notification area if the icon is shown; false
    // when it is not shown or the area refuses.
    bool TrayUpdate();
    // Pops up the tray menu's first submenu with its bottom-left corner at
    // `pos` (screen coordinates), the default item in bold.
    void TrayShowMenu(const QPoint& pos);
    // Removes the icon and shows the window again (when the area lets go of it).
    void TrayRestore();

    // A mouse event on icon `iconId`; only icon 1 is ours.
    void OnTrayNotify(int iconId, unsigned mouseMessage);

    void SetTrayEnabled(bool enabled) { m_trayEnabled = enabled; }
    bool IsTrayIconShown() const { return m_iconShown; }
    const CTrayIconRecord& TrayRecord() const { return m_record; }
    // The submenu TrayShowMenu shows, or nullptr while the tray menu is empty.
    QMenu* TrayPopupMenu() const;
    // Position of the default item within that submenu.
    int TrayDefaultItem() const { return m_defaultItem; }

    // Replaces the notification area (tests use a double that can refuse).
    void SetTrayShell(std::unique_ptr<ITrayShell> shell);

protected:
    virtual void OnTrayLButtonDown(const QPoint& pos);
    virtual void OnTrayLButtonDblClk(const QPoint& pos);
    virtual void OnTrayRButtonDown(const QPoint& pos);
    virtual void OnTrayRButtonDblClk(const QPoint& pos);
    virtual void OnTrayMouseMove(const QPoint& pos);

    void changeEvent(QEvent* event) override;

private:
    void MinimizeToTray();

    bool m_trayEnabled = true;
    bool m_iconShown = false;
    CTrayIconRecord m_record;
    std::unique_ptr<QMenu> m_trayMenu;
    int m_defaultItem = 0;
    std::unique_ptr<ITrayShell> m_shell;
};
