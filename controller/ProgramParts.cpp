/*
 * Supplies the program's real capture backend, web server maker and password digest, each by
 * handing over to another module.
 */
#include "ProgramParts.h"

#include "DefaultCaptureBackend.h"
#include "Md5.h"
#include "WebServer.h"

std::shared_ptr<ICaptureBackend> CreateCaptureBackend() { return CreateDefaultCaptureBackend(); }

WebServerFactory CreateWebServerFactory() {
    return [] { return std::make_unique<CWebServer>(); };
}

PasswordDigestFn Md5PasswordDigest() {
    return [](const std::string& password) {
        std::string digest;
        // A failed digest becomes an empty string, which CServerOptions takes as failure.
        return Md5HexDigest(password, digest) ? digest : std::string();
    };
}
