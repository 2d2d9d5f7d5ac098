/*
 * Finds the installed DirectX release by asking the platform's diagnostics first and falling back
 * to the versions of known system files. GetDXVersion runs that chain, then packs and prints
 * whichever answer came. The fallback walks kMarkers from oldest to newest and keeps the last row
 * that holds, so the order of the rows decides the result. When no row holds, the answer is 0.0
 * with S_OK, so a caller must compare the release as well as test the HRESULT.
 */
#include "DxVersion.h"

#include <cctype>
#include <cstdio>

namespace {

struct DxRelease {
    std::uint32_t major;
    std::uint32_t minor;
    char letter;  // ' ' for none
};

// How a row of the marker table decides whether its release is present.
enum class RowTest {
    AtLeast,                // the file's version is at least `version`
    AtLeastForProductMajor,  // product major 4 and at least `version`, or 5 and at least `version5`
    Readable,               // the file has any version
};

// `version5` is read only for AtLeastForProductMajor; the other rows leave it 0.
struct MarkerRow {
    const char* file;
    RowTest test;
    std::uint64_t version;
    std::uint64_t version5;
    DxRelease release;
};

// Each file first appeared with the release beside it; later rows that hold win.
constexpr MarkerRow kMarkers[] = {
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 2, 0, 95), 0, {1, 0, ' '}},
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 3, 0, 1096), 0, {2, 0, ' '}},
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 4, 0, 68), 0, {3, 0, ' '}},
    {"d3drg8x.dll", RowTest::AtLeast, MakeFileVersion(4, 4, 0, 70), 0, {3, 0, 'a'}},
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 5, 0, 155), 0, {5, 0, ' '}},
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 6, 0, 318), 0, {6, 0, ' '}},
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 6, 0, 436), 0, {6, 1, ' '}},
    {"dplayx.dll", RowTest::AtLeast, MakeFileVersion(4, 6, 3, 518), 0, {6, 1, 'a'}},
    {"ddraw.dll", RowTest::AtLeast, MakeFileVersion(4, 7, 0, 700), 0, {7, 0, ' '}},
    {"dinput.dll", RowTest::AtLeast, MakeFileVersion(4, 7, 0, 716), 0, {7, 0, 'a'}},
    {"ddraw.dll", RowTest::AtLeastForProductMajor, MakeFileVersion(4, 8, 0, 400),
     MakeFileVersion(5, 1, 2258, 400), {8, 0, ' '}},
    {"d3d8.dll", RowTest::AtLeastForProductMajor, MakeFileVersion(4, 8, 1, 881),
     MakeFileVersion(5, 1, 2600, 881), {8, 1, ' '}},
    {"d3d8.dll", RowTest::AtLeastForProductMajor, MakeFileVersion(4, 8, 1, 901),
     MakeFileVersion(5, 1, 2600, 901), {8, 1, 'a'}},
    {"mpg2splt.ax", RowTest::AtLeast, MakeFileVersion(6, 3, 1, 885), 0, {8, 1, 'b'}},
    {"dpnet.dll", RowTest::AtLeastForProductMajor, MakeFileVersion(4, 9, 0, 134),
     MakeFileVersion(5, 2, 3677, 134), {8, 2, ' '}},
    {"d3d9.dll", RowTest::Readable, 0, 0, {9, 0, ' '}},
};

std::uint32_t ProductMajor(std::uint64_t version) {
    return static_cast<std::uint32_t>(version >> 48);
}

bool RowHolds(const MarkerRow& row, std::uint64_t version) {
    switch (row.test) {
    case RowTest::AtLeast:
        return CompareFileVersions(version, row.version) >= 0;
    case RowTest::AtLeastForProductMajor:
        return (ProductMajor(version) == 4 && CompareFileVersions(version, row.version) >= 0) ||
               (ProductMajor(version) == 5 && CompareFileVersions(version, row.version5) >= 0);
    case RowTest::Readable:
        return true;
    }
    return false;
}

bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

HRESULT GetDXVersion(IDxPlatform& platform, std::uint32_t* packed, char* text,
                     std::size_t capacity) {
    // Cleared before the search, so a failed call leaves 0 and an empty text rather than the
    // caller's old values.
    if (packed) *packed = 0;
    if (text && capacity > 0) text[0] = '\0';

    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    char letter = ' ';
    if (FAILED(GetDXVersionViaDxDiag(platform, &major, &minor, &letter)) &&
        FAILED(GetDXVersionViaFileVersions(platform, &major, &minor, &letter))) {
        return E_FAIL;
    }

    // The cast matters: tolower is undefined for a negative char other than EOF. Anything that is
    // not a to z afterwards, the blank included, counts as no letter.
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const bool hasLetter = IsLowerLetter(letter);
    // 9.0c gives 0x00090000 for the major, nothing for the minor and 3 for the letter: 0x00090003.
    if (packed) {
        *packed = ((major & 0xFF) << 16) | ((minor & 0xFF) << 8) |
                  (hasLetter ? static_cast<std::uint32_t>(letter - 'a' + 1) : 0);
    }
    if (text && capacity > 0) {
        if (hasLetter) {
            std::snprintf(text, capacity, "%u.%u%c", major, minor, letter);
        } else {
            std::snprintf(text, capacity, "%u.%u", major, minor);
        }
    }
    return S_OK;
}

HRESULT GetDXVersionViaDxDiag(IDxPlatform& platform, std::uint32_t* major, std::uint32_t* minor,
                              char* letter) {
    DxDiagnostics diagnostics;
    if (!platform.ReadDiagnostics(diagnostics)) return E_FAIL;
    // All three are checked before the first write, so a failure leaves the outputs as they were.
    // A letter that is present but empty is no failure: it leaves the caller's `*letter`, which
    // GetDXVersion set to a blank.
    if (!diagnostics.major || !diagnostics.minor || !diagnostics.letter) return E_FAIL;
    if (major) *major = *diagnostics.major;
    if (minor) *minor = *diagnostics.minor;
    if (letter && !diagnostics.letter->empty()) *letter = diagnostics.letter->front();
    return S_OK;
}

HRESULT GetDXVersionViaFileVersions(IDxPlatform& platform, std::uint32_t* major,
                                    std::uint32_t* minor, char* letter) {
    DxRelease found{0, 0, ' '};
    std::string folder;
    if (platform.GetSystemFolder(folder)) {
        for (const MarkerRow& row : kMarkers) {
            const std::string path = folder + "/" + row.file;
            std::uint64_t version = 0;
            // A file without a readable version skips its row and keeps what was found so far.
            if (SUCCEEDED(GetFileVersion(platform, path.c_str(), &version)) &&
                RowHolds(row, version)) {
                found = row.release;
            }
        }
    }
    if (major) *major = found.major;
    if (minor) *minor = found.minor;
    if (letter) *letter = found.letter;
    return S_OK;
}

HRESULT GetFileVersion(IDxPlatform& platform, const char* path, std::uint64_t* version) {
    if (!path || !version) return E_INVALIDARG;
    // Read into a local, so `*version` changes only on success.
    std::uint64_t read = 0;
    if (!platform.ReadFileVersion(path, read)) return E_FAIL;
    *version = read;
    return S_OK;
}

int CompareFileVersions(std::uint64_t version1, std::uint64_t version2) {
    const auto high1 = static_cast<std::uint32_t>(version1 >> 32);
    const auto high2 = static_cast<std::uint32_t>(version2 >> 32);
    if (high1 != high2) return high1 > high2 ? 1 : -1;
    const auto low1 = static_cast<std::uint32_t>(version1);
    const auto low2 = static_cast<std::uint32_t>(version2);
    if (low1 != low2) return low1 > low2 ? 1 : -1;
    return 0;
}
