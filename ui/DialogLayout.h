#pragma once
// Dialog layouts: one Qt Designer .ui document per template number in the
// resource library. The document's top widget is a plain QWidget whose
// windowTitle is the dialog's caption and whose size is the dialog's size;
// controls carry their number in the dynamic property "controlId" (command
// buttons: the command they send).
#include <functional>

#include <QString>
#include <QWidget>

inline constexpr char kControlIdProperty[] = "controlId";

// Lets layouts name the program's own control classes (skinned buttons, the
// video area, ...) besides Qt's: `className` in a document is built by `factory`.
void RegisterLayoutControl(const QString& className,
                           std::function<QWidget*(QWidget* parent)> factory);

// Builds the layout's widgets as a child of `parent`; nullptr when the layout
// is missing or unreadable.
QWidget* LoadDialogLayout(int templateNumber, QWidget* parent);

// The control under `root` carrying `controlId`, or nullptr.
QWidget* FindControl(const QWidget& root, int controlId);

// The control id of `widget`, or -1.
int ControlId(const QWidget& widget);
