#pragma once
// The web server's options (section SERVER of the settings): the values the
// server options panel edits and the main window starts the server with. The
// password is only ever held and stored as its MD5 digest once it is confirmed.
#include <functional>
#include <string>
#include <vector>

#include "CXmlConfig.h"

// The stored form of a password: 32 upper-case hexadecimal digits of its MD5
// digest; "" when the digest cannot be computed.
using PasswordDigestFn = std::function<std::string(const std::string& password)>;

class CServerOptions {
public:
    static constexpr const char* kSection = "SERVER";
    static constexpr const char* kDefaultPort = "8080";  // ports below 1024 need privileges
    static constexpr std::size_t kMinimumPasswordLength = 8;
    // The address menu offers every address but only the first eleven can be chosen.
    static constexpr int kSelectableAddresses = 11;

    // The panel's fields, as the user sees them.
    std::vector<std::string> addresses;  // local IPv4 addresses, in the system's order
    int selectedAddress = 0;
    std::string portText;
    std::string virtualDirectory;  // the folder served now
    std::string directoryText;     // the directory field, possibly edited
    std::string userText;
    std::string passwordText;      // the stored digest, until the user types a password
    bool wapEnabled = false;

    // The default root folder: the program's folder + "/root".
    static std::string DefaultRootFolder(const std::string& programFolder);

    // Reads every key with its default. The password field then holds the stored
    // digest, which is not hashed again unless the user edits it.
    void LoadSettings(CXmlConfig& config, const std::string& programFolder);
    // Writes IP, PORT, VIRTDIR, ENABLEWAP, USER and, when a password was typed,
    // its digest; stops at the first failed write. False when a write or the
    // digest failed.
    bool SaveSettings(CXmlConfig& config, const PasswordDigestFn& digest);

    // The digest the server checks image requests against: the stored one. A
    // password typed but not (yet) accepted is not in effect.
    const std::string& StoredPasswordDigest() const { return m_storedDigest; }
    // Whether image requests can be answered at all: the server refuses them
    // all while the user name or the stored digest is empty.
    bool HasLogin() const { return !userText.empty() && !m_storedDigest.empty(); }

    // The selected address, "" when the list has none there.
    std::string SelectedAddressText() const;
    // Selects `address` when it is in the list; false (selection unchanged) when not.
    bool SelectAddress(const std::string& address);
    // An entry of the address menu: false (nothing changes) past the list or
    // past the entries that can be chosen.
    bool ChooseAddress(int index);

    // Moves the served folder to `folder`: its content is copied there and,
    // once the copy is complete, what was copied is deleted from the old
    // folder. On success `folder` is the virtual directory; a failed copy
    // deletes nothing and changes nothing. A folder that already holds files
    // of the same names is refused with a message box, so nothing is replaced.
    // The folder itself is a move that has nothing to do; a folder inside the
    // served one is refused, as the copy would run into itself and the
    // deletion would take the copy along.
    bool MoveVirtualDirectory(const std::string& folder);
    // The folder picker was confirmed with `chosen`: a different, non-empty
    // folder is moved to; the directory field then shows the virtual directory.
    void ApplyChosenFolder(const std::string& chosen);

    // Change notifications of the password and directory fields. The first
    // password notification after loading is the panel filling the field and
    // does not count as an edit.
    void OnPasswordEdited(const std::string& text);
    void OnDirectoryEdited(const std::string& text);
    bool IsPasswordChanged() const { return m_passwordChanged; }
    bool IsDirectoryChanged() const { return m_directoryChanged; }

    // Enter in the panel: the port must be 1 to 65535, else nothing is applied.
    // A typed password of at least 8 characters is replaced by its digest and
    // stored at once (a shorter one stays typed, to be stored at close); an
    // edited directory is moved to, or the field shows the served one again.
    struct EnterResult {
        bool portValid = false;
        bool passwordTooShort = false;
    };
    EnterResult ApplyEnter(CXmlConfig& config, const PasswordDigestFn& digest);

    // The web login set outside the window: stores the user and the digest of
    // the password. False when the password is too short or a write failed.
    static bool StoreLogin(CXmlConfig& config, const std::string& user,
                           const std::string& password, const PasswordDigestFn& digest);

private:
    // False when the typed password is too short to be stored.
    bool StoreTypedPassword(CXmlConfig& config, const PasswordDigestFn& digest);

    bool m_passwordChanged = false;
    bool m_ignoreNextPasswordChange = true;
    bool m_directoryChanged = false;
    std::string m_lastDirectoryText;
    std::string m_storedDigest;
};
