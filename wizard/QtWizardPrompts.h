#pragma once
// The wizard's prompts as Qt message boxes and a Qt file chooser.
#include "WizardPrompts.h"

class QtWizardPrompts : public IWizardPrompts {
public:
    void ShowError(QWidget* owner, const QString& text, const QString& caption) override;
    void ShowInformation(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> ChooseExecutable(const ChooserSetup& setup) override;
};
