/*
 * The alias is normalised when set, the folder only when read, so GetDirectory still returns the
 * configured text.
 */
#include "HttpDirectory.h"

void CHttpDirectory::SetAlias(const std::string& alias) {
    if (alias.find('\\') != std::string::npos) {
        m_sAlias = alias;
        return;
    }
    m_sAlias = (!alias.empty() && alias[0] == '/') ? "\\" + alias.substr(1) : "\\" + alias;
    if (m_sAlias.size() > 1 && m_sAlias.back() != '\\') m_sAlias += '\\';
}

std::string CHttpDirectory::LocalFolder() const {
    return !m_sDirectory.empty() && m_sDirectory.back() == '/' ? m_sDirectory : m_sDirectory + '/';
}

std::string CHttpDirectory::PathBelowFolder(const std::string& localPath) const {
    const std::size_t folderLength = LocalFolder().size();
    // Cuts by length alone, so localPath must begin with LocalFolder(): with "/srv", "/srv/a.txt"
    // gives "a.txt".
    return localPath.size() > folderLength ? localPath.substr(folderLength) : std::string();
}
