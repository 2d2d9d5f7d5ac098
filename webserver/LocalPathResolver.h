#pragma once
// Mapping a request path onto a virtual directory and a local file: the
// directory whose alias is the longest leading folder of the path, the file
// or folder below it, and what lies beyond an existing file (the extra path).
// Parent references, drive-like colons and paths that a link leads out of
// the directory's folder are refused.
#include <cstddef>
#include <string>

#include "ClientRequest.h"

class CHttpDirectory;
struct CHttpServerConfig;

class CLocalPathResolver {
public:
    // The directories are the settings'.
    CLocalPathResolver(CClientRequest& request, const CHttpServerConfig& settings)
        : m_Request(request), m_Settings(settings) {}

    // The first directory whose alias equals alias, in any case; null when none.
    CHttpDirectory* LookupDirectory(const std::string& alias) const;
    // Fills the outputs (each cleared first) and the request's LocalPath,
    // LocalInfo and ExtraPath; shortens the request's Path by the extra path
    // and ends it with "/" for a listed folder. False when refused or when no
    // directory serves the path.
    bool ResolveLocalPath(const std::string& path, std::string* localPath, std::string* extraPath,
                          bool* isDirectory, CHttpDirectory** directory,
                          std::size_t* matchedPathLength, std::size_t* matchedLocalLength) const;

private:
    CClientRequest& m_Request;
    const CHttpServerConfig& m_Settings;
};
