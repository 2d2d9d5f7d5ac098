#pragma once
// What both option panels share: the skinned panel base, Enter applying the
// panel's fields (as the platform's dialogs do with their OK command) while
// Escape is left to the window around the panel, the prompts they ask the
// user through, and their popup menus of commands.
#include <QString>

#include "PanelPrompts.h"
#include "SkinPanelDialog.h"

class CLookhavenController;
class CTitledMenu;

class COptionPanel : public CSkinPanelDialog {
    Q_OBJECT
public:
    COptionPanel(int templateId, CLookhavenController& controller, QWidget* parent);

    // Tests answer the prompts themselves.
    void SetPrompts(PanelPrompts prompts) { m_prompts = std::move(prompts); }

    // Enter: apply what was typed into the fields.
    virtual void OnOK() = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // Opens `menu` below the control `controlId` (right-aligned when asked)
    // and runs the chosen entry's command.
    void RunMenu(CTitledMenu& menu, int controlId, bool rightAligned);
    // A box with resource string `textNumber` and the panels' caption, string 131.
    static void ShowPanelMessage(int textNumber);
    void SetControlText(int controlId, const QString& text);

    CLookhavenController& m_controller;
    PanelPrompts m_prompts;
};
