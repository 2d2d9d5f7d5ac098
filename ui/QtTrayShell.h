#pragma once
// The notification area on QSystemTrayIcon. Without a system tray (no tray
// host on the desktop, or no display) every Add is refused.
#include <memory>

#include "TrayShell.h"

class QSystemTrayIcon;

class CQtTrayShell : public ITrayShell {
public:
    CQtTrayShell();
    ~CQtTrayShell() override;

    bool Add(const CTrayIconRecord& record) override;
    bool Modify(const CTrayIconRecord& record) override;
    bool Delete(const CTrayIconRecord& record) override;
    void SetNotify(Notify notify) override;

private:
    void Apply(const CTrayIconRecord& record);

    std::unique_ptr<QSystemTrayIcon> m_icon;  // exists while the icon is shown
    int m_iconId = 0;
    Notify m_notify;
};
