/*
 * Stores a web login from the command line, passing one gate after another: the instance lock, the
 * password read, the length check and the write. A failure at a gate reports on err and returns 1,
 * and the settings are not touched before StoreLogin.
 */
#include "SetLogin.h"

#include <termios.h>
#include <unistd.h>

#include "CXmlConfig.h"
#include "LookhavenApp.h"
#include "ModulePaths.h"
#include "OptionText.h"
#include "SingleInstance.h"

namespace {

// Turns terminal echo off for as long as it lives.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed but not yet read, so stray keys from before the
        // prompt do not end up in the password. If either terminal call fails, m_active stays
        // false and the destructor restores nothing.
        m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

bool ReadPassword(std::istream& in, bool inputIsTerminal, std::ostream& err,
                  std::string& password) {
    if (inputIsTerminal) {
        err << "Password: " << std::flush;
        // Lives only to the end of this block, so echo comes back after a failed read too. The
        // Enter key was not echoed either, which is why a line end is written by hand.
        EchoOff quiet;
        const bool read = static_cast<bool>(std::getline(in, password));
        err << '\n';
        if (!read) return false;
    } else if (!std::getline(in, password)) {
        return false;
    }
    // getline strips only the '\n'. Input with CRLF line ends would leave "secret\r", whose digest
    // differs from that of "secret".
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

}  // namespace

int RunSetLogin(const std::string& user, const std::string& configPath, std::istream& in,
                bool inputIsTerminal, std::ostream& out, std::ostream& err,
                const PasswordDigestFn& digest) {
    CSingleInstanceLock instance;
    if (instance.Acquire(CLookhavenApp::InstanceNameFor(FolderOf(configPath))) ==
        CSingleInstanceLock::Result::AlreadyRunning) {
        err << "Lookhaven is running from this folder; stop it before setting the login.\n";
        return 1;
    }

    std::string password;
    if (!ReadPassword(in, inputIsTerminal, err, password)) {
        err << "No password was given on standard input.\n";
        return 1;
    }
    if (CountCharacters(password) < CServerOptions::kMinimumPasswordLength) {
        err << "The password must have at least " << CServerOptions::kMinimumPasswordLength
            << " characters; nothing was changed.\n";
        return 1;
    }

    CXmlConfig config;
    config.SetPath(configPath);
    if (!CServerOptions::StoreLogin(config, user, password, digest)) {
        err << "The login could not be stored in " << configPath << ".\n";
        return 1;
    }
    out << "Login stored for user \"" << user << "\" in " << configPath << ".\n";
    return 0;
}
