#pragma once
// The one object through which the program drives its web server: reads
// WebServer.config.xml, starts the server and its workers, feeds it pictures
// and stops it.
#include <memory>
#include <string>
#include <thread>

#include "CXmlConfig.h"
#include "HttpServerConfig.h"
#include "MimeMap.h"
#include "MyHttpServer.h"
#include "TlsSetup.h"
#include "WebServerSeam.h"

class LogXML;

class CWebServer : public IWebServer {
public:
    CWebServer() = default;
    ~CWebServer() override;
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // True when the server listens and every worker runs. After false the
    // caller still calls StopServer; an object is initialised at most once.
    bool InitServer(LogXML* log, const std::string& bindAddress, int port,
                    const std::string& rootFolder, const std::string& userName,
                    const std::string& password, bool wap) override;
    // Hands the server a copy of the newest frame; nothing happens without a server.
    void SetPicture(std::shared_ptr<const Image> picture, int height, int width) override;
    // Returns after the listener, its workers and its socket are gone.
    void StopServer() override;
    bool UsesTls() const override { return m_pSettings && m_pSettings->Tls; }
    WebServerShared SharedWithLive() override;

    // The folder the settings file is read from; the executable's by default.
    void SetSettingsFolder(const std::string& folder) { m_sSettingsFolder = folder; }
    CMyHttpServer* GetServer() const { return m_pServer.get(); }
    CHttpServerConfig* GetSettings() const { return m_pSettings.get(); }

private:
    void Log(const std::string& entry);
    bool ReadDirectories(const std::string& rootFolder);
    void ReadGeneralSettings();
    void ReadTrustedProxies();
    // False (logged) when TLS is on and its certificate cannot be made or loaded.
    bool PrepareTls(const std::string& folder, const std::string& bindAddress);
    void LogSummary();

    // Destroyed in the reverse order: settings, server, MIME map, document.
    CXmlConfig m_Config;
    std::unique_ptr<CMimeMap> m_pMimeMap;
    std::unique_ptr<CMyHttpServer> m_pServer;
    std::unique_ptr<CHttpServerConfig> m_pSettings;
    LogXML* m_pLog = nullptr;  // not owned
    std::thread m_Watcher;     // waits for the listener to end
    std::string m_sSettingsFolder;
    std::string m_sSettingsFile;  // set by InitServer
    CTlsSettings m_TlsSettings;
};
