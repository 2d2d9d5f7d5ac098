#include "FolderMove.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The names leading to the folder a path names: links and ".." resolved as far
// as the path exists, lexically beyond that.
std::vector<fs::path> Components(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) resolved = fs::path(path).lexically_normal();
    std::vector<fs::path> names;
    for (const fs::path& name : resolved) {
        if (!name.empty()) names.push_back(name);  // the trailing separator of "/a/b/"
    }
    return names;
}

}  // namespace

bool CopyFolderContents(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return false;
    // A served folder that was never made holds nothing to copy; refusing the
    // move would leave the server tied to a folder that does not exist.
    if (!fs::exists(from, error)) return !error;
    fs::copy(from, to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                 fs::copy_options::copy_symlinks,
             error);
    return !error;
}

bool RemoveFolderTree(const std::string& folder) {
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (!error) {
        while (IsSameOrInside(current.string(), folder) && current.has_parent_path() &&
               current != current.parent_path()) {
            current = current.parent_path();
        }
        fs::current_path(current, error);
    }
    fs::remove_all(folder, error);
    return !error;
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    const std::vector<fs::path> in = Components(inner);
    const std::vector<fs::path> out = Components(outer);
    return in.size() >= out.size() && std::equal(out.begin(), out.end(), in.begin());
}
