/*
 * Carries the web server's options between the settings, the panel's fields and the folder being
 * served. LoadSettings fills the fields, the edit notifications raise change flags, and ApplyEnter
 * acts on those flags, while SaveSettings writes the fields and hashes a password still marked as
 * typed. The address list has to be filled before LoadSettings, or the stored address cannot be
 * selected. The stored digest is kept apart from the password field and follows only a load or a
 * successful write.
 */
#include "ServerOptions.h"

#include "FolderMove.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "OptionText.h"
#include "Resources.h"

namespace {

constexpr const char* kDigestFailedItem = "Imposible generar password";

// Strings of the resource library.
constexpr int kTextNamesAlreadyThere = 181;
constexpr int kTextCaption = 131;
constexpr std::size_t kNamesShown = 10;

void ReportNamesAlreadyIn(const std::string& folder, const std::vector<std::string>& names) {
    std::string text = g_Resources.LoadString(kTextNamesAlreadyThere) + "\n\n" + folder + ":";
    // At most ten names are listed; with twelve, the first ten appear and a line of dots stands
    // for the rest.
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += "\n" + names[i];
    if (names.size() > kNamesShown) text += "\n...";
    ShowMessageBox(text, g_Resources.LoadString(kTextCaption), kMbOk | kMbIconWarning);
}

bool Written(int result) { return result == CXmlConfig::kWritten; }

}  // namespace

std::string CServerOptions::DefaultRootFolder(const std::string& programFolder) {
    return programFolder + "/root";
}

void CServerOptions::LoadSettings(CXmlConfig& config, const std::string& programFolder) {
    const std::string ip = config.GetString(kSection, "IP", "");
    if (ip.empty()) {
        selectedAddress = 0;
    } else {
        // An address that is no longer in the list leaves the selection as it was.
        SelectAddress(ip);
    }
    portText = config.GetString(kSection, "PORT", kDefaultPort);
    virtualDirectory = config.GetString(kSection, "VIRTDIR", DefaultRootFolder(programFolder));
    directoryText = virtualDirectory;
    // On a fresh model this call only records the loaded folder as the baseline, so loading does
    // not count as an edit.
    OnDirectoryEdited(directoryText);
    userText = config.GetString(kSection, "USER", "");
    passwordText = config.GetString(kSection, "PASS", "");
    m_storedDigest = passwordText;
    // On a fresh model this uses up the one ignored notification, so the loaded digest is not
    // marked as typed and SaveSettings does not hash it again.
    OnPasswordEdited(passwordText);
    // Only the exact text FALSE turns this off.
    wapEnabled = config.GetString(kSection, "ENABLEWAP", kFalseText) != kFalseText;
}

bool CServerOptions::SaveSettings(CXmlConfig& config, const PasswordDigestFn& digest) {
    if (!Written(config.SetString(kSection, "IP", SelectedAddressText())) ||
        !Written(config.SetString(kSection, "PORT", portText)) ||
        !Written(config.SetString(kSection, "VIRTDIR", directoryText)) ||
        !Written(config.SetString(kSection, "ENABLEWAP", BoolText(wapEnabled))) ||
        !Written(config.SetString(kSection, "USER", userText))) {
        return false;
    }
    // The length is not checked here, so a password that ApplyEnter found too short is still
    // hashed and stored. An emptied field leaves the stored digest in place.
    if (m_passwordChanged && !passwordText.empty()) {
        const std::string stored = digest(passwordText);
        if (stored.empty() || !Written(config.SetString(kSection, "PASS", stored))) return false;
        // The field now holds the digest and the flag is cleared, so a second save does not hash
        // the digest.
        passwordText = stored;
        m_storedDigest = stored;
        m_passwordChanged = false;
    }
    return true;
}

std::string CServerOptions::SelectedAddressText() const {
    // With an empty list the default index 0 is already out of range and gives "".
    if (selectedAddress < 0 || static_cast<std::size_t>(selectedAddress) >= addresses.size()) {
        return "";
    }
    return addresses[static_cast<std::size_t>(selectedAddress)];
}

bool CServerOptions::SelectAddress(const std::string& address) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (addresses[i] == address) {
            selectedAddress = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool CServerOptions::ChooseAddress(int index) {
    if (index < 0 || index >= kSelectableAddresses ||
        static_cast<std::size_t>(index) >= addresses.size()) {
        return false;
    }
    selectedAddress = index;
    return true;
}

bool CServerOptions::MoveVirtualDirectory(const std::string& folder) {
    if (folder.empty()) return false;
    if (IsSameOrInside(folder, virtualDirectory)) {
        // Each path lying in the other means they are the same folder, which succeeds without
        // copying; a folder that is only inside the served one is refused.
        if (!IsSameOrInside(virtualDirectory, folder)) return false;
    } else {
        const std::vector<std::string> names = NamesAlreadyIn(virtualDirectory, folder);
        if (!names.empty()) {
            ReportNamesAlreadyIn(folder, names);
            return false;
        }
        FolderCopy copied;
        if (!CopyFolderContents(virtualDirectory, folder, copied)) return false;
        RemoveCopied(virtualDirectory, copied);
    }
    virtualDirectory = folder;
    return true;
}

void CServerOptions::ApplyChosenFolder(const std::string& chosen) {
    if (!chosen.empty() && chosen != virtualDirectory) MoveVirtualDirectory(chosen);
    // After a refused or failed move this puts the folder still being served back into the field.
    directoryText = virtualDirectory;
}

void CServerOptions::OnPasswordEdited(const std::string& text) {
    passwordText = text;
    if (m_ignoreNextPasswordChange) {
        m_ignoreNextPasswordChange = false;
        m_passwordChanged = false;
    } else {
        m_passwordChanged = true;
    }
}

void CServerOptions::OnDirectoryEdited(const std::string& text) {
    directoryText = text;
    // The first non-empty text is the baseline; each later call raises the flag, even with the
    // same text. The flag stays up after a move, and another Enter with that folder then ends in
    // the same-folder case of MoveVirtualDirectory.
    if (!text.empty() && m_lastDirectoryText.empty()) {
        m_lastDirectoryText = text;
    } else if (!m_lastDirectoryText.empty()) {
        m_lastDirectoryText = text;
        m_directoryChanged = true;
    }
}

CServerOptions::EnterResult CServerOptions::ApplyEnter(CXmlConfig& config,
                                                       const PasswordDigestFn& digest) {
    EnterResult result;
    // Checked before anything else, so with a bad port the typed password and the edited folder
    // stay pending.
    if (ParsePort(portText) == 0) return result;
    result.portValid = true;
    if (m_passwordChanged) result.passwordTooShort = !StoreTypedPassword(config, digest);
    if (m_directoryChanged && !MoveVirtualDirectory(directoryText)) {
        directoryText = virtualDirectory;
    }
    return result;
}

bool CServerOptions::StoreTypedPassword(CXmlConfig& config, const PasswordDigestFn& digest) {
    if (CountCharacters(passwordText) < kMinimumPasswordLength) return false;
    const std::string stored = digest(passwordText);
    // Returns true because false is reserved for a password that is too short. The changed flag
    // stays set, so SaveSettings tries the digest again.
    if (stored.empty()) {
        g_LogXML.AddItem(kDigestFailedItem);
        return true;
    }
    // Only a stored digest replaces the typed password: otherwise the save at
    // close would store the digest of the digest.
    if (Written(config.SetString(kSection, "PASS", stored))) {
        passwordText = stored;
        m_storedDigest = stored;
        m_passwordChanged = false;
    }
    return true;
}

bool CServerOptions::StoreLogin(CXmlConfig& config, const std::string& user,
                                const std::string& password, const PasswordDigestFn& digest) {
    if (CountCharacters(password) < kMinimumPasswordLength) return false;
    const std::string stored = digest(password);
    // The digest is computed before the first write, so its failure leaves the stored user name
    // untouched. Being static, this changes the settings only, not the fields of a loaded model.
    if (stored.empty()) return false;
    return Written(config.SetString(kSection, "USER", user)) &&
           Written(config.SetString(kSection, "PASS", stored));
}
