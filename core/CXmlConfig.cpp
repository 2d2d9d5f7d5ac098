#include "CXmlConfig.h"

#include "LeadingInteger.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "Resources.h"
#include "XmlDocument.h"

CXmlConfig g_ConfigXML;

namespace {

// What a settings file starts as, and what a missing or unwritable one reads as.
constexpr char kEmptyDocument[] =
    "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>"
    "<LOOKHAVENConfigSettings></LOOKHAVENConfigSettings>";

constexpr char kMalformedCaption[] = "LoadXML Malformed XML Error";

// Strings of the resource library.
constexpr int kTextSaveFailed = 180;
constexpr int kTextCaption = 131;
constexpr char kSaveFailedItem[] = "No se ha podido guardar la configuraci\xC3\xB3n: ";

// FindNode: follows names from start, one child element per name; with create,
// a missing element is appended as the last child of the current one.
XmlElement* FindNode(XmlDocument& doc, XmlElement* start, const std::vector<std::string>& names,
                     bool create) {
    XmlElement* current = start;
    for (const std::string& name : names) {
        if (!current) return nullptr;
        XmlElement* next = doc.SelectChild(current, name);
        if (!next && create) next = doc.AppendChild(current, name);
        current = next;
    }
    return current;
}

// "VIDEO\\" addresses the same elements as "VIDEO": the joining backslash is
// not doubled into an empty element name.
std::vector<std::string> SplitSettingPath(const std::string& section, const std::string& key) {
    std::size_t end = section.find_last_not_of('\\');
    std::string trimmed = end == std::string::npos ? "" : section.substr(0, end + 1);
    return CXmlConfig::SplitPath(trimmed + "\\" + key);
}

}  // namespace

struct CXmlConfig::Document {
    XmlDocument xml;
};

CXmlConfig::CXmlConfig() = default;
CXmlConfig::~CXmlConfig() = default;

void CXmlConfig::SetPath(const std::string& path) {
    m_path = path;
}

bool CXmlConfig::Load(Document& doc) {
    // A file we may read but not write (owned by another user, or by root in
    // an installed folder) still gives its values; a write then fails at the
    // save and leaves the file as it is.
    bool loaded = XmlDocument::IsReadable(m_path) ? doc.xml.LoadFile(m_path)
                                                  : doc.xml.LoadText(kEmptyDocument);
    if (loaded) return true;
    if (!doc.xml.ParseError().empty())
        ShowMessageBox(doc.xml.ParseError(), kMalformedCaption, kMbOk);
    return false;
}

bool CXmlConfig::Save(Document& doc) {
    if (doc.xml.SaveFile(m_path)) return true;
    ReportSaveFailure();
    return false;
}

void CXmlConfig::ReportSaveFailure() {
    // Once per run: a panel writes a dozen settings in a row, and every one
    // of them fails for the same reason.
    if (m_saveFailureReported) return;
    m_saveFailureReported = true;
    g_LogXML.AddItem(kSaveFailedItem + m_path, "CXmlConfig", "CXmlConfig::Save");
    ShowMessageBox(g_Resources.LoadString(kTextSaveFailed) + "\n\n" + m_path,
                   g_Resources.LoadString(kTextCaption), kMbOk | kMbIconWarning);
}

std::vector<std::string> CXmlConfig::SplitPath(const std::string& path) {
    std::string text = path;
    for (char& c : text) {
        if (c == ' ') c = '_';
    }
    while (!text.empty() && text.back() == '\\') text.pop_back();

    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\\', start);
        names.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

std::string CXmlConfig::GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) {
    std::vector<std::string> names = SplitSettingPath(section, key);
    Document doc;
    if (!Load(doc)) return defaultValue;
    XmlElement* root = doc.xml.Root();
    if (!root) return defaultValue;
    XmlElement* element = FindNode(doc.xml, root, names, false);
    return element ? doc.xml.Text(element) : defaultValue;
}

int CXmlConfig::SetString(const std::string& section, const std::string& key,
                          const std::string& value) {
    std::vector<std::string> names = SplitSettingPath(section, key);
    Document doc;
    if (!Load(doc)) return kLoadFailed;
    XmlElement* element = FindNode(doc.xml, doc.xml.Root(), names, true);
    if (!element) return kNodeFailed;
    if (!doc.xml.SetText(element, value)) return kTextFailed;
    if (!Save(doc)) return kSaveFailed;
    return kWritten;
}

int CXmlConfig::GetInt(const std::string& section, const std::string& key, int defaultValue) {
    // "12abc" is 12 and "abc" is 0; a number beyond int saturates.
    return ParseLeadingInt(GetString(section, key, std::to_string(defaultValue)));
}

int CXmlConfig::SetInt(const std::string& section, const std::string& key, int value) {
    return SetString(section, key, std::to_string(value));
}
