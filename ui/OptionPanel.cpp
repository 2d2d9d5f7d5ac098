/*
 * Gives the option panels their shared handling of keys, popup menus, messages and control texts.
 * A chosen menu entry goes through the prompts to OnCommand, while Enter goes to the derived
 * panel's OnOK. Controls are looked up by number, and a missing one is tolerated.
 */
#include "OptionPanel.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>

#include "MessageBox.h"
#include "PanelControls.h"
#include "Resources.h"
#include "TitledMenu.h"

namespace {
constexpr int kPanelCaption = 131;  // string of the resource library
}

COptionPanel::COptionPanel(int templateId, CLookhavenController& controller, QWidget* parent)
    : CSkinPanelDialog(templateId, parent),
      m_controller(controller),
      m_prompts(PanelPrompts::Platform()) {
    RegisterPanelControls();
}

void COptionPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnOK();
            return;
        case Qt::Key_Escape:  // the panel is part of the main window: never closed by a key
            // An ignored key event passes on to the parent widget.
            event->ignore();
            return;
        default:
            CSkinPanelDialog::keyPressEvent(event);
    }
}

void COptionPanel::RunMenu(CTitledMenu& menu, int controlId, bool rightAligned) {
    QWidget* button = Control(controlId);
    QPoint at(0, 0);
    if (button) {
        // Lines up the right edges: a button 30 wide and a menu 120 wide give -90, so the menu
        // opens to the left.
        const int left = rightAligned ? button->width() - menu.sizeHint().width() : 0;
        at = button->mapToGlobal(QPoint(left, button->height()));
    }
    const int command = MenuActionCommand(m_prompts.runMenu(menu, at));
    // A negative number stands for no command, so nothing runs.
    if (command >= 0) OnCommand(command);
}

void COptionPanel::ShowPanelMessage(int textNumber) {
    ShowMessageBox(g_Resources.LoadString(textNumber), g_Resources.LoadString(kPanelCaption), kMbOk);
}

void COptionPanel::SetControlText(int controlId, const QString& text) {
    QWidget* control = Control(controlId);
    // Other kinds of control, or a missing one, are left unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}
