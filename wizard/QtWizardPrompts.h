#pragma once
// The wizard's prompts as Qt message boxes and a Qt file chooser.
#include "WizardPrompts.h"

class QtWizardPrompts : public IWizardPrompts {
public:
    void ShowError(QWidget* owner, const QString& text, const QString& caption) override;
    void ShowInformation(QWidget* owner, const QString& text, const QString& caption) override;
    bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> ChooseExecutable(const ChooserSetup& setup) override;
};

// "Setup Files (*.exe)|*.exe|All Files (*.*)|*.*" (description|patterns
// pairs, patterns separated by ";") in the form Qt's chooser takes. "*.*"
// becomes "*": here programs usually have no extension at all.
QString ToQtFileFilter(const QString& pairs);
