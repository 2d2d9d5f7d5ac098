/*
 * Takes the certificate fingerprint out of an SDP offer and checks a PEM certificate against it by
 * hashing the decoded certificate bytes. CertificateMatches expects the form OfferFingerprint
 * returns: hash name, space, hex digits. An empty fingerprint, an unknown hash name or a missing
 * PEM marker gives false.
 */
#include "DtlsFingerprint.h"

#include <glib.h>

#include <cctype>
#include <sstream>

namespace {

bool ChecksumFor(const std::string& name, GChecksumType* type) {
    if (name == "sha-1") *type = G_CHECKSUM_SHA1;
    else if (name == "sha-256") *type = G_CHECKSUM_SHA256;
    else if (name == "sha-384") *type = G_CHECKSUM_SHA384;
    else if (name == "sha-512") *type = G_CHECKSUM_SHA512;
    else return false;
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string OfferFingerprint(const std::string& offerSdp) {
    std::istringstream lines(offerSdp);
    std::string line;
    const std::string key = "a=fingerprint:";
    while (std::getline(lines, line)) {
        // SDP lines end in CR LF and getline removes only the LF; a CR left here would end up in
        // the expected digits and no digest would match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    }
    return {};
}

bool CertificateMatches(const std::string& certificatePem, const std::string& fingerprint) {
    const auto space = fingerprint.find(' ');
    if (space == std::string::npos) return false;
    GChecksumType type;
    if (!ChecksumFor(Lower(fingerprint.substr(0, space)), &type)) return false;
    std::string expected;
    // "AB:CD" becomes "abcd": the digest from GLib is lower-case hex without separators, so both
    // sides compare as plain strings.
    for (char c : fingerprint.substr(space + 1)) {
        if (c != ':' && c != ' ') expected += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }

    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    const auto from = certificatePem.find(begin);
    const auto to = certificatePem.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return false;
    // The line breaks inside the PEM body can stay, as g_base64_decode skips them.
    const std::string base64 = certificatePem.substr(from + begin.size(), to - from - begin.size());
    gsize length = 0;
    guchar* der = g_base64_decode(base64.c_str(), &length);
    if (!der || length == 0) {
        g_free(der);
        return false;
    }
    gchar* digest = g_compute_checksum_for_data(type, der, length);
    const bool matches = digest && expected == digest;
    g_free(digest);
    g_free(der);
    return matches;
}
