#pragma once
// Shared pieces of the wizard's tests: a Qt application, a temporary wizard
// folder with its files, recording stand-ins for the installer's programs and
// prompts that answer instead of the user.
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WizardPrompts.h"

class QApplication;

// The process's Qt application (offscreen unless QT_QPA_PLATFORM says otherwise).
QApplication& TestApp();

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

void WriteTextFile(const std::filesystem::path& path, const std::string& text);
std::string ReadTextFile(const std::filesystem::path& path);

// Writes an executable script that records its arguments, one a line, into
// "<path>.args" when it has finished. Lines of body run before the recording.
void WriteRecordingProgram(const std::filesystem::path& path, const std::string& body = "");
// The recorded arguments, or nothing when the program has not run (yet).
std::optional<std::vector<std::string>> RecordedArgs(const std::filesystem::path& program);

// "quillmap.dat" naming the given programs.
void WriteDataFile(const std::filesystem::path& folder, const std::string& setup,
                   const std::string& uninstaller, const std::string& appName = "Lookhaven");

struct RecordedBox {
    bool error = false;  // error box, else information box
    QWidget* owner = nullptr;
    QString text;
    QString caption;
};

class RecordingPrompts : public IWizardPrompts {
public:
    void ShowError(QWidget* owner, const QString& text, const QString& caption) override;
    void ShowInformation(QWidget* owner, const QString& text, const QString& caption) override;
    bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) override;
    std::optional<QString> ChooseExecutable(const ChooserSetup& setup) override;

    std::vector<RecordedBox> boxes;
    std::vector<RecordedBox> questions;
    std::deque<bool> answers;  // given in turn; No once they run out
    std::vector<ChooserSetup> chooserRuns;
    std::optional<QString> chooserAnswer;   // what the chooser returns
    std::function<void()> whileBoxIsShown;  // runs inside every box
};
