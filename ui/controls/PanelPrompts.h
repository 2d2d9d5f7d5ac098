#pragma once
// What the option panels ask of the user through the platform's own modal
// windows: a popup menu, the folder picker, the font and colour dialogs. Each
// is a replaceable function, so that tests can answer without a window
// waiting for a person.
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;
class QWidget;

struct FontChoice {
    QFont font;
    QColor colour;
};

struct PanelPrompts {
    // The entry chosen in `menu` opened at `at` (global), or nullptr.
    std::function<QAction*(QMenu& menu, const QPoint& at)> runMenu;
    // The folder confirmed, or nullopt when the picker was cancelled.
    std::function<std::optional<QString>(QWidget* owner, const QString& title,
                                         const QString& start)>
        pickFolder;
    // The font and colour confirmed, or nullopt when the dialog was cancelled.
    std::function<std::optional<FontChoice>(QWidget* owner, const FontChoice& start)> pickFont;

    // The platform's own windows.
    static PanelPrompts Platform();
};
