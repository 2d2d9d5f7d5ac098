#pragma once
// Which DirectX-class release the machine offers. The main window refuses to
// capture below 8.0 (packed 0x00080000).
//
// Packed form: major in bits 16-23, minor in bits 8-15, the letter's place in
// the alphabet (a = 1) in bits 0-7, 0 for none: 8.1b is 0x00080102.
// Text form: "8.1", "9.0c", cut to the caller's buffer and always terminated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DxPlatform.h"
#include "HResult.h"

constexpr std::uint32_t kDxVersion80 = 0x00080000;

// Either output may be null; the text is written only when capacity > 0.
HRESULT GetDXVersion(IDxPlatform& platform, std::uint32_t* packed, char* text,
                     std::size_t capacity);

// S_OK only when all three values were read.
HRESULT GetDXVersionViaDxDiag(IDxPlatform& platform, std::uint32_t* major, std::uint32_t* minor,
                              char* letter);

// Always S_OK: the newest release whose marker file is present, 0.0 when none is.
HRESULT GetDXVersionViaFileVersions(IDxPlatform& platform, std::uint32_t* major,
                                    std::uint32_t* minor, char* letter);

// E_INVALIDARG without a path or an output, E_FAIL when the file has no version.
HRESULT GetFileVersion(IDxPlatform& platform, const char* path, std::uint64_t* version);

// 1, 0 or -1 as the first is above, equal to or below the second.
int CompareFileVersions(std::uint64_t version1, std::uint64_t version2);

// The 64-bit file version a.b.c.d.
constexpr std::uint64_t MakeFileVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                        std::uint16_t d) {
    return (std::uint64_t{a} << 48) | (std::uint64_t{b} << 32) | (std::uint64_t{c} << 16) | d;
}
