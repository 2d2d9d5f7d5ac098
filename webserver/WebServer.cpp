/*
 * Gathers everything the server needs into one CHttpServerConfig and then runs the server on it.
 * InitServer fills that object in a fixed order (directories, arguments, GENERAL keys, TLS, MIME
 * map), because Start receives a pointer to it and workers may read it from then on. A watcher
 * thread sits in the server's Wait until the server ends. Stopping therefore means Stop first,
 * then joining the watcher, and only then destroying the server, its settings or the MIME map.
 * SetPicture and the callbacks from SharedWithLive reach the server through the same m_pServer.
 */
#include "WebServer.h"

#include <cstdio>

#include "AccessLog.h"
#include "ForwardedFor.h"
#include "Format.h"
#include "HttpClient.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "ModulePaths.h"
#include "Net.h"
#include "Resources.h"
#include "TlsSetup.h"

namespace {
constexpr int kNoDirectoriesString = 171;
constexpr const char* kUnit = "WebServer";
constexpr const char* kFunction = "CWebServer::InitServer";
}  // namespace

CWebServer::~CWebServer() {
    // A server still running would outlive the settings it reads.
    if (m_pServer) m_pServer->Stop();
    // Stop lets the watcher's Wait return. The join must come before m_pServer is reset, since the
    // thread uses that object, and destroying a thread that is still joinable would end the
    // program.
    if (m_Watcher.joinable()) m_Watcher.join();
    // The server has stopped, so its settings can go before it. The MIME map goes last because the
    // settings hold a plain pointer to it.
    m_pSettings.reset();
    m_pServer.reset();
    m_pMimeMap.reset();
}

// Entries are dropped while there is no log. The function name is fixed, so lines from the helper
// methods also appear under InitServer.
void CWebServer::Log(const std::string& entry) {
    if (m_pLog != nullptr) m_pLog->AddItem(entry, kUnit, kFunction);
}

bool CWebServer::InitServer(LogXML* log, const std::string& bindAddress, int port,
                            const std::string& rootFolder, const std::string& userName,
                            const std::string& password, bool wap) {
    m_pLog = log;
    int major = 0, minor = 0;
    if (!NetStartup(&major, &minor)) {
        Log(StringFormat("Failed to initialise Winsock, GetLastError:%d\n", errno));
        return false;
    }
    // Only major version 2 is accepted; the minor version is not looked at.
    if (major != 2) {
        NetCleanup();
        Log(StringFormat("Failed to initialize a compatible Winsock 2 TCP/IP stack, GetLastError:%d\n",
                         errno));
        return false;
    }

    // The same folder is handed to PrepareTls below, so relative certificate and key names are
    // resolved next to the settings file.
    const std::string folder = m_sSettingsFolder.empty() ? GetModuleFolder() : m_sSettingsFolder;
    m_pSettings = std::make_unique<CHttpServerConfig>();
    m_sSettingsFile = folder + "/WebServer.config.xml";
    m_Config.SetPath(m_sSettingsFile);

    // Needs both m_pSettings and the path in m_Config, which is why those are set first.
    if (!ReadDirectories(rootFolder)) {
        NetCleanup();
        Log("Could not read any directory settings from the xml file");
        ShowMessageBox(g_Resources.LoadString(kNoDirectoriesString), "Lookhaven", kMbOk);
        return false;
    }
    m_pSettings->Port = static_cast<uint16_t>(port);
    // The pool gets its workers from this factory, so the server code need not name the concrete
    // client class.
    m_pSettings->ClientClass = &CMyHttpClient::CreateObject;
    m_pSettings->DNSLookup = m_Config.GetInt("GENERAL", "DNSLookup", 0) != 0;
    if (!bindAddress.empty()) {
        m_pSettings->Bind = true;
        m_pSettings->BindAddress = bindAddress;
    }
    ReadGeneralSettings();
    // A TLS failure ends the start. The server does not fall back to plain HTTP when the settings
    // ask for HTTPS.
    if (!PrepareTls(folder, bindAddress)) {
        NetCleanup();
        return false;
    }

    m_pMimeMap = std::make_unique<CMimeMap>();
    // Load's result is used as a count: zero entries means that the start is given up.
    if (m_pMimeMap->Load(m_Config, "Mime") == 0) {
        NetCleanup();
        Log("Failed to read any MIME map settings from xml file\n");
        return false;
    }
    // A plain pointer: m_pMimeMap stays the owner and must outlive its use through the settings.
    m_pSettings->MimeMap = m_pMimeMap.get();

    Log("Web server is starting...\n");
    m_pServer = std::make_unique<CMyHttpServer>(log);
    // Before the start: the workers read the login from the first request on.
    m_pServer->SetLogin(userName, password, wap);
    if (!m_pServer->Start(m_pSettings.get())) {
        Log("Failed to start up the web server\n");
        NetCleanup();
        return false;
    }
    LogSummary();

    // The listener has already been started here. If the workers fail to come up, m_pServer stays
    // set, so StopServer or the destructor can still stop it.
    if (!m_pServer->m_ThreadPool.WaitForThreadsInitInstance()) {
        Log("Error WaitForThreadsInitInstance \n");
        NetCleanup();
        return false;
    }
    // Captures the server pointer rather than this, so the thread touches no member of CWebServer.
    // It does need the server object to live until the join.
    m_Watcher = std::thread([server = m_pServer.get()] { server->Wait(); });
    return true;
}

// Sections are numbered from zero: with Directories set to 2, DIR0 and DIR1 are read. A count of
// zero is reported as failure, and InitServer then refuses to start.
bool CWebServer::ReadDirectories(const std::string& rootFolder) {
    const int count = m_Config.GetInt("GENERAL", "Directories", 0);
    if (count == 0) return false;
    m_pSettings->Directories.clear();
    for (int n = 0; n < count; ++n) {
        const std::string section = StringFormat("DIR%d", n);
        auto directory = std::make_unique<CHttpDirectory>();
        directory->SetAlias(m_Config.GetString(section, "Alias", ""));
        // Each directory gets the caller's root folder, not one from the file; the entries differ
        // in alias, default file and flags.
        directory->SetDirectory(rootFolder);
        directory->SetDefaultFile(m_Config.GetString(section, "DefaultFile", "index.html"));
        directory->SetDirectoryListing(m_Config.GetInt(section, "DirectoryListing", 0) != 0);
        directory->SetWritable(m_Config.GetInt(section, "Writable", 0) != 0);
        directory->SetScript(m_Config.GetInt(section, "Script", 0) != 0);
        m_pSettings->Directories.push_back(std::move(directory));
    }
    return true;
}

// With TLS off this succeeds and leaves the Tls pointer null, which UsesTls, LogSummary and
// SharedWithLive all take to mean plain HTTP.
bool CWebServer::PrepareTls(const std::string& folder, const std::string& bindAddress) {
    m_TlsSettings = ReadTlsSettings(m_Config, folder);
    if (!m_TlsSettings.Enable) return true;
    std::vector<std::string> notices;
    std::string error;
    // The leading :: selects the free function from TlsSetup. Without it the name would find this
    // member, whose parameters do not match.
    m_pSettings->Tls = ::PrepareTls(m_TlsSettings, bindAddress, &notices, &error);
    // Said where a user starting the program looks: a new certificate to
    // trust or replace, a key to protect, or why HTTPS cannot start.
    if (!m_pSettings->Tls) notices.push_back("Failed to set up TLS: " + error + "\n");
    for (const std::string& notice : notices) {
        Log(notice);
        std::fputs(notice.c_str(), stderr);
    }
    return m_pSettings->Tls != nullptr;
}

void CWebServer::ReadTrustedProxies() {
    const std::string text = m_Config.GetString("GENERAL", "TrustedProxies", "");
    std::string bad;
    // A bad list is logged but does not stop the start.
    if (!ParseAddressList(text, &m_pSettings->TrustedProxies, &bad)) {
        Log("TrustedProxies: \"" + bad + "\" is no IPv4 address and is ignored\n");
    }
}

// Each field's present value is passed as the fallback for its own key, so the defaults live in
// CHttpServerConfig and are not repeated here. A new setting needs its field there and one line
// below.
void CWebServer::ReadGeneralSettings() {
    CHttpServerConfig& s = *m_pSettings;
    auto readInt = [this](const char* key, int current) {
        return m_Config.GetInt("GENERAL", key, current);
    };
    auto readBool = [this](const char* key, bool current) {
        // Flags are stored as integers: a default of true is passed as 1, and any value read other
        // than 0 counts as true.
        return m_Config.GetInt("GENERAL", key, current ? 1 : 0) != 0;
    };
    auto readString = [this](const char* key, const std::string& current) {
        return m_Config.GetString("GENERAL", key, current);
    };
    s.Timeout = readInt("Timeout", s.Timeout);
    s.ServerName = readString("ServerName", s.ServerName);
    s.Username = readString("Username", s.Username);
    s.Password = readString("Password", s.Password);
    s.ThreadPoolSize = readInt("ThreadPoolSize", s.ThreadPoolSize);
    s.WritableTimeout = readInt("WritableTimeout", s.WritableTimeout);
    s.MaxStreams = readInt("MaxStreams", s.MaxStreams);
    s.EnableThreadLifetime = readBool("EnableThreadLifetime", s.EnableThreadLifetime);
    s.ThreadLifetime = readInt("ThreadLifetime", s.ThreadLifetime);
    s.UseIOCPQueue = readBool("UseIOCPQueue", s.UseIOCPQueue);
    s.KeepAlives = readBool("KeepAlives", s.KeepAlives);
    s.AutoExpire = readBool("AutoExpire", s.AutoExpire);
    s.AllowDeletes = readBool("AllowDeletes", s.AllowDeletes);
    s.AllowAnonymous = readBool("AllowAnonymous", s.AllowAnonymous);
    s.AllowBasicAuthentication = readBool("AllowBasicAuthentication", s.AllowBasicAuthentication);
    s.AllowNTLMAuthentication = readBool("AllowNTLMAuthentication", s.AllowNTLMAuthentication);
    ReadTrustedProxies();
}

// Called after Start has succeeded, and reports the values as they stand in the settings object,
// whether they came from the file, an argument or a default.
void CWebServer::LogSummary() {
    const CHttpServerConfig& s = *m_pSettings;
    Log(StringFormat("Listening for incoming connections on port %d\n", s.Port));
    if (s.Tls) Log("HTTPS only: connections use TLS, certificate " + m_TlsSettings.Certificate + "\n");
    if (!s.TrustedProxies.empty()) {
        std::string proxies;
        for (uint32_t address : s.TrustedProxies) {
            SocketAddress proxy;
            proxy.address = address;
            proxies += (proxies.empty() ? "" : ", ") + DottedAddress(proxy);
        }
        Log("X-Forwarded-For is trusted from " + proxies + "\n");
    }
    if (s.DNSLookup) Log("Reverse DNS lookups will be performed on client requests\n");
    if (s.Bind) Log(StringFormat("Binding to local address: %s\n", s.BindAddress.c_str()));
    Log(StringFormat("Client idle timeout: %d ms\n", s.Timeout));
    Log(StringFormat("Client write timeout: %d ms\n", s.WritableTimeout));
    Log(StringFormat("Maximum live streams: %d\n", s.MaxStreams));
    Log(StringFormat("Configured Server Name: %s\n", s.ServerName.c_str()));
    Log(StringFormat("Thread pool size: %d\n", s.ThreadPoolSize));
    if (s.EnableThreadLifetime) {
        Log(StringFormat("Threads in the thread pool will be recycled every %d minute(s)\n",
                         s.ThreadLifetime));
    }
    Log(s.UseIOCPQueue ? "Using IOCP Thread pool queue\n" : "Using Directed Thread pool queue\n");
    if (s.KeepAlives) Log("Using Keep Alives\n");
    if (s.AutoExpire) Log("Reponses will be marked with an immediate \"Expires\" header\n");
    Log(s.AllowDeletes ? "HTTP DELETE verb will be allowed\n"
                       : "HTTP DELETE verb will not be allowed\n");
    // This line and the next are fixed text; no setting is consulted for them.
    Log("CGI support is disabled in this configuration\n");
    Log("ISAPI support is disabled in this configuration\n");
    Log(s.AllowAnonymous ? "Anonymous Connections allowed\n"
                         : "Anonymous Connections are not allowed\n");
    if (s.AllowBasicAuthentication) Log("Basic Authentication allowed\n");
    if (s.AllowNTLMAuthentication) Log("NTLM Authentication allowed\n");
}

WebServerShared CWebServer::SharedWithLive() {
    WebServerShared shared;
    // The caller recognises this case by the empty settingsFile; the callbacks are empty too and
    // must not be called.
    if (!m_pServer || !m_pSettings) return shared;
    shared.settingsFile = m_sSettingsFile;
    if (m_pSettings->Tls) {
        shared.certificateFile = m_TlsSettings.Certificate;
        shared.keyFile = m_TlsSettings.PrivateKey;
    }
    // The callbacks below hold this plain pointer and do not keep the server alive, so none may be
    // called once the CWebServer is destroyed.
    CMyHttpServer* server = m_pServer.get();
    shared.isLockedOut = [server](const std::string& client) {
        return server->GetLogonLockout().IsLockedOut(client, CLogonLockout::Clock::now());
    };
    shared.recordFailedLogon = [server](const std::string& client) {
        // A failure is always passed to the lockout, but an error is written only when
        // RecordFailure returns true; otherwise the callback ends here without a message.
        if (!server->GetLogonLockout().RecordFailure(client, CLogonLockout::Clock::now())) return;
        server->OnError(StringFormat(
            "CRtspServer::Authenticate, %d failed logons from %s within %lld seconds, its "
            "logons are refused for the next %lld seconds",
            CLogonLockout::kMaxFailures, client.c_str(),
            static_cast<long long>(CLogonLockout::kFailureWindow.count()),
            static_cast<long long>(CLogonLockout::kLockoutTime.count())));
    };
    shared.setWhepSessions = [server](std::shared_ptr<IWhepSessions> sessions) {
        server->GetWhep().SetSessions(std::move(sessions));
    };
    return shared;
}

void CWebServer::SetPicture(std::shared_ptr<const Image> picture, int height, int width) {
    // The test lets pictures arrive before InitServer has made the server, or after it failed
    // early; they are simply dropped.
    if (m_pServer) m_pServer->SetPicture(std::move(picture), height, width);
}

void CWebServer::StopServer() {
    if (m_pServer) {
        // Takes the WHEP sessions back while the server still runs, as WebServerShared promises,
        // and only then stops it.
        m_pServer->GetWhep().SetSessions(nullptr);
        m_pServer->Stop();
        // Joining here leaves the thread no longer joinable, so the destructor skips its own join.
        // The server object is kept, however, and the destructor calls Stop on it once more.
        if (m_Watcher.joinable()) m_Watcher.join();
    }
    NetCleanup();
}
