#pragma once
// MD5 digests in the form the program stores and compares: 32 upper-case
// hexadecimal digits.
#include <string>

// The digest of the text's bytes; false (and an empty digest) when it cannot
// be computed.
bool Md5HexDigest(const std::string& text, std::string& digest);
