#pragma once
// The text field of the option panels: the program's dark field with a teal
// frame while it has the focus. Its change notifications are `textEdited`
// (the user's typing only), so that a panel filling its fields from the
// settings never counts as an edit. Layouts name it "CPanelEdit".
#include <QLineEdit>

class CPanelEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CPanelEdit(QWidget* parent = nullptr);
};
