#pragma once
// The wizard's program-wide state and its sequences: start-up with the
// command-line switch and "quillmap.dat", the three actions, and writing the
// program paths back when the window closes without an action.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FormSettings.h"
#include "WizardSwitch.h"

class IWizardPrompts;
class QWidget;
class TfrmMain;

class CQuillmap {
public:
    // folder holds "quillmap.ini" and "quillmap.dat" (the wizard's own folder).
    CQuillmap(std::filesystem::path folder, IWizardPrompts& prompts);
    ~CQuillmap();

    // The whole program after the Qt application exists: start-up, then the
    // window until it closes. Returns the exit code.
    int Run(const std::vector<std::string>& args);

    // Start-up: reads the switch and "quillmap.dat", asks for a missing
    // uninstaller, and runs an action named on the command line. Returns false
    // when the program ends here (an action ran, or the chooser was cancelled).
    bool Start(const std::vector<std::string>& args);
    // The window, with only the remove choice usable when the setup program
    // is missing (outside test mode). It is not shown yet.
    std::unique_ptr<TfrmMain> CreateMainWindow();

    // The actions. Each marks the action as done once it goes ahead, so the
    // paths are not written back. A program that cannot be started is skipped
    // without a word. Each waits for its program, keeping owner painted, and
    // reports with a box whether it succeeded (an exit status other than 0 is
    // a failure, told with the status).
    // Repair runs the setup program silently.
    void RunRepair(QWidget* owner);
    // Add/remove and remove change the install folder, so they first ask,
    // naming it; false when the user said No and nothing was done. Remove also
    // asks about the settings and the log, which stay unless the user says so.
    bool RunAddRemove(QWidget* owner);
    bool RunRemove(QWidget* owner);

    // Writes the two program paths to "quillmap.dat", each only when its file
    // exists, relative to the wizard's folder when they lie inside it; does
    // nothing once an action was started.
    void WriteBackPaths();

    const FormSettings& Settings() const { return m_Settings; }
    const std::filesystem::path& Folder() const { return m_Folder; }
    const std::string& AppName() const { return m_AppName; }
    const std::string& SetupPath() const { return m_SetupPath; }
    const std::string& UninstallerPath() const { return m_UninstallerPath; }
    bool TestMode() const { return m_TestMode; }
    bool ActionDone() const { return m_ActionDone; }
    IWizardPrompts& Prompts() { return m_Prompts; }

private:
    void ReadDataFile();
    void AskForUninstaller();
    void RunAction(WizardSwitch action);
    // "quillmap.dat" names the programs relative to its own folder, so that a
    // copied or moved install acts on itself.
    std::string FromDataFile(const std::string& recorded) const;
    std::string ForDataFile(const std::string& path) const;
    // The text with the application name, the folder on a line of its own.
    std::string AboutFolder(const std::string& text, const std::string& folder) const;
    bool Ask(QWidget* owner, const std::string& question, const std::string& folder);
    // The wait status, or nothing when the program could not be started.
    std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& args);
    void ReportEnd(QWidget* owner, int waitStatus, const std::string& done,
                   const std::string& failed);

    std::filesystem::path m_Folder;
    IWizardPrompts& m_Prompts;
    FormSettings m_Settings;
    std::string m_AppName;
    std::string m_SetupPath;
    std::string m_UninstallerPath;
    bool m_TestMode = false;
    bool m_Quit = false;
    bool m_ActionDone = false;
};

// A file that exists and is not a folder.
bool FileExists(const std::string& path);
