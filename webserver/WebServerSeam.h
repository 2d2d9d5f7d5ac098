#pragma once
// The web server as the main controller drives it: one object per server run,
// initialised at most once, fed with pictures, stopped, then destroyed.
#include <functional>
#include <memory>
#include <string>

class Image;
class LogXML;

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
};

using WebServerFactory = std::function<std::unique_ptr<IWebServer>()>;
