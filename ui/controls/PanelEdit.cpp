/*
 * Styles a line edit once, at construction, from the art palette. The running colour marks both
 * the focus frame and selected text; the idle colour serves the resting frame and disabled text.
 */
#include "PanelEdit.h"

#include "ArtPalette.h"

CPanelEdit::CPanelEdit(QWidget* parent) : QLineEdit(parent) {
    setStyleSheet(QStringLiteral("CPanelEdit { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 4px; padding: 1px 6px;"
                                 " selection-background-color: %4; }"
                                 "CPanelEdit:focus { border-color: %4; }"
                                 "CPanelEdit:disabled { color: %3; }")
                      .arg(art::kGroundBottom.name(), art::kText.name(), art::kIdle.name(),
                           art::kRunning.name()));
}
