#include "LookhavenApp.h"

#include "CXmlConfig.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "ModulePaths.h"
#include "Resources.h"
#include "SingleInstance.h"

CLookhavenApp::CLookhavenApp(std::string modulePath, std::string resourceLibrary)
    : m_modulePath(std::move(modulePath)), m_resourceLibrary(std::move(resourceLibrary)) {}

int CLookhavenApp::Run(const std::function<int()>& runMain) {
    CSingleInstanceLock instance;
    if (instance.Acquire(kInstanceName) == CSingleInstanceLock::Result::AlreadyRunning) return 0;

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
