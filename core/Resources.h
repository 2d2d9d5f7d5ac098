#pragma once
// The resource library: every text, page, bitmap, icon, cursor, menu,
// animation and dialog layout of the program by kind and number. It lives in
// Resource.so, found beside the executable first, then on the library path.
//
// Formats of the items: String UTF-8 text; Html the body bytes; Bitmap a BMP
// file (24-bit, bottom-up); Icon and Cursor PNG files; Animation an animated GIF;
// Layout a Qt Designer .ui document; Menu described by the UI that uses it.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

enum class ResourceKind : int {
    String = 1,
    Html = 2,
    Bitmap = 3,
    Icon = 4,
    Cursor = 5,
    Menu = 6,
    Animation = 7,
    Layout = 8,
};

class CResourceLibrary {
public:
    CResourceLibrary();
    ~CResourceLibrary();
    CResourceLibrary(const CResourceLibrary&) = delete;
    CResourceLibrary& operator=(const CResourceLibrary&) = delete;

    // A bare file name is looked for beside the executable, then on the
    // library search path; a path with a "/" is opened as it stands.
    bool Load(const std::string& fileName = "Resource.so");
    void Free();
    bool IsLoaded() const;

    // Empty when the item is missing or no library is loaded.
    std::span<const unsigned char> Find(ResourceKind kind, int number) const;
    // "" when missing.
    std::string LoadString(int number) const;

    // Tests replace single items (nullopt makes one missing) without a library.
    void OverrideForTesting(ResourceKind kind, int number,
                            std::optional<std::vector<unsigned char>> bytes);
    void ClearOverrides();

private:
    struct Library;
    Library* m_library = nullptr;
    std::map<std::pair<int, int>, std::optional<std::vector<unsigned char>>> m_overrides;
};

extern CResourceLibrary g_Resources;

// The C entry point Resource.so exports: the bytes of (kind, number), or 0.
extern "C" {
typedef int (*LhResourceFindFn)(int kind, int number, const unsigned char** data,
                                std::size_t* size);
}
#define LH_RESOURCE_FIND_SYMBOL "lh_resource_find"
