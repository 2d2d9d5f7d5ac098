#pragma once
// Logon of a platform account and its use for file access by one thread.
#include <memory>
#include <string>

// Who a logon identified. Owned by whoever logged on; destroying it is
// closing the token.
struct LogonToken {
    std::string user;
    unsigned uid = 0;
    unsigned gid = 0;
};
using LogonTokenPtr = std::unique_ptr<LogonToken>;

// Authenticates user and password and checks that the account may be used now.
// On failure the token is null and *error holds the cause (a PAM result code).
// The superuser is refused without asking PAM. A failure returns at once: the
// delay PAM modules ask for after a wrong password is not waited for.
LogonTokenPtr AuthenticateAccount(const std::string& user, const std::string& password, int* error);

// Makes the token's account the one the calling thread opens and deletes
// files as. False when that identity could not be put in force (for instance
// when the process may not take another identity); nothing changes then.
bool AccessFilesAs(const LogonToken& token);
// The calling thread opens and deletes files as the process again.
void AccessFilesAsProcess();

// The PAM service the logons use ("lookhaven") and the folder its rules are
// read from (empty: the system's). Tests point both at their own files.
void SetLogonService(const std::string& service, const std::string& confDir);
