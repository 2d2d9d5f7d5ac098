#pragma once
// One parsed XML document: just the operations the settings files need.
// Element text is UTF-8 here whatever encoding the file declares; saving keeps
// the declared encoding. Handles stay valid until the document is destroyed or
// loaded again.
#include <memory>
#include <string>

struct XmlElement;  // opaque handle into the document

class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // False when the file or text is not well formed; ParseError() then says why.
    bool LoadFile(const std::string& path);
    bool LoadText(const std::string& text);
    const std::string& ParseError() const { return m_parseError; }

    XmlElement* Root() const;
    // First child element called name; null when there is none or the name
    // is not a valid element name.
    XmlElement* SelectChild(XmlElement* parent, const std::string& name) const;
    // Creates the element and appends it as parent's last child; null when the
    // name is not a valid element name.
    XmlElement* AppendChild(XmlElement* parent, const std::string& name);

    // All text inside the element, its descendants' included.
    std::string Text(const XmlElement* element) const;
    // Replaces everything inside the element by the text; false when the text
    // is not valid UTF-8.
    bool SetText(XmlElement* element, const std::string& text);

    // Writes a temporary file beside path and renames it over path, so a
    // failure never leaves a half-written file; where the folder takes no new
    // file, an existing path is rewritten in place instead. Fails, leaving path
    // as it was, when path exists and may not be written.
    bool SaveFile(const std::string& path) const;

    // Whether the file exists and may be opened for reading.
    static bool IsReadable(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_parseError;
};
