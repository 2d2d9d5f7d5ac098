#pragma once
// The dialog every window of the program is: a QDialog whose controls come
// from a dialog layout of the resource library, addressed by their numbers,
// with buttons reporting their command numbers to OnCommand.
#include <QDialog>

class CResourceDialog : public QDialog {
    Q_OBJECT
public:
    // templateId 0: a dialog without a layout (nothing to Create).
    explicit CResourceDialog(int templateId = 0, QWidget* parent = nullptr);

    // Builds the controls from the layout, takes the layout's caption and size,
    // then runs OnInitDialog. False (and no controls) when the layout is missing
    // or unreadable: the window cannot be created.
    bool Create();
    bool IsCreated() const { return m_form != nullptr; }

    QWidget* Control(int controlId) const;
    template <class T>
    T* ControlAs(int controlId) const {
        return qobject_cast<T*>(Control(controlId));
    }

    // A command from a button of the layout or from a menu the dialog shows.
    virtual void OnCommand(int commandId);

protected:
    // The layout's top widget, which covers the client area; controls made
    // in code go onto it so that Control() finds them too.
    QWidget* Form() const { return m_form; }

    // After the controls exist; false makes Create fail.
    virtual bool OnInitDialog();

private:
    int m_templateId;
    QWidget* m_form = nullptr;  // the layout's top widget, a child of the dialog
};
