// Connection handling: reading, parsing, logon, admission and dispatch.
#include "HttpClient.h"

#include <memory>
#include <optional>

#include "Format.h"
#include "HttpDirectory.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"
#include "HttpText.h"
#include "LocalFiles.h"
#include "NetErrors.h"
#include "StreamConnection.h"

namespace {

constexpr uint32_t kVersion10 = 0x10000;
constexpr unsigned kDrainMs = 1000;

struct MethodName {
    const char* token;
    HttpMethod method;
};
constexpr MethodName kMethods[] = {
    {"POST", kMethodPost},     {"GET", kMethodGet},     {"HEAD", kMethodHead},
    {"PUT", kMethodPut},       {"LINK", kMethodLink},   {"DELETE", kMethodDelete},
    {"UNLINK", kMethodUnlink},
};

std::vector<std::string> SpaceTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
        std::size_t end = line.find(' ', at);
        tokens.push_back(line.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    return tokens;
}

std::string LocalForm(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

}  // namespace

CHttpClient::CHttpClient() = default;
CHttpClient::~CHttpClient() = default;

const CHttpServerConfig& CHttpClient::Settings() const { return *m_pServer->GetSettings(); }

void CHttpClient::ReportError(const std::string& message) { m_pServer->OnError(message); }

void CHttpClient::AbortConnection() {
    std::lock_guard lock(m_csSocket);
    if (m_Socket.IsValid()) NetShutdownBoth(m_Socket.GetHandle());
}

bool CHttpClient::AttachSocket(CEventSocket& from) {
    std::lock_guard lock(m_csSocket);
    // Checked under the lock AbortConnection takes, so no connection taken
    // while the server stops escapes being cut.
    if (m_pServer->IsStopping()) return false;
    m_Socket.TakeOver(from);
    return true;
}

void CHttpClient::DetachSocket(CEventSocket& to) {
    std::lock_guard lock(m_csSocket);
    to.TakeOver(m_Socket);
}

bool CHttpClient::ProcessRequest(CPoolRequest& request) {
    std::unique_ptr<CAcceptedConnection> connection(
        static_cast<CAcceptedConnection*>(request.m_pData));
    if (!connection) return true;
    m_pServer->GetPoller().RoomForRequests();
    // Taken while the server stops: closed unanswered, so the stop does not
    // wait for the connections still queued.
    if (!AttachSocket(connection->m_Socket)) return true;
    m_Request = std::move(connection->m_Request);
    m_Request.ClientAddress = connection->m_ClientAddress;
    m_bKeepConnection = false;
    if (BeginConnection(*connection)) HandleClient();
    const bool keep = m_bKeepConnection && !m_pServer->IsStopping();
    ResetRequest();
    DetachSocket(connection->m_Socket);
    if (m_pStartedStream) {
        // The poller writes the stream from here on; the worker is free.
        m_pStartedStream->Attach(std::move(connection));
        m_pServer->GetPoller().HoldStream(std::move(m_pStartedStream));
    } else if (keep) {
        connection->m_Request = std::move(m_Request);
        connection->m_ExpectedTotal = -1;
        m_pServer->GetPoller().Hold(std::move(connection));
    }
    m_Request = CClientRequest();
    return true;
}

bool CHttpClient::BeginConnection(CAcceptedConnection& connection) {
    if (connection.m_bAdmitted) return true;
    m_Request.ClientHost.clear();
    if (Settings().DNSLookup) {
        m_Request.ClientHost = NetReverseLookup(m_Request.ClientAddress.address);
    }
    if (!AdmitConnection()) {
        ReturnErrorMessage(400);
        return false;
    }
    connection.m_bAdmitted = true;
    return true;
}

void CHttpClient::HandleClient() {
    if (m_Request.TooLarge) {
        m_Request.Version = kVersion10;
        ReturnErrorMessage(400);
        DrainBeforeClose();
        return;
    }
    if (!ParseRequestText()) {
        ReturnErrorMessage(400);
        return;
    }
    m_bKeepConnection = Settings().KeepAlives && m_Request.WantsKeepAlive;
    ServeRequest();
}

void CHttpClient::DrainBeforeClose() {
    // Closing with unread data would reset the connection and could destroy
    // the answer before the client reads it; so the rest is read and dropped
    // for a short while first.
    m_Socket.ShutdownSend();
    char scratch[4096];
    const uint32_t start = TickCountMs();
    try {
        while (TickCountMs() - start < kDrainMs && m_Socket.IsReadable(kDrainMs)) {
            m_Socket.Receive(scratch, sizeof scratch);
        }
    } catch (const CWSocketException&) {
        // the client closed: nothing more to drop
    }
}

void CHttpClient::ResetRequest() {
    CClientRequest next;
    next.ClientHost = m_Request.ClientHost;
    next.ClientAddress = m_Request.ClientAddress;
    next.NtlmContext = m_Request.NtlmContext;
    if (m_Request.AuthScheme == kAuthNtlm) {
        next.AuthScheme = kAuthNtlm;
        next.UserName = m_Request.UserName;
        next.NtlmText = m_Request.NtlmText;
    }
    m_Request = std::move(next);
}

void CHttpClient::LogOn() {
    int error = 0;
    LogonTokenPtr token = AuthenticateAccount(m_Request.UserName, m_Request.UserPassword, &error);
    if (token && AccessFilesAs(*token)) {
        m_Request.LoggedOn = true;
        m_Request.UserToken = std::move(token);
        return;
    }
    // An identity that cannot be put in force is no logon, but no wrong password either.
    if (token) error = -1;
    ReportError(StringFormat(
        "CHttpClient::HandleClient, Failed to logon using user name: %s, GetLastError:%d",
        m_Request.UserName.c_str(), error));
    const uint32_t address = m_Request.ClientAddress.address;
    if (!token &&
        m_pServer->GetLogonLockout().RecordFailure(address, CLogonLockout::Clock::now())) {
        ReportError(StringFormat(
            "CHttpClient::HandleClient, %d failed logons from %s within %lld seconds, its "
            "logons are refused for the next %lld seconds",
            CLogonLockout::kMaxFailures, DottedAddress(m_Request.ClientAddress).c_str(),
            static_cast<long long>(CLogonLockout::kFailureWindow.count()),
            static_cast<long long>(CLogonLockout::kLockoutTime.count())));
    }
}

void CHttpClient::LogOff() {
    if (m_Request.LoggedOn) AccessFilesAsProcess();
    m_Request.UserToken.reset();
}

void CHttpClient::ServeRequest() {
    const CHttpServerConfig& settings = Settings();
    const bool basic = m_Request.AuthScheme == kAuthBasic;
    if (basic && m_pServer->GetLogonLockout().IsLockedOut(m_Request.ClientAddress.address,
                                                          CLogonLockout::Clock::now())) {
        ReturnAuthenticationRequest(m_Request.Path);
        return;
    }
    if (basic) LogOn();
    if (settings.AllowAnonymous || m_Request.LoggedOn) {
        Dispatch();
    } else if (settings.AllowBasicAuthentication || settings.AllowNTLMAuthentication) {
        ReturnAuthenticationRequest(m_Request.Path);
    } else {
        ReportError(
            "CHttpClient::HandleClient, Anonymous access is disabled in addition to all "
            "authentication mechanisms, All requests will Fail!!");
        ReturnErrorMessage(500);
    }
    if (basic) LogOff();
}

void CHttpClient::Dispatch() {
    const CHttpServerConfig& settings = Settings();
    switch (m_Request.Method) {
        case kMethodPost:
        case kMethodGet:
        case kMethodHead: {
            if (ServeProgramPage()) return;
            std::string localPath, extraPath;
            bool isDirectory = false;
            CHttpDirectory* directory = nullptr;
            std::size_t matchedPath = 0, matchedLocal = 0;
            if (!ResolveLocalPath(m_Request.Path, &localPath, &extraPath, &isDirectory, &directory,
                                  &matchedPath, &matchedLocal)) {
                ReturnErrorMessage(404);
                return;
            }
            if (!m_pServer->GetWap() && IsWapIndex(localPath)) {
                ReturnErrorMessage(401);
                return;
            }
            directory->HandleRequest(*this, isDirectory);
            return;
        }
        case kMethodDelete:
            if (settings.AllowDeletes) {
                HandleDelete();
                return;
            }
            break;
        default:
            break;
    }
    ReturnErrorMessage(501);
}

void CHttpClient::HandleDelete() {
    const CHttpServerConfig& settings = Settings();
    if (!m_Request.LoggedOn) {
        if (settings.AllowBasicAuthentication || settings.AllowNTLMAuthentication) {
            ReturnAuthenticationRequest(m_Request.Path);
        } else {
            ReturnErrorMessage(404);
        }
        return;
    }
    std::string localPath, extraPath;
    bool isDirectory = false;
    CHttpDirectory* directory = nullptr;
    std::size_t matchedPath = 0, matchedLocal = 0;
    if (!ResolveLocalPath(m_Request.Path, &localPath, &extraPath, &isDirectory, &directory,
                          &matchedPath, &matchedLocal) ||
        isDirectory || !directory->GetWritable()) {
        ReturnErrorMessage(404);
        return;
    }
    switch (DeleteLocalFile(m_Request.LocalPath)) {
        case DeleteResult::Deleted: ReturnDeletedPage(m_Request.LocalPath); break;
        case DeleteResult::AccessDenied: ReturnAuthenticationRequest(m_Request.Path); break;
        case DeleteResult::Failed: ReturnErrorMessage(500); break;
    }
}

bool CHttpClient::IsWapIndex(const std::string& localPath) {
    // The file itself is compared, so no other spelling of its path gets past the switch.
    CHttpDirectory* root = LookupDirectory("\\");
    if (root == nullptr) return false;
    std::string folder = root->GetDirectory();
    if (folder.empty() || folder.back() != '/') folder += '/';
    // The index, which seldom exists, is looked at first.
    return IsSameLocalFile(folder + "index.wml", localPath);
}

std::size_t CHttpClient::BodyOffset() const {
    return m_Request.Body ? static_cast<std::size_t>(m_Request.Body - m_Request.RequestBuffer.data())
                          : m_Request.RequestBytes;
}

std::size_t CHttpClient::FindLineEnd(std::size_t position) {
    const std::size_t body = BodyOffset();
    const char* data = m_Request.RequestBuffer.data();
    for (std::size_t at = position + 1; at < body; ++at) {
        if (data[at] == '\n') return at;
    }
    return body;
}

bool CHttpClient::ParseRequestText() {
    CClientRequest& r = m_Request;
    const char* data = r.RequestBuffer.data();
    const std::string_view text(data, r.RequestBytes);
    const std::size_t blank = text.find("\r\n\r\n");
    if (blank != std::string_view::npos) {
        r.Body = data + blank + 4;
        r.BodyBytes = static_cast<uint32_t>(r.RequestBytes - (blank + 4));
    } else {
        r.Body = nullptr;
        r.BodyBytes = 0;
    }
    const std::size_t body = BodyOffset();
    std::size_t start = 0;
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) end = r.RequestBytes;
    bool firstSeen = false;
    for (;;) {
        // The character before the line feed is taken to be the carriage return.
        const std::size_t length = end > start ? end - start - 1 : 0;
        const std::string line(data + start, length);
        if (!line.empty()) {
            bool accepted;
            if (!firstSeen) {
                firstSeen = true;
                accepted = ParseRequestHeader(line, true, "", "");
            } else {
                std::string name, value;
                SplitHeaderLine(line, &name, &value);
                accepted = ParseRequestHeader(line, false, name, value);
            }
            if (!accepted) return false;
        }
        const std::size_t next = end + 1;
        if (r.Body == nullptr || next >= body) break;
        start = next;
        end = FindLineEnd(end);
    }
    return true;
}

bool CHttpClient::ParseRequestHeader(const std::string& line, bool isFirstLine,
                                     const std::string& name, const std::string& value) {
    CClientRequest& r = m_Request;
    if (isFirstLine) {
        r.StartLine = line;
        return ParseStartLine(line);
    }
    r.Headers[ToUpper(name)] = value;
    if (EqualsNoCase(name, "If-Modified-Since")) {
        SystemTime time;
        if (ParseHttpDate(value, &time)) {
            r.HasIfModifiedSince = true;
            r.IfModifiedSince = time;
        }
    } else if (EqualsNoCase(name, "Authorization")) {
        return ParseAuthorizationValue(value);
    } else if (EqualsNoCase(name, "Content-Type")) {
        r.BodyType = value;
    } else if (EqualsNoCase(name, "Content-Length")) {
        r.DeclaredLength = static_cast<int32_t>(LeadingNumber(value));
    } else if (EqualsNoCase(name, "Connection") && EqualsNoCase(value, "Keep-Alive")) {
        r.WantsKeepAlive = true;
    }
    return true;
}

bool CHttpClient::ParseStartLine(const std::string& line) {
    CClientRequest& r = m_Request;
    // Until the line proves to be an HTTP/0.9 request, its refusal is answered
    // with a status line.
    r.Version = kVersion10;
    const std::vector<std::string> tokens = SpaceTokens(line);
    if (tokens.empty()) return false;
    r.MethodText = tokens[0];
    r.Method = kMethodUnknown;
    for (const MethodName& m : kMethods) {
        if (EqualsNoCase(tokens[0], m.token)) r.Method = m.method;
    }
    if (tokens.size() < 2) return false;
    r.Path = UrlDecode(tokens[1]);

    const CHttpServerConfig& settings = Settings();
    const std::size_t at = r.Path.find('@');
    if ((settings.AllowBasicAuthentication || settings.AllowNTLMAuthentication) &&
        at != std::string::npos) {
        const std::size_t colon = r.Path.find(':');
        if (colon != std::string::npos) {
            r.UserName = r.Path.substr(0, colon);
            r.UserPassword = at > colon ? r.Path.substr(colon + 1, at - colon - 1) : std::string();
        } else {
            r.UserName = r.Path.substr(0, at);
        }
        r.Path = r.Path.substr(at + 1);
        r.AuthScheme = kAuthBasic;
        r.CredentialsInPath = true;
    }
    const std::size_t question = r.Path.find('?');
    if (question != std::string::npos) {
        r.Query = r.Path.substr(question + 1);
        r.Path = r.Path.substr(0, question);
    }
    // A decoded NUL would end the file name early for the system but not for
    // the type chosen by the name's extension.
    const bool pathHasNul = r.Path.find('\0') != std::string::npos;
    if (tokens.size() < 3) {
        r.Version = kVersion09;
        return r.Method == kMethodGet && !pathHasNul;
    }
    const std::string& version = tokens[2];
    if (version.rfind("HTTP/", 0) != 0) return false;
    const std::string number = version.substr(5);
    const std::size_t dot = number.find('.');
    if (dot == std::string::npos) return false;
    const auto major = static_cast<uint32_t>(LeadingNumber(number.substr(0, dot)));
    const auto minor = static_cast<uint32_t>(LeadingNumber(number.substr(dot + 1)));
    r.Version = (major << 16) + (minor & 0xFFFF);
    return !pathHasNul;
}

bool CHttpClient::ParseAuthorizationValue(const std::string& value) {
    const std::vector<std::string> tokens = SpaceTokens(value);
    if (tokens.empty() || !EqualsNoCase(tokens[0], "Basic") ||
        !Settings().AllowBasicAuthentication) {
        return true;
    }
    if (tokens.size() < 2) return false;
    std::vector<unsigned char> decoded;
    Base64Decode(tokens[1].data(), tokens[1].size(), &decoded);
    const std::string credentials(decoded.begin(), decoded.end());
    const std::size_t colon = credentials.find(':');
    if (colon != std::string::npos) {
        m_Request.AuthScheme = kAuthBasic;
        m_Request.UserName = credentials.substr(0, colon);
        m_Request.UserPassword = credentials.substr(colon + 1);
    }
    return true;
}

CHttpDirectory* CHttpClient::LookupDirectory(const std::string& alias) {
    for (const auto& directory : Settings().Directories) {
        if (EqualsNoCase(directory->GetAlias(), alias)) return directory.get();
    }
    return nullptr;
}

bool CHttpClient::ResolveLocalPath(const std::string& requestPath, std::string* localPath,
                                   std::string* extraPath, bool* isDirectory,
                                   CHttpDirectory** directory, std::size_t* matchedPathLength,
                                   std::size_t* matchedLocalLength) {
    // The request's Path may be the argument itself and is shortened below.
    const std::string path = requestPath;
    localPath->clear();
    extraPath->clear();
    *isDirectory = false;
    *directory = nullptr;
    *matchedPathLength = 0;
    *matchedLocalLength = 0;

    // Both separators work in request paths; aliases are kept with backslashes.
    std::string work = path;
    for (char& c : work) {
        if (c == '/') c = '\\';
    }
    if (work.find("..") != std::string::npos || work.find(':') != std::string::npos) return false;

    std::size_t lastSeparator = work.rfind('\\');
    std::string directoryPart =
        lastSeparator == std::string::npos ? std::string() : work.substr(0, lastSeparator + 1);
    CHttpDirectory* found = nullptr;
    while (!directoryPart.empty() && (found = LookupDirectory(directoryPart)) == nullptr) {
        directoryPart.pop_back();
        std::size_t separator = directoryPart.rfind('\\');
        directoryPart = separator == std::string::npos ? std::string()
                                                       : directoryPart.substr(0, separator + 1);
    }
    if (found == nullptr) return false;
    *directory = found;

    const std::string remainder = work.substr(std::min(found->GetAlias().size(), work.size()));
    std::string folder = found->GetDirectory();
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string local = folder + LocalForm(remainder);

    if (remainder.empty()) {
        *isDirectory = found->GetDirectoryListing();
        if (!*isDirectory) local = folder + found->GetDefaultFile();
        *localPath = local;
        m_Request.LocalPath = local;
        *matchedPathLength = path.size();
        *matchedLocalLength = local.size();
        return true;
    }

    *matchedPathLength = path.size();
    bool resolvedPart = false;
    bool candidateIsFile = false;
    std::string extra;
    std::size_t componentStart = 0;
    for (std::size_t separator = remainder.find('\\'); separator != std::string::npos;
         separator = remainder.find('\\', separator + 1)) {
        const std::string candidate = folder + LocalForm(remainder.substr(0, separator));
        const LocalFileInfo info = GetLocalFileInfo(candidate);
        if (!info.exists) {
            extra = remainder.substr(componentStart);
            local = componentStart == 0
                        ? folder.substr(0, folder.size() - 1)
                        : folder + LocalForm(remainder.substr(0, componentStart - 1));
            resolvedPart = true;
            break;
        }
        if (!info.isFolder) {
            extra = remainder.substr(separator + 1);
            local = candidate;
            candidateIsFile = true;
            resolvedPart = true;
            break;
        }
        componentStart = separator + 1;
    }
    // What the whole path names, when it is looked at here and left as it is.
    std::optional<LocalFileInfo> whole;
    if (!resolvedPart) whole = GetLocalFileInfo(local);
    if (!resolvedPart && !whole->exists) {
        whole.reset();
        const std::size_t last = remainder.rfind('\\');
        extra = last == std::string::npos ? remainder : remainder.substr(last + 1);
        local = folder + LocalForm(last == std::string::npos ? "" : remainder.substr(0, last + 1));
        resolvedPart = true;
    }
    if (resolvedPart) {
        extra = LocalForm(extra);
        const std::size_t cut = std::min(m_Request.Path.size(),
                                         extra.size() + (candidateIsFile ? 1 : 0));
        m_Request.Path.resize(m_Request.Path.size() - cut);
        *matchedPathLength = path.size() - extra.size();
        m_Request.ExtraPath = extra;
        *extraPath = extra;
    }
    *matchedLocalLength = local.size();
    const LocalFileInfo target = whole ? *whole : GetLocalFileInfo(local);
    *isDirectory = found->GetDirectoryListing() && target.exists && target.isFolder;
    if (*isDirectory && (m_Request.Path.empty() || m_Request.Path.back() != '/')) {
        m_Request.Path += '/';
    }
    *localPath = local;
    m_Request.LocalPath = local;
    m_Request.LocalInfo = target;
    return true;
}
