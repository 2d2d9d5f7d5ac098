#pragma once
// Content types by file extension, read once from the web server's settings
// file and then looked up by every worker.
#include <mutex>
#include <string>
#include <unordered_map>

class CXmlConfig;

class CMimeMap {
public:
    CMimeMap() = default;
    virtual ~CMimeMap() = default;
    CMimeMap(const CMimeMap&) = delete;
    CMimeMap& operator=(const CMimeMap&) = delete;

    // Reads GENERAL/MimeRegistred entries from MIME\MIME1 ... (KEY, VALUE);
    // the section argument is not used. Returns the number of entries held.
    int Load(CXmlConfig& document, const std::string& section);
    // The type stored under the upper-cased extension of the file name's last
    // component, else "application/octet-stream".
    virtual std::string GetMimeType(const std::string& localFileName);

private:
    std::mutex m_lock;  // held for each look-up and while loading
    std::unordered_map<std::string, std::string> m_Map;
    CXmlConfig* m_pDocument = nullptr;  // not owned
};
