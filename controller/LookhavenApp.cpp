#include "LookhavenApp.h"

#include <cstdint>
#include <cstdio>

#include "CXmlConfig.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "ModulePaths.h"
#include "Resources.h"
#include "SingleInstance.h"

std::string CLookhavenApp::InstanceNameFor(const std::string& folder) {
    // FNV-1a: a short, stable name for any folder path, whatever its length
    // or characters.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : folder) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kInstanceName) + "-" + hex;
}

CLookhavenApp::CLookhavenApp(std::string modulePath, std::string resourceLibrary)
    : m_modulePath(std::move(modulePath)), m_resourceLibrary(std::move(resourceLibrary)) {}

int CLookhavenApp::Run(const std::function<int()>& runMain, const std::function<int()>& refused) {
    CSingleInstanceLock instance;
    if (instance.Acquire(InstanceNameFor(FolderOf(m_modulePath))) ==
        CSingleInstanceLock::Result::AlreadyRunning) {
        return refused ? refused() : 0;
    }

    g_ConfigXML.SetPath(ConfigPathFor(m_modulePath));

    // The log comes first, so that a run that ends for want of the resource
    // library still leaves a log behind.
    g_LogXML.SetModulePath(m_modulePath);
    g_LogXML.Open();

    if (!g_Resources.Load(m_resourceLibrary)) {
        const std::string fileName = m_resourceLibrary.substr(m_resourceLibrary.rfind('/') + 1);
        ShowMessageBox("Error loading " + fileName, ModuleBaseName(m_modulePath), kMbOk);
        return kExitResourceMissing;
    }

    const int exitCode = runMain();

    instance.Release();
    g_Resources.Free();
    return exitCode;
}
