/*
 * Wraps SimpleIni: the constructor loads the file, reads and WriteString work on the copy in
 * memory, and only Save touches the disk again.
 */
#include "IniFile.h"

#include <cerrno>
#include <cstdlib>

// The Debian header keeps its template bodies behind SI_IMPLEMENTATION.
#define SI_IMPLEMENTATION
#define SI_NO_CONVERSION
#include <SimpleIni.h>

struct IniFile::Impl {
    CSimpleIniA ini{/*isUtf8=*/true};
};

IniFile::IniFile(std::filesystem::path path) : m_Path(std::move(path)), m_Impl(new Impl) {
    // Both options are set before the load, so that quotes are stripped while reading.
    m_Impl->ini.SetQuotes(true);
    m_Impl->ini.SetSpaces(false);
    m_Impl->ini.LoadFile(m_Path.c_str());  // a failed load leaves it empty
}

// Defined here because unique_ptr needs the complete Impl to delete it.
IniFile::~IniFile() = default;

std::string IniFile::ReadString(const char* section, const char* key,
                                const std::string& def) const {
    // The null default tells a missing key from an empty value.
    const char* value = m_Impl->ini.GetValue(section, key, nullptr);
    return value ? std::string(value) : def;
}

int IniFile::ReadInteger(const char* section, const char* key, int def) const {
    const char* value = m_Impl->ini.GetValue(section, key, nullptr);
    if (!value || !*value) return def;
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(value, &end, 10);
    // The whole text must be a number: "12px" stops at "p" and gives def, as does a number outside
    // the int range.
    if (*end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return def;
    return static_cast<int>(number);
}

void IniFile::WriteString(const char* section, const char* key, const std::string& value) {
    m_Impl->ini.SetValue(section, key, value.c_str());
}

bool IniFile::Save() const {
    return m_Impl->ini.SaveFile(m_Path.c_str()) == SI_OK;
}
