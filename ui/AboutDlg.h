#pragma once
// The About box: the program's name and version from its layout, closed by OK.
#include "ResourceDialog.h"

class CAboutDlg : public CResourceDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 100;
    static constexpr int kOkCommand = 1;

    explicit CAboutDlg(QWidget* parent = nullptr);

    void OnCommand(int commandId) override;
};
