#pragma once
// The web server as the main controller drives it: one object per server run,
// initialised at most once, fed with pictures, stopped, then destroyed.
#include <functional>
#include <memory>
#include <string>

class Image;
class IWhepSessions;
class LogXML;

// What the live video beside a running server takes from it: the settings
// file it read (its LIVE section), its certificate when it speaks TLS, and its
// logon lockout, so a password guessed over RTSP counts as one over HTTP;
// and the WHEP address, which the live video hands its WebRTC sessions.
struct WebServerShared {
    std::string settingsFile;  // empty: no server shares anything
    std::string certificateFile;
    std::string keyFile;  // both empty unless TLS is on
    std::function<bool(const std::string& client)> isLockedOut;
    std::function<void(const std::string& client)> recordFailedLogon;
    // Null takes the sessions back: WHEP then answers 503. Sessions handed
    // over are taken back, and every one ended, before the server stops.
    std::function<void(std::shared_ptr<IWhepSessions>)> setWhepSessions;
};

class IWebServer {
public:
    virtual ~IWebServer() = default;
    virtual bool InitServer(LogXML* log, const std::string& bindAddress, int port,
                            const std::string& rootFolder, const std::string& userName,
                            const std::string& passwordDigest, bool wap) = 0;
    // The composed frame, kept as it is: it must not change after the call.
    virtual void SetPicture(std::shared_ptr<const Image> picture, int height, int width) = 0;
    virtual void StopServer() = 0;
    // Whether the running server speaks HTTPS (its TLS section is on).
    virtual bool UsesTls() const { return false; }
    // Valid while the server runs, until StopServer.
    virtual WebServerShared SharedWithLive() { return {}; }
};

using WebServerFactory = std::function<std::unique_ptr<IWebServer>()>;
