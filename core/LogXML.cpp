#include "LogXML.h"

#include <time.h>

#include "Charset.h"
#include "ModulePaths.h"

LogXML g_LogXML;

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>";
constexpr char kStylesheet[] = "<?xml-stylesheet href=\"Log.xsl\" type=\"text/xsl\" ?>";
constexpr char kResetEntry[] = "Fichero de LOG borrado por sobrepasar los 5MB";
constexpr double kResetMegabytes = 5.0;

struct Now {
    struct timespec wall {};
    struct tm local {};
    int milliseconds = 0;
};

Now TakeNow() {
    Now now;
    clock_gettime(CLOCK_REALTIME, &now.wall);
    localtime_r(&now.wall.tv_sec, &now.local);
    now.milliseconds = static_cast<int>(now.wall.tv_nsec / 1000000);
    return now;
}

// ".237": the milliseconds after a full stop.
std::string Milliseconds(const Now& now) {
    char text[8];
    std::snprintf(text, sizeof(text), ".%03d", now.milliseconds);
    return text;
}

std::string Format(const char* format, const struct tm& time) {
    char buffer[64];
    std::size_t length = strftime(buffer, sizeof(buffer), format, &time);
    return std::string(buffer, length);
}

// Character data: the three characters that could start or end markup are
// written as references. A control character XML forbids (a client can put
// one into a request line) becomes "?", like a character the code page lacks,
// so that no request can make the log unreadable.
std::string Escape(const std::string& value) {
    auto forbidden = [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    };
    bool plain = value.find_first_of("&<>") == std::string::npos;
    for (char c : value) plain = plain && !forbidden(c);
    if (plain) return value;
    std::string out;
    out.reserve(value.size() + 16);
    for (char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += forbidden(c) ? '?' : c;
        }
    }
    return out;
}

}  // namespace

LogXML::LogXML() {
    SetModulePath(GetModulePath());
}

LogXML::~LogXML() {
    Close();
}

void LogXML::SetModulePath(const std::string& exePath) {
    std::lock_guard lock(m_lock);
    m_modulePath = exePath;
    m_path = LogPathFor(exePath);
}

bool LogXML::Open() {
    std::lock_guard lock(m_lock);
    return OpenLocked();
}

bool LogXML::OpenLocked() {
    if (m_file) std::fclose(m_file);
    // "e": the descriptor is not inherited by programs we start.
    m_file = std::fopen(m_path.c_str(), "w+be");
    if (!m_file) return false;
    // Every piece goes to the file as it is written, so a crash loses nothing
    // that was logged before it.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    depth = 0;
    WriteDAta(kDeclaration);
    WriteDAta(kStylesheet);
    WriteLine("<LogFile>");
    depth = 1;
    WriteElement("AppName", ModuleBaseName(m_modulePath));
    WriteTimestamp();
    WriteDateTime();
    return true;
}

bool LogXML::AddItem(const std::string& entry, const char* unit, const char* function) {
    std::lock_guard lock(m_lock);
    WriteLine("<LogItem>");
    ++depth;
    WriteDateTime();
    bool ok = true;
    if (unit) ok = WriteElement("Filename", unit) && ok;
    if (function) ok = WriteElement("Function", function) && ok;
    ok = WriteElement("Entry", entry) && ok;
    // A size reset that is due now happens before the end tag is decided on:
    // the tag must not open the new file without its start tag. After a reset
    // inside this item depth is 1 and the rest of the item stands directly in
    // LogFile.
    WriteDAta("");
    if (depth > 1) {
        --depth;
        WriteLine("</LogItem>");
    }
    return ok;
}

void LogXML::Close() {
    std::lock_guard lock(m_lock);
    if (!m_file) return;
    WriteDAta("");  // as in AddItem: a due reset first, then the end tags it leaves
    while (depth > 1) {
        --depth;
        WriteLine("</LogItem>");
    }
    AddItem("Log File closed", "LogXML", nullptr);
    --depth;
    WriteLine("</LogFile>");
    if (std::fclose(m_file) != 0)
        std::fprintf(stderr, "LogXML: Error closing file \"%s\".\n", m_path.c_str());
    m_file = nullptr;
}

bool LogXML::WriteDAta(const std::string& text) {
    if (!m_file) return false;
    long length = std::ftell(m_file);
    if (length > 0 && static_cast<double>(length) / 1048576.0 > kResetMegabytes) {
        std::fclose(m_file);  // the content is discarded anyway
        m_file = nullptr;
        if (OpenLocked()) AddItem(kResetEntry, "LogXML", "LogXML::WriteDAta");
        if (!m_file) return false;
    }
    return std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
}

bool LogXML::WriteLine(const std::string& text) {
    // A size reset that is due happens first, so that a line never straddles
    // two files and is indented for the file it lands in.
    if (!WriteDAta("")) return false;
    std::string line = "\n";
    for (int level = 0; level < depth; ++level) line += "  ";
    line += text;
    // Written directly: the size was checked just above, and a second check
    // would cost one more system call per line.
    return std::fwrite(line.data(), 1, line.size(), m_file) == line.size();
}

bool LogXML::WriteElement(const std::string& name, const std::string& value) {
    return WriteLine("<" + name + ">" + Escape(Utf8ToWindows1252(value)) + "</" + name + ">");
}

bool LogXML::WriteDateTime() {
    Now now = TakeNow();
    bool ok = WriteLine("<Date>" + Format("%Y-%m-%d", now.local) + "</Date>");
    return WriteLine("<Time>" + Format("%H:%M:%S", now.local) + Milliseconds(now) + "</Time>") &&
           ok;
}

bool LogXML::WriteTimestamp() {
    Now now = TakeNow();
    // Put together from whole numbers: a floating-point format would take the
    // decimal comma of the user's locale, which no reader of the log expects.
    return WriteElement("Timestamp", std::to_string(now.wall.tv_sec) + Milliseconds(now));
}
