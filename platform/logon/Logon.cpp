#include "Logon.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex g_serviceLock;
std::string g_service = "lookhaven";
std::string g_confDir;

// Answers every password prompt of the PAM modules with the password given.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    auto* password = static_cast<const std::string*>(data);
    auto* answers = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_OFF || style == PAM_PROMPT_ECHO_ON) {
            answers[i].resp = strdup(password->c_str());
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// The failure delay that PAM modules ask for would hold the caller (a web
// server worker) for every wrong password; repeated failures are limited by
// the caller instead.
void IgnoreFailDelay(int /*status*/, unsigned /*delayMicroseconds*/, void* /*data*/) {}

bool LookUpAccount(const std::string& user, unsigned* uid, unsigned* gid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    *uid = found->pw_uid;
    *gid = found->pw_gid;
    return true;
}

}  // namespace

void SetLogonService(const std::string& service, const std::string& confDir) {
    std::lock_guard lock(g_serviceLock);
    g_service = service;
    g_confDir = confDir;
}

LogonTokenPtr AuthenticateAccount(const std::string& user, const std::string& password,
                                  int* error) {
    std::string service, confDir;
    {
        std::lock_guard lock(g_serviceLock);
        service = g_service;
        confDir = g_confDir;
    }
    auto token = std::make_unique<LogonToken>();
    token->user = user;
    const bool known = LookUpAccount(user, &token->uid, &token->gid);
    // The superuser's password is never asked for, let alone accepted.
    if (known && token->uid == 0) {
        *error = PAM_PERM_DENIED;
        return nullptr;
    }

    pam_conv conversation{Converse, const_cast<std::string*>(&password)};
    pam_handle_t* handle = nullptr;
    int result = pam_start_confdir(service.c_str(), user.c_str(), &conversation,
                                   confDir.empty() ? nullptr : confDir.c_str(), &handle);
    if (result == PAM_SUCCESS) {
        result = pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<void*>(&IgnoreFailDelay));
    }
    if (result == PAM_SUCCESS) result = pam_authenticate(handle, PAM_SILENT);
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_SILENT);
    if (handle != nullptr) pam_end(handle, result);

    if (result == PAM_SUCCESS && !known) result = PAM_USER_UNKNOWN;
    *error = result;
    if (result != PAM_SUCCESS) return nullptr;
    return token;
}

bool AccessFilesAs(const LogonToken& token) {
    // setfsuid reports the previous value whatever happens; asking again with
    // an impossible id tells what is in force.
    setfsgid(token.gid);
    setfsuid(token.uid);
    bool inForce = static_cast<unsigned>(setfsuid(static_cast<uid_t>(-1))) == token.uid &&
                   static_cast<unsigned>(setfsgid(static_cast<gid_t>(-1))) == token.gid;
    if (!inForce) AccessFilesAsProcess();
    return inForce;
}

void AccessFilesAsProcess() {
    setfsuid(geteuid());
    setfsgid(getegid());
}
