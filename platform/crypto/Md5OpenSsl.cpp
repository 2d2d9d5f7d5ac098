/*
 * Hashes a string with OpenSSL's digest interface and writes the result as upper-case hexadecimal
 * text, leaving it empty on failure.
 */
#include <openssl/evp.h>

#include <memory>

#include "Md5.h"

bool Md5HexDigest(const std::string& text, std::string& digest) {
    digest.clear();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), value, &length) != 1) {
        return false;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, so the byte 0x3F becomes "3F"; the 16 bytes of an MD5 digest give
        // 32 digits.
        digest += kHex[value[i] >> 4];
        digest += kHex[value[i] & 0x0F];
    }
    return true;
}
