/*
 * Builds a dialog from a numbered layout in two steps: the constructor only stores the number,
 * then Create loads the form, connects its buttons to OnCommand and runs OnInitDialog. A non-null
 * m_form marks the created state, and Control finds nothing without it.
 */
#include "ResourceDialog.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include "DialogLayout.h"

CResourceDialog::CResourceDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {}

bool CResourceDialog::Create() {
    // A repeated call builds nothing and returns true; template 0 returns false.
    if (m_form || m_templateId == 0) return m_form != nullptr;
    QWidget* form = LoadDialogLayout(m_templateId, this);
    if (!form) return false;
    m_form = form;
    setWindowTitle(form->windowTitle());
    // The form is the dialog's whole client area; its own background stays
    // unpainted so that what the dialog paints (a skin) shows through.
    form->setAutoFillBackground(false);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(form);
    resize(form->size());

    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        const int id = ControlId(*button);
        if (id >= 0) connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    if (OnInitDialog()) return true;
    // A leftover layout would keep a later Create from installing its own.
    delete layout();
    delete m_form;
    m_form = nullptr;
    return false;
}

QWidget* CResourceDialog::Control(int controlId) const {
    return m_form ? FindControl(*m_form, controlId) : nullptr;
}

void CResourceDialog::OnCommand(int) {}

bool CResourceDialog::OnInitDialog() { return true; }
