// Answering a connection's request: admission, logon and lockout, dispatch, DELETE,
// and the hand-back to the poller.
#include "HttpClient.h"

#include <memory>

#include "AcceptedConnection.h"
#include "Format.h"
#include "HttpDirectory.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"
#include "LocalFiles.h"
#include "LocalPathResolver.h"
#include "LoggedRequestLine.h"
#include "NetErrors.h"
#include "PendingAnswer.h"
#include "RequestParser.h"
#include "StreamConnection.h"
#include "Sync.h"
#include "ThreadPoolQueue.h"

namespace {

constexpr unsigned kDrainMs = 1000;
// How long a worker with nothing else to do waits on a kept-alive connection
// for its next request: long enough for a client that asks again as soon as
// it has read the answer, short beside any idle time-out.
constexpr unsigned kLingerMs = 2;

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
    // The server made the connection and the poller handed it over as its own record.
    std::unique_ptr<CAcceptedConnection> connection(
        static_cast<CAcceptedConnection*>(static_cast<CPolledConnection*>(request.m_pData)));
    if (!connection) return true;
    m_pConnections->RoomForRequests();
    while (AnswerRequest(connection)) {
        // The client's next request, when it is here already or comes while
        // the worker may wait for it, is answered on this hand-off: the
        // poller's round (re-arm, report, read, queue and a worker's
        // wake-up) would only give it back to a worker.
        const CPolledConnection::ReadStep next = ReadNextRequest(*connection);
        if (next == CPolledConnection::ReadStep::Failed) break;  // closed unanswered
        if (next == CPolledConnection::ReadStep::NeedMore) {
            m_pConnections->Hold(std::move(connection));
            break;
        }
    }
    m_Request = CClientRequest();
    return true;
}

CPolledConnection::ReadStep CHttpClient::ReadNextRequest(CAcceptedConnection& connection) {
    CThreadPoolQueue* queue = GetQueue();
    const bool sentAlready =
        connection.RequestStarted() || connection.m_Socket.HasBufferedInput();
    // A client whose next request is always there goes back behind the
    // others whenever one waits, so that it cannot keep a worker to itself.
    if (sentAlready && queue != nullptr && queue->HasWaitingRequests()) {
        return CPolledConnection::ReadStep::NeedMore;
    }
    CWaitable* calls = sentAlready || queue == nullptr ? nullptr : queue->BeginLinger();
    if (calls != nullptr) {
        CFdWaitable readable(connection.m_Socket.GetHandle());
        queue->EndLinger(WaitForAny({&readable, calls}, kLingerMs) == 1);
    }
    // Also after a wait that saw nothing: the read frees the connection's
    // buffer before it goes to the poller.
    return connection.ReadAvailable();
}

bool CHttpClient::AnswerRequest(std::unique_ptr<CAcceptedConnection>& connection) {
    // Taken while the server stops: closed unanswered, so the stop does not
    // wait for the connections still queued.
    if (!AttachSocket(connection->m_Socket)) return false;
    m_Request = std::move(connection->m_Request);
    m_Request.ClientAddress = connection->m_ClientAddress;
    m_bKeepConnection = false;
    m_bPlainOnTlsPort = connection->m_bPlainOnTlsPort;
    if (BeginConnection(*connection)) HandleClient();
    const bool keep = m_bKeepConnection && !m_pServer->IsStopping();
    ResetRequest();
    DetachSocket(connection->m_Socket);
    if (keep) connection->BeginNextRequest(std::move(m_Request));
    m_Request = CClientRequest();
    if (m_pStartedStream) {
        // The poller writes the stream from here on; the worker is free.
        m_pStartedStream->Attach(std::move(connection));
        m_pConnections->HoldStream(std::move(m_pStartedStream));
        return false;
    }
    if (m_pPendingAnswer) {
        // The poller sends the rest, then keeps the connection alive or closes it.
        m_pPendingAnswer->Attach(std::move(connection), keep);
        m_pConnections->HoldAnswer(std::move(m_pPendingAnswer));
        return false;
    }
    return keep;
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
    if (m_bPlainOnTlsPort) {
        ReturnHttpsRequired();  // and closed: the port speaks nothing else
        return;
    }
    m_bKeepConnection = Settings().KeepAlives && m_Request.WantsKeepAlive;
    ServeRequest();
}

void CHttpClient::DrainBeforeClose() {
    // Closing with unread data would reset the connection and could destroy
    // the answer before the client reads it; so the rest is read and dropped
    // for a short while first. An answer the poller is still to finish
    // needs the sending direction: it closes the connection itself.
    if (m_pPendingAnswer) return;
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
        LoggedUserName(m_Request).c_str(), error));
    if (!token) CountFailedLogon();
}

bool CHttpClient::RefuseInLockout() {
    if (!m_pServer->GetLogonLockout().IsLockedOut(LoggedClient(), CLogonLockout::Clock::now())) {
        return false;
    }
    m_Request.RefusedInLockout = true;
    return true;
}

void CHttpClient::CountFailedLogon() {
    const std::string client = LoggedClient();
    if (!m_pServer->GetLogonLockout().RecordFailure(client, CLogonLockout::Clock::now())) return;
    ReportError(StringFormat(
        "CHttpClient::HandleClient, %d failed logons from %s within %lld seconds, its "
        "logons are refused for the next %lld seconds",
        CLogonLockout::kMaxFailures, client.c_str(),
        static_cast<long long>(CLogonLockout::kFailureWindow.count()),
        static_cast<long long>(CLogonLockout::kLockoutTime.count())));
}

void CHttpClient::LogOff() {
    if (m_Request.LoggedOn) AccessFilesAsProcess();
    m_Request.UserToken.reset();
}

void CHttpClient::ServeRequest() {
    if (ChecksItsOwnLogin()) {
        Dispatch();
        return;
    }
    const CHttpServerConfig& settings = Settings();
    const bool basic = m_Request.AuthScheme == kAuthBasic;
    if (basic && RefuseInLockout()) {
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
            if (ServeProgramDelete()) return;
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
    switch (DeleteLocalFile(directory->LocalFolder(),
                            directory->PathBelowFolder(m_Request.LocalPath))) {
        case DeleteResult::Deleted: ReturnDeletedPage(m_Request.LocalPath); break;
        case DeleteResult::AccessDenied: ReturnAuthenticationRequest(m_Request.Path); break;
        case DeleteResult::Failed: ReturnErrorMessage(500); break;
    }
}

bool CHttpClient::IsWapIndex(const std::string& localPath) {
    // The file itself is compared, so no other spelling of its path gets past the switch.
    CHttpDirectory* root = LookupDirectory("\\");
    if (root == nullptr) return false;
    // The index, which seldom exists, is looked at first.
    return IsSameLocalFile(root->LocalFolder() + "index.wml", localPath);
}

bool CHttpClient::ParseRequestText() {
    return CRequestParser(m_Request, Settings()).ParseRequestText();
}

CHttpDirectory* CHttpClient::LookupDirectory(const std::string& alias) {
    return CLocalPathResolver(m_Request, Settings()).LookupDirectory(alias);
}

bool CHttpClient::ResolveLocalPath(const std::string& path, std::string* localPath,
                                   std::string* extraPath, bool* isDirectory,
                                   CHttpDirectory** directory, std::size_t* matchedPathLength,
                                   std::size_t* matchedLocalLength) {
    return CLocalPathResolver(m_Request, Settings())
        .ResolveLocalPath(path, localPath, extraPath, isDirectory, directory, matchedPathLength,
                          matchedLocalLength);
}
