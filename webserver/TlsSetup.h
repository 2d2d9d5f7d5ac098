#pragma once
// The TLS section of WebServer.config.xml, and the certificate it names made
// ready for the listener: a self-signed one is made on the first start, so
// that HTTPS works before the user brings a certificate of their own.
#include <memory>
#include <string>

class CTlsContext;
class CXmlConfig;

struct CTlsSettings {
    bool Enable = false;
    std::string Certificate = "lookhaven.crt";  // PEM
    std::string PrivateKey = "lookhaven.key";   // PEM
};

// Names that are no absolute paths are taken in folder.
CTlsSettings ReadTlsSettings(CXmlConfig& config, const std::string& folder);

// When neither file exists, makes a self-signed certificate for listenAddress
// (empty: every local address) and this machine's host name, and says so in
// *made. Then loads both files. Null with *error when that fails.
std::shared_ptr<const CTlsContext> PrepareTls(const CTlsSettings& settings,
                                              const std::string& listenAddress, std::string* made,
                                              std::string* error);
