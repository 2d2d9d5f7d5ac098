/*
 * Builds a P-256 key and a self-signed X.509 v3 server certificate, then stores both as PEM files.
 * The names are first joined into one string, and the key and signed certificate are finished in
 * memory before a file is created. The key is written before the certificate, and if the
 * certificate cannot be created or written the key file is removed as well. Helpers report failure
 * by a null or false result and leave OpenSSL's reason queued, so the public function can put it
 * into the caller's message.
 */
#include <errno.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include "Tls.h"

namespace {

// Long enough not to bother a home user, short enough for browsers that
// refuse certificates valid for longer: the whole span, from an hour back
// (for clocks a little behind) to the end, is no longer than this.
constexpr long kValidDays = 825;
// The start is now - 3,600 s and the end now + 825 * 86,400 - 3,600 = 71,276,400 s. Taking the
// hour off the end as well keeps the span at 825 days instead of 825 days and an hour.
constexpr long kBackdatedSeconds = 60 * 60;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Takes the oldest queued error of this thread and empties the queue, so a later message cannot
// pick up a stale reason. Without a code, or without text for it, the result is just the given
// words.
std::string Failure(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    return reason != nullptr ? what + ": " + reason : what;
}

std::string AlternativeNames(const std::vector<std::string>& hostNames,
                             const std::vector<std::string>& ipv4Addresses) {
    std::string names;
    for (const std::string& name : hostNames) names += (names.empty() ? "DNS:" : ",DNS:") + name;
    for (const std::string& address : ipv4Addresses) {
        names += (names.empty() ? "IP:" : ",IP:") + address;
    }
    return names;
}

bool AddExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject. The "hash" value takes the public key from this
    // subject, so the key must be set before that extension is added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    // X509_add_ext stores a copy, so the extension made here is freed whether or not it was added;
    // -1 appends it after the others.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Returns null on failure. The chain below stops at the first step that fails, and its order
// matters: the subject is complete before it is copied as issuer, and signing comes last because
// the signature covers everything set before it.
CertificatePtr SelfSigned(EVP_PKEY* key, const std::string& commonName,
                          const std::string& alternativeNames) {
    CertificatePtr certificate(X509_new(), &X509_free);
    unsigned char serial[16];
    if (!certificate || RAND_bytes(serial, sizeof serial) != 1)
        return CertificatePtr(nullptr, &X509_free);
    serial[0] &= 0x7F;  // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    // This name belongs to the certificate: entries added to it change the certificate directly,
    // and it must not be freed here.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const bool made =
        number != nullptr && X509_set_version(certificate.get(), X509_VERSION_3) == 1 &&
        BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())) != nullptr &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kBackdatedSeconds) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()),
                        kValidDays * 24 * 60 * 60 - kBackdatedSeconds) != nullptr &&
        X509_set_pubkey(certificate.get(), key) == 1 &&
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Lookhaven"), -1, -1,
                                   0) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                   -1, 0) == 1 &&
        X509_set_issuer_name(certificate.get(), name) == 1 &&
        AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature") &&
        AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth") &&
        AddExtension(certificate.get(), NID_subject_key_identifier, "hash") &&
        AddExtension(certificate.get(), NID_subject_alt_name, alternativeNames) &&
        X509_sign(certificate.get(), key, EVP_sha256()) > 0;
    // Reached on success and failure alike; BN_free accepts null.
    BN_free(number);
    return made ? std::move(certificate) : CertificatePtr(nullptr, &X509_free);
}

// Creates path (which must not exist) with the given mode from the start, so
// that a key is never readable by others, not even for a moment.
FILE* CreateNew(const std::string& path, mode_t mode) {
    // O_EXCL makes an existing path an error, so an earlier key or certificate is not overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes both; only on failure
    // must it be closed here.
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace

// Needs a non-null error, which is set on failure and left alone on success. Neither path may
// exist yet, so a caller renewing a certificate has to move the old files away first.
bool TlsMakeSelfSigned(const std::string& certificatePath, const std::string& keyPath,
                       const std::vector<std::string>& hostNames,
                       const std::vector<std::string>& ipv4Addresses, std::string* error) {
    // Drops errors left on this thread by earlier calls, which Failure would otherwise report as
    // the cause.
    ERR_clear_error();
    const std::string alternativeNames = AlternativeNames(hostNames, ipv4Addresses);
    if (alternativeNames.empty()) {
        *error = "a certificate needs at least one host name or address";
        return false;
    }
    // P-256: quick handshakes, and every browser takes it.
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key) {
        *error = Failure("EVP_EC_gen failed");
        return false;
    }
    // One of the lists is non-empty here, because the joined names were not empty, so front() is
    // valid.
    const std::string commonName = !hostNames.empty() ? hostNames.front() : ipv4Addresses.front();
    CertificatePtr certificate = SelfSigned(key.get(), commonName, alternativeNames);
    if (!certificate) {
        *error = Failure("the certificate could not be made");
        return false;
    }

    FILE* keyFile = CreateNew(keyPath, 0600);
    if (keyFile == nullptr) {
        *error = "the private key " + keyPath + " cannot be created: " + strerror(errno);
        return false;
    }
    const bool keyWritten =
        PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands first so that the file is closed even after a failed write. It also flushes,
    // so a full disk may only show up here.
    if (fclose(keyFile) != 0 || !keyWritten) {
        unlink(keyPath.c_str());
        *error = Failure("the private key " + keyPath + " could not be written");
        return false;
    }
    FILE* certificateFile = CreateNew(certificatePath, 0644);
    if (certificateFile == nullptr) {
        *error = "the certificate " + certificatePath + " cannot be created: " + strerror(errno);
        // Removed only after errno has gone into the message, since unlink may change it. A key
        // left behind would make the next attempt fail at CreateNew.
        unlink(keyPath.c_str());
        return false;
    }
    const bool certificateWritten = PEM_write_X509(certificateFile, certificate.get()) == 1;
    if (fclose(certificateFile) != 0 || !certificateWritten) {
        unlink(certificatePath.c_str());
        unlink(keyPath.c_str());
        *error = Failure("the certificate " + certificatePath + " could not be written");
        return false;
    }
    return true;
}
