/*
 * Reads the TLS settings and turns them into a loaded context that the listener can share.
 * ReadTlsSettings settles the two file paths, and PrepareTls works on those paths alone. When it
 * has to make a certificate, NamesFor first collects the host names and addresses to put in it.
 * Failures come back as null with an error text, while things that do not stop the start are
 * gathered as notices for the caller to show.
 */
#include "TlsSetup.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "CXmlConfig.h"
#include "LocalAddresses.h"
#include "Net.h"
#include "Tls.h"

namespace {

constexpr const char* kSection = "TLS";

// An empty name stays empty instead of turning into the folder itself. With folder "/srv/cam",
// "a.crt" becomes "/srv/cam/a.crt" and "/etc/a.crt" is left as it is.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (name.empty() || name.front() == '/') return name;
    return folder + "/" + name;
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// What a browser may call this server: the address it listens on (every local
// one when it listens on all) and the machine's names.
void NamesFor(const std::string& listenAddress, std::vector<std::string>* hostNames,
              std::vector<std::string>* addresses) {
    uint32_t parsed = 0;
    if (listenAddress.empty()) {
        ListLocalIPv4Addresses(*addresses);
        // Loopback is added by hand so that it is there whatever the listing returned; AddOnce
        // keeps it from appearing twice.
        AddOnce(*addresses, "127.0.0.1");
    } else if (NetParseDotted(listenAddress, &parsed)) {
        AddOnce(*addresses, listenAddress);
    } else {
        AddOnce(*hostNames, listenAddress);
        if (NetResolveHost(listenAddress, &parsed)) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&parsed);
            AddOnce(*addresses, std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                                    std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
        }
    }
    AddOnce(*hostNames, NetHostName());
    if (std::find(addresses->begin(), addresses->end(), "127.0.0.1") != addresses->end()) {
        AddOnce(*hostNames, "localhost");
    }
}

bool ReadableByOthers(const std::string& path) {
    using std::filesystem::perms;
    std::error_code failed;
    const perms mode = std::filesystem::status(path, failed).permissions();
    // Mode 0640 gives true and 0600 false. A file whose status cannot be read counts as not
    // readable by others, so no notice is given for it.
    return !failed && (mode & (perms::group_read | perms::others_read)) != perms::none;
}

}  // namespace

CTlsSettings ReadTlsSettings(CXmlConfig& config, const std::string& folder) {
    CTlsSettings settings;
    settings.Enable = config.GetInt(kSection, "Enable", 0) != 0;
    // The struct's own default is the fallback, so the default file name is placed in folder as
    // well.
    settings.Certificate =
        InFolder(folder, config.GetString(kSection, "Certificate", settings.Certificate));
    settings.PrivateKey =
        InFolder(folder, config.GetString(kSection, "PrivateKey", settings.PrivateKey));
    return settings;
}

std::shared_ptr<const CTlsContext> PrepareTls(const CTlsSettings& settings,
                                              const std::string& listenAddress,
                                              std::vector<std::string>* notices,
                                              std::string* error) {
    notices->clear();
    std::error_code ignored;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    const bool haveCertificate = std::filesystem::exists(settings.Certificate, ignored);
    const bool haveKey = std::filesystem::exists(settings.PrivateKey, ignored);
    // Both must be missing. If just one exists, nothing is made, so a user's lone key or
    // certificate is not overwritten, and Load below has to deal with the pair.
    if (!haveCertificate && !haveKey) {
        std::vector<std::string> hostNames, addresses;
        NamesFor(listenAddress, &hostNames, &addresses);
        if (!TlsMakeSelfSigned(settings.Certificate, settings.PrivateKey, hostNames, addresses,
                               error)) {
            return nullptr;
        }
        notices->push_back("Made a self-signed certificate for HTTPS: " + settings.Certificate +
                           " (private key " + settings.PrivateKey +
                           "); browsers warn about it until it is trusted or replaced by your "
                           "own\n");
    }
    auto context = std::make_shared<CTlsContext>();
    if (!context->Load(settings.Certificate, settings.PrivateKey, error)) return nullptr;
    // Checked on each start, for a key made just now as well as for one the user brought.
    if (ReadableByOthers(settings.PrivateKey)) {
        notices->push_back("The private key " + settings.PrivateKey +
                           " may be read by other users of this machine: make it readable by "
                           "its owner only (chmod 600)\n");
    }
    return context;
}
