/*
 * Accepts on the OK command and drops any other.
 */
#include "AboutDlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CResourceDialog(kTemplate, parent) {}

void CAboutDlg::OnCommand(int commandId) {
    if (commandId == kOkCommand) accept();
}
