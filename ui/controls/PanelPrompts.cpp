/*
 * Fills the replaceable prompts with Qt's modal windows, each of which blocks until the user
 * answers. A cancelled folder or font comes back as nullopt, so a caller can tell it from a
 * choice.
 */
#include "PanelPrompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>

PanelPrompts PanelPrompts::Platform() {
    PanelPrompts prompts;
    prompts.runMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    prompts.pickFolder = [](QWidget* owner, const QString& title,
                            const QString& start) -> std::optional<QString> {
        QFileDialog picker(owner, title, start);
        picker.setFileMode(QFileDialog::Directory);
        picker.setOption(QFileDialog::ShowDirsOnly);
        if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return picker.selectedFiles().front();
    };
    // The font dialog of this platform has no colour: the colour dialog follows it.
    prompts.pickFont = [](QWidget* owner, const FontChoice& start) -> std::optional<FontChoice> {
        bool accepted = false;
        const QFont font = QFontDialog::getFont(&accepted, start.font, owner);
        if (!accepted) return std::nullopt;
        // Cancelling here yields an invalid colour: the starting colour stays and the font already
        // accepted still counts. Only cancelling the font dialog drops the whole choice.
        const QColor colour = QColorDialog::getColor(start.colour, owner);
        return FontChoice{font, colour.isValid() ? colour : start.colour};
    };
    return prompts;
}
