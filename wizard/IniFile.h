#pragma once
// The wizard's INI files ("quillmap.ini", "quillmap.dat"): sections in square
// brackets, key=value lines, names compared without regard to case, values
// trimmed and stripped of surrounding quotes.
#include <filesystem>
#include <memory>
#include <string>

class IniFile {
public:
    // Reads the file; a missing or unreadable file reads as empty, so every
    // key gives the default its reader supplies.
    explicit IniFile(std::filesystem::path path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The value, or def when the section or key is missing (a key present
    // with an empty value gives the empty text).
    std::string ReadString(const char* section, const char* key, const std::string& def) const;
    // The value as a decimal integer, or def when it is missing or not a number.
    int ReadInteger(const char* section, const char* key, int def) const;
    // Sets the value in memory; Save writes it out.
    void WriteString(const char* section, const char* key, const std::string& value);
    // Writes the whole file, keeping the sections, keys and comments it was
    // read with. Returns false when the file cannot be written.
    bool Save() const;

private:
    struct Impl;
    std::filesystem::path m_Path;
    std::unique_ptr<Impl> m_Impl;
};
