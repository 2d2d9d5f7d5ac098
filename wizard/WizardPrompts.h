#pragma once
// Everything the wizard asks of the user outside its own window: message boxes
// and the file chooser. The program shows them with Qt; tests answer them.
#include <QString>
#include <optional>

class QWidget;

struct ChooserSetup {
    QString title;
    QString filter;  // description|patterns pairs: "Setup Files (*.exe)|*.exe|All Files (*.*)|*.*"
    QString directory;  // where the chooser opens
    QString fileName;   // name part preset in the chooser
};

class IWizardPrompts {
public:
    virtual ~IWizardPrompts() = default;
    // owner is the window the box belongs to, or nullptr before there is one.
    virtual void ShowError(QWidget* owner, const QString& text, const QString& caption) = 0;
    virtual void ShowInformation(QWidget* owner, const QString& text, const QString& caption) = 0;
    // A Yes/No question; No is the default answer.
    virtual bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The chosen existing file, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseExecutable(const ChooserSetup& setup) = 0;
};
