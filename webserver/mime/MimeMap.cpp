/*
 * Fills a table from the settings document and answers look-ups from it, both under one lock.
 * Look-ups upper-case the extension but Load stores each KEY as written, so a KEY must be in upper
 * case to be found.
 */
#include "MimeMap.h"

#include <cctype>

#include "CXmlConfig.h"

namespace {
constexpr std::size_t kBuckets = 7929;
}

int CMimeMap::Load(CXmlConfig& document, const std::string& /*section*/) {
    std::lock_guard lock(m_lock);
    m_pDocument = &document;
    m_Map.reserve(kBuckets);
    const int count = document.GetInt("GENERAL", "MimeRegistred", 0);
    for (int i = 1; i <= count; ++i) {
        const std::string section = "MIME\\MIME" + std::to_string(i);
        std::string key = document.GetString(section, "KEY", "");
        // A repeated KEY replaces the earlier value, so the count returned can be below
        // MimeRegistred.
        m_Map[key] = document.GetString(section, "VALUE", "");
    }
    return static_cast<int>(m_Map.size());
}

std::string CMimeMap::GetMimeType(const std::string& localFileName) {
    std::string result = "application/octet-stream";
    const std::size_t nameStart = localFileName.find_last_of("/\\");
    const std::size_t dot = localFileName.rfind('.');
    // A dot in a folder name is no extension: "/a.b/readme" has its last dot at 2, before the
    // slash at 4.
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) {
        return result;
    }
    std::lock_guard lock(m_lock);
    std::string extension = localFileName.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A name ending in a full stop has no extension to look up.
    if (extension.empty()) return result;
    auto found = m_Map.find(extension);
    if (found != m_Map.end()) result = found->second;
    return result;
}
