#include "Quillmap.h"

#include <QApplication>
#include <QString>

#include "FrmMain.h"
#include "IniFile.h"
#include "ProgramStarter.h"
#include "WizardPrompts.h"

namespace {

constexpr const char* kDataSection = "quillmap";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec) &&
           !std::filesystem::is_directory(path, ec);
}

CQuillmap::CQuillmap(std::filesystem::path folder, IWizardPrompts& prompts)
    : m_Folder(std::move(folder)),
      m_Prompts(prompts),
      m_Settings(ReadFormSettings(m_Folder / "quillmap.ini")) {}

CQuillmap::~CQuillmap() = default;

int CQuillmap::Run(const std::vector<std::string>& args) {
    if (!Start(args)) return 0;
    std::unique_ptr<TfrmMain> window = CreateMainWindow();
    window->show();
    return QApplication::exec();
}

bool CQuillmap::Start(const std::vector<std::string>& args) {
    const WizardSwitch action = ParseWizardSwitch(args);
    m_TestMode = action == WizardSwitch::Test;
    if (!m_TestMode) {
        ReadDataFile();
        if (!FileExists(m_UninstallerPath)) AskForUninstaller();
        m_ActionDone = false;
        if (action != WizardSwitch::None) {
            RunAction(action);
            m_Quit = true;
        }
    }
    return !m_Quit;
}

void CQuillmap::ReadDataFile() {
    const IniFile data(m_Folder / "quillmap.dat");
    m_AppName = data.ReadString(kDataSection, "AppName", "");
    m_SetupPath = data.ReadString(kDataSection, "SourceEXE", "");
    m_UninstallerPath = data.ReadString(kDataSection, "quillmapE", "");
}

void CQuillmap::AskForUninstaller() {
    m_Prompts.ShowError(nullptr, Q(m_Settings.uninstallerError), Q(m_Settings.errorTitle));

    const std::filesystem::path stored(m_UninstallerPath);
    ChooserSetup setup;
    setup.title = Q(m_Settings.selectExecutableCaption);
    setup.filter = Q(m_Settings.selectExecutableFilter);
    setup.fileName = Q(stored.filename().string());
    std::error_code ec;
    const bool storedFolderExists =
        stored.has_parent_path() && std::filesystem::is_directory(stored.parent_path(), ec);
    setup.directory = Q((storedFolderExists ? stored.parent_path() : m_Folder).string());

    if (std::optional<QString> chosen = m_Prompts.ChooseExecutable(setup)) {
        m_UninstallerPath = chosen->toStdString();
    } else {
        m_Quit = true;
    }
}

void CQuillmap::RunAction(WizardSwitch action) {
    switch (action) {
        case WizardSwitch::Repair:
            RunRepair(nullptr);
            break;
        case WizardSwitch::Remove:
            RunRemove();
            break;
        case WizardSwitch::AddRemove:
            RunAddRemove();
            break;
        case WizardSwitch::None:
        case WizardSwitch::Test:
            break;
    }
}

std::unique_ptr<TfrmMain> CQuillmap::CreateMainWindow() {
    auto window = std::make_unique<TfrmMain>(*this);
    if (!FileExists(m_SetupPath) && !m_TestMode) window->LeaveOnlyRemove();
    return window;
}

void CQuillmap::RunRepair(QWidget* owner) {
    m_ActionDone = true;
    std::optional<pid_t> setup =
        OpenWithShell(ExpandEnvironment(m_SetupPath), {"/verysilent", "/sp-", "/norestart"});
    if (!setup) return;
    // Paint only: a click on the window while the repair runs must not start
    // a second action or close the window under the wait.
    WaitForExit(*setup, [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    m_Prompts.ShowInformation(owner, Q(m_Settings.repairSuccessMessage),
                              Q(m_Settings.successTitle));
}

void CQuillmap::RunAddRemove() {
    m_ActionDone = true;
    OpenWithShell(m_SetupPath, {});
}

void CQuillmap::RunRemove() {
    m_ActionDone = true;
    OpenWithShell(m_UninstallerPath, {});
}

void CQuillmap::WriteBackPaths() {
    if (m_ActionDone) return;
    const bool setupExists = FileExists(m_SetupPath);
    const bool uninstallerExists = FileExists(m_UninstallerPath);
    if (!setupExists && !uninstallerExists) return;
    IniFile data(m_Folder / "quillmap.dat");
    if (setupExists) data.WriteString(kDataSection, "SourceEXE", m_SetupPath);
    if (uninstallerExists) data.WriteString(kDataSection, "quillmapE", m_UninstallerPath);
    data.Save();  // the window is closing: there is no one left to tell of a failure
}
