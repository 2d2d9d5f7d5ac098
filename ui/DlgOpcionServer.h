#pragma once
// The server options panel: the address the web server listens on, its port,
// the served folder, the WAP pages, and the user and password image requests
// must carry. A view over the controller's server options: every edit goes
// into them at once, Enter and the menus apply them, and the controller starts
// the server from them.
#include "OptionPanel.h"

class QLabel;

class CDlgOpcionServer : public COptionPanel {
    Q_OBJECT
public:
    static constexpr int kTemplate = 105;

    // Control and command numbers.
    enum : int {
        kPortEdit = 1009,
        kDirectoryEdit = 1010,
        kUserEdit = 1011,
        kPasswordEdit = 1012,
        kAddressButton = 1017,
        kBrowseButton = 1027,
        kWapButton = 1046,
        kFirstAddressCommand = 48000,
        kLastAddressCommand = 48010,
        kWapOnCommand = 49000,
        kWapOffCommand = 49001,
        kLastWapCommand = 49002,
    };

    CDlgOpcionServer(CLookhavenController& controller, QWidget* parent = nullptr);

    // The layout step after creation: the settings loaded into the controller's
    // options and shown.
    void LoadSettings();
    // Shows the options' current values in the controls.
    void ShowOptions();
    bool SaveSettings();
    // 2 (server running) shows the running picture, anything else the stopped one.
    void SetStatusIcon(int state);
    int StatusIconBitmap() const { return m_statusBitmap; }

    void OnCommand(int commandId) override;
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    void ShowAddressMenu();
    void ShowWapMenu();
    void PickFolder();
    void SetWap(bool enabled);
    // Shown while image requests are refused for want of a user and password.
    void ShowLoginNotice();

    QLabel* m_status = nullptr;
    QLabel* m_loginNeeded = nullptr;
    int m_statusBitmap = 0;
};
