#include "ModulePaths.h"

#include <unistd.h>

#include <vector>

namespace {

// "/a/b/lookhaven" -> {"/a/b", "lookhaven"}; a bare name has the folder "".
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// The executable's path without its extension, where the companion files'
// suffixes go: "/a/Lookhaven.exe" -> "/a/Lookhaven".
std::string StemPath(const std::string& exePath) {
    std::size_t slash = exePath.rfind('/');
    std::string folder = slash == std::string::npos ? "" : exePath.substr(0, slash + 1);
    return folder + ModuleBaseName(exePath);
}

}  // namespace

std::string GetModulePath() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetModuleFolder() {
    return FolderOf(GetModulePath());
}

std::string FolderOf(const std::string& path) {
    return SplitFolder(path).first;
}

std::string ModuleBaseName(const std::string& exePath) {
    std::string name = SplitFolder(exePath).second;
    // A leading dot marks a hidden file, not an extension.
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

std::string ConfigPathFor(const std::string& exePath) {
    return StemPath(exePath) + ".CONFIG.XML";
}

std::string LogPathFor(const std::string& exePath) {
    return StemPath(exePath) + ".LOG.xml";
}
