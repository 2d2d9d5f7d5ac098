#pragma once
// Settings in an XML file, addressed by a section path ("VIDEO\\OVERLAYTEXT\\FONT")
// and a key. Every operation parses the file afresh and every write saves it at
// once, so a hand edit is seen by the next operation. The first failed save of
// an instance is reported (log item and message box), later ones only by their
// result. Not shared between threads.
#include <string>
#include <vector>

class CXmlConfig {
public:
    // Result codes of SetString / SetInt.
    static constexpr int kWritten = 0;
    static constexpr int kLoadFailed = -1;
    static constexpr int kNodeFailed = -2;
    static constexpr int kTextFailed = -3;
    static constexpr int kSaveFailed = -4;

    CXmlConfig();
    ~CXmlConfig();
    CXmlConfig(const CXmlConfig&) = delete;
    CXmlConfig& operator=(const CXmlConfig&) = delete;

    void SetPath(const std::string& path);
    const std::string& GetPath() const { return m_path; }

    // Text is UTF-8 here and windows-1252 in the file.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue);
    int SetString(const std::string& section, const std::string& key, const std::string& value);
    int GetInt(const std::string& section, const std::string& key, int defaultValue);
    int SetInt(const std::string& section, const std::string& key, int value);

    // "A B\\C\\" -> {"A_B", "C"}
    static std::vector<std::string> SplitPath(const std::string& path);

private:
    struct Document;
    bool Load(Document& doc);
    bool Save(Document& doc);
    void ReportSaveFailure();

    std::string m_path;
    bool m_saveFailureReported = false;
};

extern CXmlConfig g_ConfigXML;
