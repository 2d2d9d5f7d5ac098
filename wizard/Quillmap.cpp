/*
 * Runs the wizard from start-up to close. Start picks the mode, loads the program paths and may
 * run one action straight away; otherwise Run shows the window, which is built on this same
 * object. Each action launches its program through RunAndWait, which blocks while repainting, and
 * ReportEnd then turns the wait status into a box. The paths are shared state: start-up sets them,
 * the actions launch them and WriteBackPaths stores them, unless m_ActionDone says that an action
 * has gone ahead.
 */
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
    // The error_code overloads keep an unreadable folder from throwing; such a path simply counts
    // as missing.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec) &&
           !std::filesystem::is_directory(path, ec);
}

// m_Folder is declared before m_Settings and so is initialised first; the ini path is built from
// it because the parameter has been moved from by then.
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
    m_SetupPath = FromDataFile(data.ReadString(kDataSection, "SourceEXE", ""));
    m_UninstallerPath = FromDataFile(data.ReadString(kDataSection, "quillmapE", ""));
}

std::string CQuillmap::FromDataFile(const std::string& recorded) const {
    const std::filesystem::path path(recorded);
    // With the folder /opt/app, "bin/setup" becomes "/opt/app/bin/setup", while an absolute path
    // stays as it is. An empty entry stays empty too, as joining it would yield the folder itself.
    if (recorded.empty() || path.is_absolute()) return recorded;
    return (m_Folder / path).string();
}

std::string CQuillmap::ForDataFile(const std::string& path) const {
    // Works on the text alone, without touching the disk: under /opt/app, "/opt/app/bin/setup"
    // gives "bin/setup", while "/opt/other/setup" gives "../other/setup" and is therefore stored
    // in full. An empty result means that no relative form exists.
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_normal().lexically_relative(
            m_Folder.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return path;
    return relative.string();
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
    // The chooser opens where the missing uninstaller was recorded, if that folder is still there,
    // and otherwise in the wizard's own folder.
    setup.directory = Q((storedFolderExists ? stored.parent_path() : m_Folder).string());

    if (std::optional<QString> chosen = m_Prompts.ChooseExecutable(setup)) {
        // Kept in memory only; WriteBackPaths saves it if no action goes ahead.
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
            RunRemove(nullptr);
            break;
        case WizardSwitch::AddRemove:
            RunAddRemove(nullptr);
            break;
        case WizardSwitch::None:
        case WizardSwitch::Test:
            break;
    }
}

std::unique_ptr<TfrmMain> CQuillmap::CreateMainWindow() {
    auto window = std::make_unique<TfrmMain>(*this);
    // Test mode never reads the paths, so the setup path is empty there and would, without the
    // second check, always reduce the window to remove.
    if (!FileExists(m_SetupPath) && !m_TestMode) window->LeaveOnlyRemove();
    return window;
}

void CQuillmap::RunRepair(QWidget* owner) {
    // Set before the start is even tried, so a program that cannot be started also stops the paths
    // from being written back.
    m_ActionDone = true;
    const std::optional<int> status =
        RunAndWait(ExpandEnvironment(m_SetupPath), {"/verysilent", "/sp-", "/norestart"});
    if (status) {
        ReportEnd(owner, *status, m_Settings.repairSuccessMessage, m_Settings.repairFailedMessage);
    }
}

bool CQuillmap::RunAddRemove(QWidget* owner) {
    const std::string folder = std::filesystem::path(m_SetupPath).parent_path().string();
    if (!Ask(owner, m_Settings.addRemoveQuestion, folder)) return false;
    m_ActionDone = true;
    // The user has answered here; the setup program asks nothing more.
    const std::optional<int> status = RunAndWait(m_SetupPath, {"/silent"});
    if (status) {
        ReportEnd(owner, *status, AboutFolder(m_Settings.addRemoveDoneMessage, folder),
                  AboutFolder(m_Settings.addRemoveFailedMessage, folder));
    }
    return true;
}

bool CQuillmap::RunRemove(QWidget* owner) {
    const std::string folder = std::filesystem::path(m_UninstallerPath).parent_path().string();
    if (!Ask(owner, m_Settings.removeQuestion, folder)) return false;
    // Only the first question can cancel: No here still goes on with the removal, just without the
    // extra argument.
    const bool removeSettings =
        m_Prompts.AskYesNo(owner, Q(m_Settings.removeSettingsQuestion), Q(m_Settings.caption));
    m_ActionDone = true;
    std::vector<std::string> args{"/verysilent"};
    if (removeSettings) args.push_back("/removesettings");
    const std::optional<int> status = RunAndWait(m_UninstallerPath, args);
    if (status) {
        const std::string& settings =
            removeSettings ? m_Settings.settingsRemovedMessage : m_Settings.settingsKeptMessage;
        ReportEnd(owner, *status,
                  AboutFolder(m_Settings.removeDoneMessage + " " + settings, folder),
                  AboutFolder(m_Settings.removeFailedMessage, folder));
    }
    return true;
}

std::string CQuillmap::AboutFolder(const std::string& text, const std::string& folder) const {
    // The folder is added after the formatting, so that nothing in its name can be taken for a
    // placeholder.
    return FormatWithAppName(text, m_AppName) + "\n\n" + folder;
}

bool CQuillmap::Ask(QWidget* owner, const std::string& question, const std::string& folder) {
    return m_Prompts.AskYesNo(owner, Q(AboutFolder(question, folder)), Q(m_Settings.caption));
}

// The value handed back is the raw wait status, not the exit code: on Linux an exit with 1 arrives
// as 256, so it has to go through ExitedSuccessfully or DescribeExit.
std::optional<int> CQuillmap::RunAndWait(const std::string& program,
                                         const std::vector<std::string>& args) {
    const std::optional<pid_t> started = OpenWithShell(program, args);
    if (!started) return std::nullopt;
    // Paint only: a click on the window while the program runs must not start
    // a second action or close the window under the wait.
    return WaitForExit(*started,
                       [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

void CQuillmap::ReportEnd(QWidget* owner, int waitStatus, const std::string& done,
                          const std::string& failed) {
    if (ExitedSuccessfully(waitStatus)) {
        m_Prompts.ShowInformation(owner, Q(done), Q(m_Settings.successTitle));
    } else {
        m_Prompts.ShowError(owner, Q(failed + "\n\n" + DescribeExit(waitStatus)),
                            Q(m_Settings.errorTitle));
    }
}

void CQuillmap::WriteBackPaths() {
    if (m_ActionDone) return;
    const bool setupExists = FileExists(m_SetupPath);
    const bool uninstallerExists = FileExists(m_UninstallerPath);
    // With neither program present the data file is left untouched, as in test mode, where both
    // paths stay empty.
    if (!setupExists && !uninstallerExists) return;
    IniFile data(m_Folder / "quillmap.dat");
    if (setupExists) data.WriteString(kDataSection, "SourceEXE", ForDataFile(m_SetupPath));
    if (uninstallerExists) {
        data.WriteString(kDataSection, "quillmapE", ForDataFile(m_UninstallerPath));
    }
    data.Save();  // the window is closing: there is no one left to tell of a failure
}
