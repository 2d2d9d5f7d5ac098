#include "LogXML.h"

#include <time.h>

#include <thread>

#include "Charset.h"
#include "ModulePaths.h"
#include "WriteAt.h"

LogXML g_LogXML;

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>";
constexpr char kStylesheet[] = "<?xml-stylesheet href=\"Log.xsl\" type=\"text/xsl\" ?>";
constexpr char kResetEntry[] = "Fichero de LOG borrado por sobrepasar los 5MB";
constexpr double kResetMegabytes = 5.0;

struct Now {
    struct timespec wall {};
    int milliseconds = 0;
};

Now TakeNow() {
    Now now;
    clock_gettime(CLOCK_REALTIME, &now.wall);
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
    WaitForWrites();
    if (m_file) std::fclose(m_file);
    // "e": the descriptor is not inherited by programs we start.
    m_file = std::fopen(m_path.c_str(), "w+be");
    if (!m_file) return false;
    // Every piece goes to the file as it is written, so a crash loses nothing
    // that was logged before it.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_length = 0;
    std::string header = std::string(kDeclaration) + kStylesheet;
    AppendLine(header, 0, "<LogFile>");
    AppendElement(header, kItemDepth, "AppName", ModuleBaseName(m_modulePath));
    AppendTimestamp(header);
    AppendDateTime(header, kItemDepth);
    WriteDAta(header);
    return true;
}

// The lines of an item after its date and time. Composed before the lock is
// taken: the code-page conversion and escaping are the dear part of an item,
// and every worker writes one per answer.
std::string LogXML::ComposeItemBody(const std::string& entry, const char* unit,
                                    const char* function) {
    std::string body;
    if (unit) AppendElement(body, kItemDepth + 1, "Filename", unit);
    if (function) AppendElement(body, kItemDepth + 1, "Function", function);
    AppendElement(body, kItemDepth + 1, "Entry", entry);
    return body;
}

// Under the lock: the time is taken here, so that items stand in the file in
// the order of their times.
std::string LogXML::ComposeItem(const std::string& body) {
    std::string item;
    item.reserve(body.size() + 128);
    AppendLine(item, kItemDepth, "<LogItem>");
    AppendDateTime(item, kItemDepth + 1);
    item += body;
    AppendLine(item, kItemDepth, "</LogItem>");
    return item;
}

bool LogXML::AddItem(const std::string& entry, const char* unit, const char* function) {
    const std::string body = ComposeItemBody(entry, unit, function);
    Piece piece;
    {
        std::lock_guard lock(m_lock);
        piece = PlacePiece(ComposeItem(body));
    }
    // The write goes out after the lock is let go: the item's place is its
    // own, and the next writer need not wait for the system to take it.
    return WritePiece(piece);
}

void LogXML::Close() {
    std::lock_guard lock(m_lock);
    if (!m_file) return;
    std::string closing = ComposeItem(ComposeItemBody("Log File closed", "LogXML", nullptr));
    AppendLine(closing, 0, "</LogFile>");
    WriteDAta(closing);
    WaitForWrites();
    if (m_file && std::fclose(m_file) != 0)
        std::fprintf(stderr, "LogXML: Error closing file \"%s\".\n", m_path.c_str());
    m_file = nullptr;
}

bool LogXML::WriteDAta(const std::string& text) { return WritePiece(PlacePiece(text)); }

LogXML::Piece LogXML::PlacePiece(std::string text) {
    if (!m_file) return {};
    // A file past the limit is begun anew before the piece that finds it so,
    // and the piece then goes into the new file after its reset item.
    if (m_length > 0 && static_cast<double>(m_length) / 1048576.0 > kResetMegabytes) {
        WaitForWrites();
        std::fclose(m_file);  // the content is discarded anyway
        m_file = nullptr;
        if (OpenLocked()) AddItem(kResetEntry, "LogXML", "LogXML::WriteDAta");
        if (!m_file) return {};
    }
    Piece piece{m_file, m_length, std::move(text)};
    m_length += static_cast<long>(piece.text.size());
    m_writesUnderWay.fetch_add(1, std::memory_order_relaxed);
    return piece;
}

bool LogXML::WritePiece(const Piece& piece) {
    if (piece.file == nullptr) return false;
    const bool whole = WriteFileAt(piece.file, piece.text.data(), piece.text.size(), piece.offset);
    m_writesUnderWay.fetch_sub(1, std::memory_order_release);
    return whole;
}

void LogXML::WaitForWrites() {
    // Under the lock, so no piece is placed meanwhile; the ones placed before
    // are a system call each from done.
    while (m_writesUnderWay.load(std::memory_order_acquire) > 0) std::this_thread::yield();
}

void LogXML::AppendLine(std::string& out, int depth, const std::string& text) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += text;
}

void LogXML::AppendElement(std::string& out, int depth, const std::string& name,
                           const std::string& value) {
    AppendLine(out, depth, "<" + name + ">" + Escape(Utf8ToWindows1252(value)) + "</" + name + ">");
}

void LogXML::AppendDateTime(std::string& out, int depth) {
    Now now = TakeNow();
    // Many items fall in one second: its date and time of day are formatted once.
    if (now.wall.tv_sec != m_formattedSecond) {
        struct tm local {};
        localtime_r(&now.wall.tv_sec, &local);
        m_formattedDate = Format("%Y-%m-%d", local);
        m_formattedTime = Format("%H:%M:%S", local);
        m_formattedSecond = now.wall.tv_sec;
    }
    AppendLine(out, depth, "<Date>" + m_formattedDate + "</Date>");
    AppendLine(out, depth, "<Time>" + m_formattedTime + Milliseconds(now) + "</Time>");
}

void LogXML::AppendTimestamp(std::string& out) {
    Now now = TakeNow();
    // Put together from whole numbers: a floating-point format would take the
    // decimal comma of the user's locale, which no reader of the log expects.
    AppendElement(out, kItemDepth, "Timestamp",
                  std::to_string(now.wall.tv_sec) + Milliseconds(now));
}
