/*
 * Pairs each class name with a factory that builds the control as a child of the parent handed to
 * it.
 */
#include "PanelControls.h"

#include "DialogLayout.h"
#include "PanelEdit.h"
#include "SkinButton.h"

void RegisterPanelControls() {
    RegisterLayoutControl(QStringLiteral("CSkinButton"),
                          [](QWidget* parent) { return new CSkinButton(parent); });
    RegisterLayoutControl(QStringLiteral("CPanelEdit"),
                          [](QWidget* parent) { return new CPanelEdit(parent); });
}
