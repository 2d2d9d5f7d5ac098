#pragma once
// The web server as installed, in a temporary folder: the shipped settings
// and served folder, settings changed per test, a test frame, and the
// program's CWebServer started from there on 127.0.0.1.
#include <memory>
#include <string>

#include "CXmlConfig.h"
#include "TestSupport.h"
#include "WebServer.h"

namespace lhtest {

class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder() { Stop(); }

    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Starts the server as the program does, with user "viewer" and the
    // digest of `password`, and a 640 x 480 frame. False when InitServer fails.
    bool Start(const std::string& password = "secret");
    void Stop();
    // Hands the running server a new 640 x 480 frame, its colour from `number`.
    void ShowFrame(unsigned number);

    const std::string& Path() const { return m_folder.Path(); }
    std::string Root() const { return Path() + "/root"; }
    std::string Certificate() const { return Path() + "/lookhaven.crt"; }
    std::string Key() const { return Path() + "/lookhaven.key"; }
    std::string Digest() const { return m_digest; }
    uint16_t Port() const { return m_port; }
    TestLog& Log() { return *m_log; }

private:
    TempFolder m_folder;
    CXmlConfig m_config;
    std::unique_ptr<TestLog> m_log = std::make_unique<TestLog>();
    std::unique_ptr<CWebServer> m_web;
    uint16_t m_port = FreeLoopbackPort();
    std::string m_digest;
};

}  // namespace lhtest
