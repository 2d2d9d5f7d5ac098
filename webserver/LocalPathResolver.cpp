/*
 * Turns a request path into a local path in three stages: the longest alias that leads the path
 * selects a directory, the remainder is walked folder by folder until something is missing or is a
 * file, and the result is looked at once more below the directory's folder. What lies past the
 * stopping point becomes the extra path and is cut from the request's Path. The resolver holds
 * only references, so its const methods still change the request, and both request and settings
 * must outlive it.
 */
#include "LocalPathResolver.h"

#include <algorithm>
#include <optional>

#include "HttpDirectory.h"
#include "HttpServerConfig.h"
#include "HttpText.h"
#include "LocalFiles.h"

namespace {

std::string LocalForm(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

}  // namespace

CHttpDirectory* CLocalPathResolver::LookupDirectory(const std::string& alias) const {
    for (const auto& directory : m_Settings.Directories) {
        if (EqualsNoCase(directory->GetAlias(), alias)) return directory.get();
    }
    return nullptr;
}

bool CLocalPathResolver::ResolveLocalPath(const std::string& requestPath, std::string* localPath,
                                          std::string* extraPath, bool* isDirectory,
                                          CHttpDirectory** directory,
                                          std::size_t* matchedPathLength,
                                          std::size_t* matchedLocalLength) const {
    // The request's Path may be the argument itself and is shortened below.
    const std::string path = requestPath;
    localPath->clear();
    extraPath->clear();
    *isDirectory = false;
    *directory = nullptr;
    *matchedPathLength = 0;
    *matchedLocalLength = 0;

    // Both separators work in request paths; aliases are kept with backslashes.
    std::string work = path;
    // Done before the checks and the lookup, so both see a single separator.
    for (char& c : work) {
        if (c == '/') c = '\\';
    }
    // A plain substring test, so a name such as "a..b" is refused too. The outputs are already
    // cleared at this point.
    if (work.find("..") != std::string::npos || work.find(':') != std::string::npos) return false;

    std::size_t lastSeparator = work.rfind('\\');
    std::string directoryPart =
        lastSeparator == std::string::npos ? std::string() : work.substr(0, lastSeparator + 1);
    CHttpDirectory* found = nullptr;
    // Tries ever shorter leading folders, each with its closing backslash: "\docs\sub\x.txt" is
    // looked up as "\docs\sub\", then "\docs\", then "\". The last backslash is popped first, or
    // rfind would find it again and the loop would never advance.
    while (!directoryPart.empty() && (found = LookupDirectory(directoryPart)) == nullptr) {
        directoryPart.pop_back();
        std::size_t separator = directoryPart.rfind('\\');
        directoryPart =
            separator == std::string::npos ? std::string() : directoryPart.substr(0, separator + 1);
    }
    if (found == nullptr) return false;
    *directory = found;

    // The alias matched in any case, so it is removed by its length rather than by its text.
    const std::string remainder = work.substr(std::min(found->GetAlias().size(), work.size()));
    const std::string folder = found->LocalFolder();
    std::string local = folder + LocalForm(remainder);

    // The path is exactly the alias: either the folder itself is listed or its default file is
    // served.
    if (remainder.empty()) {
        *isDirectory = found->GetDirectoryListing();
        if (!*isDirectory) local = folder + found->GetDefaultFile();
        *localPath = local;
        m_Request.LocalPath = local;
        *matchedPathLength = path.size();
        *matchedLocalLength = local.size();
        return true;
    }

    *matchedPathLength = path.size();
    bool resolvedPart = false;
    bool candidateIsFile = false;
    // Out of descriptors or memory nothing can be told of the path: it is
    // kept whole, and its answer says the server is short, not that it is missing.
    bool unknown = false;
    std::string extra;
    std::size_t componentStart = 0;
    // Visits only components followed by a separator; the last one is left to the look below the
    // loop.
    for (std::size_t separator = remainder.find('\\'); separator != std::string::npos;
         separator = remainder.find('\\', separator + 1)) {
        const std::string candidate = folder + LocalForm(remainder.substr(0, separator));
        const LocalFileInfo info = GetLocalFileInfo(candidate);
        if (info.unknown) {
            unknown = true;
            break;
        }
        // The missing component and all after it are extra, and local becomes the folder before it
        // without a closing slash. With folder "/w/" and remainder "a\b\c" where b is missing,
        // extra is "b\c" and local is "/w/a".
        if (!info.exists) {
            extra = remainder.substr(componentStart);
            local = componentStart == 0
                        ? folder.substr(0, folder.size() - 1)
                        : folder + LocalForm(remainder.substr(0, componentStart - 1));
            resolvedPart = true;
            break;
        }
        // A file in mid-path ends the walk: "x.cgi\more\y" gives the file x.cgi and the extra
        // "more\y".
        if (!info.isFolder) {
            extra = remainder.substr(separator + 1);
            local = candidate;
            candidateIsFile = true;
            resolvedPart = true;
            break;
        }
        componentStart = separator + 1;
    }
    // The looks above follow links wherever they lead; the look at the local
    // path, taken below the folder, refuses a path that a link leads out of.
    const auto lookBelow = [&](LocalFileInfo* info) {
        return GetLocalFileInfoBelow(folder, found->PathBelowFolder(local), info);
    };
    // What the whole path names, when it is looked at here and left as it is.
    std::optional<LocalFileInfo> whole;
    // The emplace runs only when the walk settled nothing, so whole stays empty otherwise and its
    // presence later means that this look was made.
    if (!resolvedPart && !unknown && !lookBelow(&whole.emplace())) return false;
    if (whole && !whole->exists && !whole->unknown) {
        // Only the last component is missing: it becomes the extra path, local falls back to its
        // folder, and clearing whole makes that folder be looked at afresh below.
        whole.reset();
        const std::size_t last = remainder.rfind('\\');
        extra = last == std::string::npos ? remainder : remainder.substr(last + 1);
        local = folder + LocalForm(last == std::string::npos ? "" : remainder.substr(0, last + 1));
        resolvedPart = true;
    }
    LocalFileInfo target;
    if (unknown) {
        target.unknown = true;
    } else if (whole) {
        target = *whole;
    } else if (!lookBelow(&target)) {
        return false;
    }
    if (resolvedPart) {
        extra = LocalForm(extra);
        // After a file, the separator before the extra path goes as well: "/x.cgi/more/y" loses 7
        // characters and leaves "/x.cgi". After a folder it stays, so "/a/b/c" becomes "/a/". The
        // minimum keeps the unsigned subtraction from wrapping when Path is shorter than the cut.
        const std::size_t cut =
            std::min(m_Request.Path.size(), extra.size() + (candidateIsFile ? 1 : 0));
        m_Request.Path.resize(m_Request.Path.size() - cut);
        *matchedPathLength = path.size() - extra.size();
        m_Request.ExtraPath = extra;
        *extraPath = extra;
    }
    *matchedLocalLength = local.size();
    *isDirectory = found->GetDirectoryListing() && target.exists && target.isFolder;
    // Comes after the cut, so the slash is judged on the shortened Path.
    if (*isDirectory && (m_Request.Path.empty() || m_Request.Path.back() != '/')) {
        m_Request.Path += '/';
    }
    *localPath = local;
    m_Request.LocalPath = local;
    m_Request.LocalInfo = target;
    return true;
}
