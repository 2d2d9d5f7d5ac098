#pragma once
// The order in which the program comes up and goes down: one instance per user
// session, the settings bound to the file named after the executable, the
// activity log opened, the resource library loaded, then the main run (the
// window or the headless run); afterwards the lock and the library are given
// back. The log writes its closing item when the process ends.
#include <functional>
#include <string>

class CLookhavenApp {
public:
    // The instance lock's name: fixed, so a renamed copy is refused as well.
    static constexpr const char* kInstanceName = "{5E1C7A20-9B4D-4F63-A8E2-3D7B0C914F56}";
    static constexpr int kExitResourceMissing = 1;

    // `modulePath` stands for the running executable (tests pass their own).
    explicit CLookhavenApp(std::string modulePath, std::string resourceLibrary = "Resource.so");

    // A second instance returns 0 at once, touching neither log nor settings.
    // Without the resource library: one message box, exit code 1. Otherwise the
    // result of `runMain`.
    int Run(const std::function<int()>& runMain);

private:
    std::string m_modulePath;
    std::string m_resourceLibrary;
};
