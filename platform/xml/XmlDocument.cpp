#include "XmlDocument.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

xmlNodePtr AsNode(XmlElement* element) {
    return reinterpret_cast<xmlNodePtr>(element);
}
const xmlNode* AsNode(const XmlElement* element) {
    return reinterpret_cast<const xmlNode*>(element);
}
XmlElement* AsElement(xmlNodePtr node) {
    return reinterpret_cast<XmlElement*>(node);
}

void InitLibraryOnce() {
    // The parser's global tables must be set up before two threads parse at once.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct ParserFree {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string DescribeError(const xmlError* error) {
    if (!error || !error->message) return "The document could not be read.";
    std::string reason = error->message;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    if (error->line > 0) {
        reason += " (line " + std::to_string(error->line);
        if (error->int2 > 0) reason += ", column " + std::to_string(error->int2);
        reason += ")";
    }
    return reason;
}

// Text an element can hold and a parser can read back: valid UTF-8 without
// the control characters XML 1.0 forbids (a NUL or a \x01 would be written out
// as a reference the next load rejects, losing the whole file).
bool IsStorableText(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return xmlCheckUTF8(reinterpret_cast<const xmlChar*>(text.c_str())) != 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A name beside target that no other writer uses at the same time.
std::string TemporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Writes over the file's own bytes. The old length is cut only once the new
// bytes are all written, so the file is never found empty on the way.
bool RewriteInPlace(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) &&
              ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    return (close(fd) == 0) && ok;
}

// Writes bytes to path through a temporary file in the same folder, then
// renames it into place: readers see either the old or the new file.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    std::string target = path;
    struct stat existing {};
    bool exists = stat(path.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) return false;
        // A file we may not write keeps its content even though the folder
        // would let us replace it.
        int probe = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return false;
        close(probe);
        // Replace what a symbolic link points at, not the link.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) target = resolved;
    } else if (errno != ENOENT) {
        return false;
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // A folder that lets us write the file but make nothing beside it
        // (a file handed to us in someone else's folder) still gets its save.
        return exists && RewriteInPlace(target, bytes);
    }

    bool ok = true;
    if (exists) {
        // The new file takes the old one's owner and permissions; a failure
        // here (not our file) still leaves a readable file.
        (void)!fchown(fd, existing.st_uid, existing.st_gid);
        ok = fchmod(fd, existing.st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

}  // namespace

struct XmlDocument::Impl {
    std::unique_ptr<xmlDoc, DocFree> doc;
};

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>()) {
    InitLibraryOnce();
}
XmlDocument::~XmlDocument() = default;

bool XmlDocument::LoadFile(const std::string& path) {
    m_impl->doc.reset();
    m_parseError.clear();
    std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        m_parseError = "Out of memory.";
        return false;
    }
    m_impl->doc.reset(xmlCtxtReadFile(ctxt.get(), path.c_str(), nullptr, kParseOptions));
    if (m_impl->doc && ctxt->wellFormed) return true;
    m_impl->doc.reset();
    m_parseError = DescribeError(xmlCtxtGetLastError(ctxt.get()));
    return false;
}

bool XmlDocument::LoadText(const std::string& text) {
    m_impl->doc.reset();
    m_parseError.clear();
    std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        m_parseError = "Out of memory.";
        return false;
    }
    m_impl->doc.reset(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()),
                                        nullptr, nullptr, kParseOptions));
    if (m_impl->doc && ctxt->wellFormed) return true;
    m_impl->doc.reset();
    m_parseError = DescribeError(xmlCtxtGetLastError(ctxt.get()));
    return false;
}

XmlElement* XmlDocument::Root() const {
    if (!m_impl->doc) return nullptr;
    return AsElement(xmlDocGetRootElement(m_impl->doc.get()));
}

XmlElement* XmlDocument::SelectChild(XmlElement* parent, const std::string& name) const {
    if (!parent || xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) != 0)
        return nullptr;
    for (xmlNodePtr child = AsNode(parent)->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(child->name))
            return AsElement(child);
    }
    return nullptr;
}

XmlElement* XmlDocument::AppendChild(XmlElement* parent, const std::string& name) {
    const auto* xmlName = reinterpret_cast<const xmlChar*>(name.c_str());
    if (!parent || name.find('\0') != std::string::npos || xmlValidateName(xmlName, 0) != 0)
        return nullptr;
    xmlNodePtr node = xmlNewDocNode(m_impl->doc.get(), nullptr, xmlName, nullptr);
    if (!node) return nullptr;
    if (!xmlAddChild(AsNode(parent), node)) {
        xmlFreeNode(node);
        return nullptr;
    }
    return AsElement(node);
}

std::string XmlDocument::Text(const XmlElement* element) const {
    if (!element) return {};
    std::unique_ptr<xmlChar, XmlCharFree> content(xmlNodeGetContent(AsNode(element)));
    return content ? reinterpret_cast<const char*>(content.get()) : "";
}

bool XmlDocument::SetText(XmlElement* element, const std::string& text) {
    if (!element || !IsStorableText(text)) return false;
    xmlNodePtr node = AsNode(element);
    // Children are removed one by one instead of through the library's
    // "set content", which would read "&amp;" in the value as markup.
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    if (text.empty()) return true;
    xmlNodePtr textNode =
        xmlNewDocTextLen(m_impl->doc.get(), reinterpret_cast<const xmlChar*>(text.data()),
                         static_cast<int>(text.size()));
    if (!textNode) return false;
    if (!xmlAddChild(node, textNode)) {
        xmlFreeNode(textNode);
        return false;
    }
    return true;
}

bool XmlDocument::IsReadable(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool XmlDocument::SaveFile(const std::string& path) const {
    if (!m_impl->doc) return false;
    xmlChar* bytes = nullptr;
    int size = 0;
    // The declared encoding is kept: the library converts from UTF-8 on the way out.
    const char* encoding = reinterpret_cast<const char*>(m_impl->doc->encoding);
    xmlDocDumpMemoryEnc(m_impl->doc.get(), &bytes, &size, encoding);
    std::unique_ptr<xmlChar, XmlCharFree> owned(bytes);
    if (!bytes || size <= 0) return false;
    return ReplaceFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes),
                                                        static_cast<std::size_t>(size)));
}
