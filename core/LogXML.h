#pragma once
// The activity log: an XML document of LogItems, rewritten at every start and
// whenever it grows past 5 MB. AddItem may be called from any thread.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

class LogXML {
public:
    LogXML();
    ~LogXML();  // runs Close()
    LogXML(const LogXML&) = delete;
    LogXML& operator=(const LogXML&) = delete;

    // The executable the log is named after; defaults to the running one.
    // "/opt/lh/lookhaven" logs to "/opt/lh/lookhaven.LOG.xml" with AppName "lookhaven".
    void SetModulePath(const std::string& exePath);
    const std::string& GetPath() const { return m_path; }

    // Creates or empties the file and writes the header.
    bool Open();
    // unit and function may be null: their elements are then left out.
    bool AddItem(const std::string& entry, const char* unit = nullptr,
                 const char* function = nullptr);
    // Writes the closing item and "</LogFile>" and closes the file; does nothing
    // when the log is not open.
    void Close();

private:
    // Each piece of the file (the header, an item, the closing) is composed in
    // memory and goes out in one write, so that no item is ever split between
    // two files by the size reset or left half-written by a crash.
    bool WriteDAta(const std::string& text);
    // A piece with its place in the file. Places are given under the lock, in
    // the order of the items' times; the pieces are written outside it.
    struct Piece {
        std::FILE* file = nullptr;  // null: the log is closed
        long offset = 0;
        std::string text;
    };
    Piece PlacePiece(std::string text);
    bool WritePiece(const Piece& piece);
    // Until every placed piece is written: before the file is closed or begun anew.
    void WaitForWrites();
    static void AppendLine(std::string& out, int depth, const std::string& text);
    static void AppendElement(std::string& out, int depth, const std::string& name,
                              const std::string& value);
    void AppendDateTime(std::string& out, int depth);
    static void AppendTimestamp(std::string& out);
    static std::string ComposeItemBody(const std::string& entry, const char* unit,
                                       const char* function);
    std::string ComposeItem(const std::string& body);
    bool OpenLocked();

    // Items stand one level inside <LogFile>, their elements one further.
    static constexpr int kItemDepth = 1;

    std::recursive_mutex m_lock;  // held for a whole item, Open and Close
    std::string m_modulePath;
    std::string m_path;
    std::FILE* m_file = nullptr;
    // Where the next piece goes: the end of the pieces placed since the file
    // was opened. Kept here, as asking the file costs a system call per item.
    long m_length = 0;
    std::atomic<int> m_writesUnderWay{0};  // pieces placed, not yet written
    // The date and time of day of the second items were last stamped in.
    std::time_t m_formattedSecond = -1;
    std::string m_formattedDate;
    std::string m_formattedTime;
};

extern LogXML g_LogXML;
