#pragma once
// The notification area as the tray dialog needs it: add, modify and delete
// one icon described by a record, and tell the dialog about mouse events on
// it. The Qt implementation sits on QSystemTrayIcon; tests use a double that
// can refuse.
#include <functional>

#include <QIcon>
#include <QString>

class QWidget;

// Which parts of the record are meant; the message part is always set.
enum TrayRecordFlags : unsigned {
    kTrayMessageValid = 1,
    kTrayIconValid = 2,
    kTrayTipValid = 4,
};

// Mouse events reported for the icon, numbered as the dialog's handlers expect.
enum TrayMouseMessage : unsigned {
    kTrayContextMenu = 0x7B,
    kTrayMouseMove = 0x200,
    kTrayLButtonDown = 0x201,
    kTrayLButtonDblClk = 0x203,
    kTrayRButtonDown = 0x204,
    kTrayRButtonDblClk = 0x206,
};

struct CTrayIconRecord {
    QWidget* window = nullptr;  // receives the icon's events
    int iconId = 0;
    unsigned flags = kTrayMessageValid;
    QIcon icon;
    QString tip;  // at most kTrayTipLength characters
};

inline constexpr int kTrayTipLength = 63;

class ITrayShell {
public:
    using Notify = std::function<void(int iconId, unsigned mouseMessage)>;

    virtual ~ITrayShell() = default;
    // Each returns false when the notification area refuses.
    virtual bool Add(const CTrayIconRecord& record) = 0;
    virtual bool Modify(const CTrayIconRecord& record) = 0;
    virtual bool Delete(const CTrayIconRecord& record) = 0;
    // Where the icon's mouse events go while it is shown.
    virtual void SetNotify(Notify notify) = 0;
};
