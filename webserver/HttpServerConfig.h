#pragma once
// The web server's settings, read from WebServer.config.xml at start-up and
// only read afterwards (except Password, emptied by the listener's logon).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HttpDirectory.h"
#include "ThreadPoolClient.h"

class CMimeMap;
class CTlsContext;

struct CHttpServerConfig {
    CHttpServerConfig();

    uint16_t Port = 80;
    std::vector<std::unique_ptr<CHttpDirectory>> Directories;
    bool Bind = false;
    std::string BindAddress;
    int Timeout = 30000;  // client idle time-out, ms
    std::string ServerName = "Vemla/1.62";
    ThreadPoolClientFactory ClientClass;
    std::string Username;
    std::string Password;
    int ThreadPoolSize = 10;
    bool DNSLookup = false;
    int WritableTimeout = 10000;  // ms; also how long a live stream's viewer may take nothing
    int MaxStreams = 100;         // live streams at once; past it a stream is answered 503
    bool EnableThreadLifetime = false;
    int ThreadLifetime = 120;  // minutes
    CMimeMap* MimeMap = nullptr;  // not owned
    bool UseIOCPQueue = false;
    bool KeepAlives = true;
    bool AutoExpire = false;
    bool AllowDeletes = false;
    bool AllowAnonymous = true;
    bool AllowBasicAuthentication = true;
    bool AllowNTLMAuthentication = false;
    // Reverse proxies whose X-Forwarded-For names the client in the access
    // log (addresses in network order); from any other peer it is ignored.
    std::vector<uint32_t> TrustedProxies;
    // When set, the listener speaks TLS only, with this certificate and key.
    std::shared_ptr<const CTlsContext> Tls;
};
