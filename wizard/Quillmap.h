#pragma once
// The wizard's program-wide state and its sequences: start-up with the
// command-line switch and "quillmap.dat", the three actions, and writing the
// program paths back when the window closes without an action.
#include <filesystem>
#include <memory>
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

    // The actions. Each marks the action as done, so the paths are not written
    // back. A program that cannot be started is skipped without a word.
    // Repair runs the setup program silently and waits for it, keeping owner
    // painted, then reports success when the program could be started.
    void RunRepair(QWidget* owner);
    void RunAddRemove();
    void RunRemove();

    // Writes the two program paths to "quillmap.dat", each only when its file
    // exists; does nothing once an action was started.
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
