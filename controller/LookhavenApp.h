#pragma once
// The order in which the program comes up and goes down: one instance per
// install folder and user session, the settings bound to the file named after
// the executable, the
// activity log opened, the resource library loaded, then the main run (the
// window or the headless run); afterwards the lock and the library are given
// back. The log writes its closing item when the process ends.
#include <functional>
#include <string>

class CLookhavenApp {
public:
    // The instance lock's name begins with this fixed text.
    static constexpr const char* kInstanceName = "{5E1C7A20-9B4D-4F63-A8E2-3D7B0C914F56}";
    static constexpr int kExitResourceMissing = 1;

    // The instance lock of the program installed in `folder`. Two instances
    // must not share a folder's settings, log and served files; copies in
    // other folders run side by side, and a renamed copy in the same folder
    // is refused as well.
    static std::string InstanceNameFor(const std::string& folder);

    // `modulePath` stands for the running executable (tests pass their own).
    explicit CLookhavenApp(std::string modulePath, std::string resourceLibrary = "Resource.so");

    // A second instance in the same folder returns the result of `refused`
    // at once (0 without it), touching neither log nor settings. Without the
    // resource library: one message box, exit code 1. Otherwise the result of
    // `runMain`.
    int Run(const std::function<int()>& runMain, const std::function<int()>& refused = nullptr);

private:
    std::string m_modulePath;
    std::string m_resourceLibrary;
};
