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

std::vector<std::string> NamesAlreadyIn(const std::string& from, const std::string& to) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(from);
        const fs::file_status there = fs::symlink_status(fs::path(to) / relative, error);
        error.clear();
        if (!fs::exists(there)) continue;
        const bool bothFolders = it->is_directory(error) && !it->is_symlink(error) &&
                                 fs::is_directory(there);
        if (!bothFolders) names.push_back(relative.string());
    }
    return names;
}

bool CopyFolderContents(const std::string& from, const std::string& to, FolderCopy& copied) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return false;
    // A served folder that was never made holds nothing to copy; refusing the
    // move would leave the server tied to a folder that does not exist.
    if (!fs::exists(from, error)) return !error;
    fs::recursive_directory_iterator it(from, error);
    for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(from);
        const fs::path target = fs::path(to) / relative;
        if (it->is_directory(error) && !it->is_symlink(error)) {
            if (!fs::is_directory(target)) fs::create_directory(target, error);
            if (error) return false;
            copied.folders.push_back(relative.string());
        } else {
            // No overwrite option: a file that appeared there since it was
            // checked fails the copy instead of being replaced.
            fs::copy(it->path(), target, fs::copy_options::copy_symlinks, error);
            if (error) return false;
            copied.files.push_back(relative.string());
        }
    }
    return !error;
}

void RemoveCopied(const std::string& folder, const FolderCopy& copied) {
    std::error_code error;
    fs::path current = fs::current_path(error);
    if (!error) {
        while (IsSameOrInside(current.string(), folder) && current.has_parent_path() &&
               current != current.parent_path()) {
            current = current.parent_path();
        }
        fs::current_path(current, error);
    }
    for (const std::string& file : copied.files) fs::remove(fs::path(folder) / file, error);
    // Deepest first; fs::remove leaves a folder that still holds something.
    for (auto it = copied.folders.rbegin(); it != copied.folders.rend(); ++it)
        fs::remove(fs::path(folder) / *it, error);
    fs::remove(folder, error);
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
    const std::vector<fs::path> in = Components(inner);
    const std::vector<fs::path> out = Components(outer);
    return in.size() >= out.size() && std::equal(out.begin(), out.end(), in.begin());
}
