#pragma once
// Paths of the files named after the running executable.
#include <string>

// The running executable's full path (from /proc/self/exe).
std::string GetModulePath();
// Its folder, without a trailing separator.
std::string GetModuleFolder();
// The folder of a file's path, without a trailing separator: "/a/lookhaven" -> "/a".
std::string FolderOf(const std::string& path);
// "/a/lookhaven" -> "lookhaven"; "/a/Lookhaven.exe" -> "Lookhaven".
std::string ModuleBaseName(const std::string& exePath);
// "/a/lookhaven" -> "/a/lookhaven.CONFIG.XML"; "/a/Lookhaven.exe" -> "/a/Lookhaven.CONFIG.XML".
std::string ConfigPathFor(const std::string& exePath);
// "/a/lookhaven" -> "/a/lookhaven.LOG.xml".
std::string LogPathFor(const std::string& exePath);
