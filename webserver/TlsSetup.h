#pragma once
// The TLS section of WebServer.config.xml, and the certificate it names made
// ready for the listener: a self-signed one is made on the first start, so
// that HTTPS works before the user brings a certificate of their own.
#include <memory>
#include <string>
#include <vector>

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
// (empty: every local address) and this machine's host name. Then loads both
// files. Null with *error when that fails. *notices gets the lines a user
// starting the program must see: a certificate made, a private key others
// may read (it is still used).
std::shared_ptr<const CTlsContext> PrepareTls(const CTlsSettings& settings,
                                              const std::string& listenAddress,
                                              std::vector<std::string>* notices,
                                              std::string* error);
