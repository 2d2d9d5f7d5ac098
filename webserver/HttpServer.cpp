#include "HttpServer.h"

#include <sys/socket.h>

#include "AcceptedConnection.h"
#include "AccessLog.h"
#include "Format.h"
#include "HttpServerConfig.h"
#include "LogXML.h"
#include "MessageBox.h"
#include "NetErrors.h"
#include "Resources.h"
#include "ServerWorker.h"
#include "TcpSocket.h"

namespace {

constexpr int kBindFailedString = 167;
constexpr int kMovedPage = 1008;
constexpr int kBadRequestPage = 1001;
constexpr int kUnauthorizedPage = 1003;
constexpr int kNotFoundPage = 1004;
constexpr int kOtherErrorPage = 1005;
constexpr int kDeletedPage = 1000;

// How long accepting pauses when the process has no descriptor left: the
// pending connection stays in the backlog, so retrying at once would spin.
constexpr unsigned kOutOfDescriptorsPauseMs = 200;

// How often a UI thread waiting for the listener looks for message boxes.
constexpr unsigned kBoxPollMs = 20;

const char* BodyOrNull(const std::string& body, std::size_t* length) {
    *length = body.size();
    return body.empty() ? nullptr : body.data();
}

}  // namespace

CHttpServer::CHttpServer() : m_evtStarted(false, true) { LoadHTMLResources(); }

CHttpServer::~CHttpServer() {
    Stop();
    FreeHTMLResources();
}

void CHttpServer::OnError(const std::string& message) {
    if (m_pLog != nullptr) m_pLog->AddItem(message + "\n", "HttpServer", "CHttpServer::OnError");
}

bool CHttpServer::LoadHTMLResource(int id, std::string& body) {
    auto bytes = g_Resources.Find(ResourceKind::Html, id);
    body.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return !bytes.empty();
}

void CHttpServer::LoadHTMLResources() {
    FreeHTMLResources();
    LoadHTMLResource(kMovedPage, m_sMovedBody);
    LoadHTMLResource(kBadRequestPage, m_sBadRequestBody);
    LoadHTMLResource(kUnauthorizedPage, m_sUnauthorizedBody);
    LoadHTMLResource(kNotFoundPage, m_sNotFoundBody);
    LoadHTMLResource(kOtherErrorPage, m_sOtherErrorBody);
    LoadHTMLResource(kDeletedPage, m_sDeletedBody);
}

void CHttpServer::FreeHTMLResources() {
    for (std::string* body : {&m_sMovedBody, &m_sBadRequestBody, &m_sUnauthorizedBody,
                              &m_sNotFoundBody, &m_sOtherErrorBody, &m_sDeletedBody}) {
        body->clear();
        body->shrink_to_fit();
    }
}

const char* CHttpServer::GetErrorBody(int status, std::size_t* length) const {
    switch (status) {
        case 302: return BodyOrNull(m_sMovedBody, length);
        case 400: return BodyOrNull(m_sBadRequestBody, length);
        case 401: return BodyOrNull(m_sUnauthorizedBody, length);
        case 404: return BodyOrNull(m_sNotFoundBody, length);
        default: return BodyOrNull(m_sOtherErrorBody, length);
    }
}

const char* CHttpServer::GetDeletedBody(std::size_t* length) const {
    return BodyOrNull(m_sDeletedBody, length);
}

void CHttpServer::SetPicture(std::shared_ptr<const Image> picture, int frameHeight,
                             int frameWidth) {
    m_Picture.SetPicture(std::move(picture), frameHeight, frameWidth);
    if (m_Poller.StreamSlots().Count() > 0) m_Poller.NewFrame(m_Picture.CurrentFrame());
}

void CHttpServer::SetLogin(const std::string& userName, const std::string& password, bool wap) {
    m_sUserName = userName;
    m_sPassword = password;
    m_bWap = wap;
}

bool CHttpServer::Start(CHttpServerConfig* settings) {
    std::lock_guard lock(m_csListenThread);
    m_pSettings = settings;
    m_bListenerStartResult = false;
    m_bStopping = false;
    m_evtRequestStop.Reset();
    m_evtStarted.Reset();
    try {
        m_pListenThread = std::make_unique<std::thread>([this] { ListenSocketFunction(); });
    } catch (const std::system_error&) {
        OnError("CHttpServer::Start, Failed to call to create listener thread, please check settings");
        return false;
    }
    if (IsUiThread()) {
        while (!m_evtStarted.Wait(kBoxPollMs)) ProcessPendingMessageBoxes();
    } else {
        m_evtStarted.Wait(kInfinite);
    }
    return m_bListenerStartResult;
}

bool CHttpServer::Stop() {
    // The event goes first, so that a Wait already holding the lock is
    // released when the listener ends.
    m_evtRequestStop.Set();
    std::lock_guard lock(m_csListenThread);
    if (m_pListenThread) {
        m_pListenThread->join();
        m_pListenThread.reset();
    }
    return true;
}

bool CHttpServer::Wait() {
    std::lock_guard lock(m_csListenThread);
    if (!m_pListenThread) {
        OnError("CHttpServer::Wait, Http server is not running, so no need to wait");
        return false;
    }
    m_pListenThread->join();
    m_pListenThread.reset();
    return true;
}

void CHttpServer::ReportAndFail(const std::string& message) {
    OnError(message);
    m_evtStarted.Set();
}

void CHttpServer::ListenSocketFunction() {
    CHttpServerConfig& settings = *m_pSettings;
    ThreadPoolQueueFactory queueClass = settings.UseIOCPQueue
                                            ? &CIOCPThreadPoolQueue::CreateObject
                                            : &CHttpDirectedThreadPoolQueue::CreateObject;
    if (!m_ThreadPool.Start(settings.ClientClass, queueClass, settings.ThreadPoolSize,
                            static_cast<unsigned>(settings.ThreadPoolSize), true)) {
        ReportAndFail(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed to create thread pool, GetLastError:%d",
            errno));
        return;
    }
    // No worker runs before it knows its server.
    for (int i = 0; i < settings.ThreadPoolSize; ++i) {
        CThreadPoolClient* client = m_ThreadPool.GetClient(i);
        if (auto* worker = dynamic_cast<IServerWorker*>(client)) worker->SetServer(this, &m_Poller);
        client->ResumeThread();
    }
    if (!m_ThreadPool.SetMaxThreadClientLifetime(settings.EnableThreadLifetime,
                                                 static_cast<unsigned>(settings.ThreadLifetime))) {
        ReportAndFail(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed in call to "
            "m_ThreadPool.SetMaxThreadClientLifetime, GetLastError:%d",
            errno));
        return;
    }

    CEventSocket listener;
    try {
        listener.Create();
    } catch (const CWSocketException& e) {
        ReportAndFail(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed to create server socket, GetLastError:%d",
            e.m_nWinsockError));
        return;
    }
    try {
        listener.AllowAddressReuse();
        listener.Bind(settings.Port, settings.Bind ? settings.BindAddress : std::string());
    } catch (const CWSocketException& e) {
        OnError(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed to bind server socket, GetLastError:%d",
            e.m_nWinsockError));
        // Start returns only after the user has closed the box.
        ShowMessageBox(g_Resources.LoadString(kBindFailedString), "ERROR", kMbOk);
        m_evtStarted.Set();
        return;
    }
    try {
        listener.Listen(SOMAXCONN);
    } catch (const CWSocketException& e) {
        ReportAndFail(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed to listen on server socket, GetLastError:%d",
            e.m_nWinsockError));
        return;
    }

    bool impersonating = false;
    if (!settings.Username.empty()) {
        int error = 0;
        m_pImpersonationToken = AuthenticateAccount(settings.Username, settings.Password, &error);
        if (m_pImpersonationToken) {
            impersonating = AccessFilesAs(*m_pImpersonationToken);
        } else {
            OnError(StringFormat(
                "CHttpServer::ListenSocketFunction, Failed to logon using user name: %s, "
                "GetLastError:%d",
                settings.Username.c_str(), error));
        }
        // The password is needed for this one attempt only.
        settings.Password.clear();
        if (!impersonating) {
            m_pImpersonationToken.reset();
            ReportAndFail(
                "CHttpServer::ListenSocketFunction, Failed to impersonate using supplied user "
                "credentials");
            return;
        }
    }

    // Accepting must not block on a connection the client has already given up.
    if (!NetSetNonBlocking(listener.GetHandle(), true)) {
        ReportAndFail(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed in call to WSAEventSelect, GetLastError:%d",
            NetLastError()));
        if (impersonating) AccessFilesAsProcess();
        return;
    }

    m_Poller.SetHandshakeReport(
        [this](const CPolledConnection& connection, const std::string& reason) {
            LogFailedHandshake(connection, reason);
        });
    if (!m_Poller.Start(
            static_cast<unsigned>(settings.Timeout),
            [this](CPolledConnection* connection) { return PostToWorkers(connection); })) {
        ReportAndFail(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed to start the connection poller, "
            "GetLastError:%d",
            errno));
        if (impersonating) AccessFilesAsProcess();
        m_ThreadPool.Stop();
        return;
    }

    m_bListenerStartResult = true;
    m_evtStarted.Set();

    CFdWaitable acceptReady(listener.GetHandle());
    m_bOutOfDescriptors = false;
    for (;;) {
        int which = WaitForAny({&m_evtRequestStop, &acceptReady}, kInfinite);
        if (which == 0 || which == kWaitFailed) break;
        if (which != 1) continue;
        Accept(listener);
        if (m_bOutOfDescriptors && m_evtRequestStop.Wait(kOutOfDescriptorsPauseMs)) break;
    }

    if (impersonating) AccessFilesAsProcess();
    // Whatever the clients do, the stop takes no longer than the answers
    // already on their way: the poller closes the connections it holds (and
    // those given back to it later), queued ones are closed unanswered, and
    // answers being sent are cut.
    m_bStopping = true;
    m_Poller.Stop();
    AbortAnswers();
    m_ThreadPool.Stop();
    m_pImpersonationToken.reset();
}

void CHttpServer::Accept(CEventSocket& listener) {
    auto connection = std::make_unique<CAcceptedConnection>();
    try {
        listener.Accept(connection->m_Socket, &connection->m_ClientAddress);
        m_bOutOfDescriptors = false;
    } catch (const CWSocketException& e) {
        // While descriptors are short every attempt fails alike: one report
        // for the whole shortage keeps the log readable.
        bool outOfDescriptors = NetIsOutOfDescriptors(e.m_nWinsockError);
        bool sameShortage = outOfDescriptors && m_bOutOfDescriptors;
        m_bOutOfDescriptors = outOfDescriptors;
        if (sameShortage) return;
        OnError(StringFormat(
            "CHttpServer::ListenSocketFunction, An error occurred accepting a client connection, "
            "GetLastError:%d",
            e.m_nWinsockError));
        return;
    }
    if (m_pSettings->Tls && !StartTls(*connection)) return;
    // Its request arrives while the poller holds it; no worker waits for it.
    m_Poller.Hold(std::move(connection));
}

bool CHttpServer::StartTls(CPolledConnection& connection) {
    try {
        connection.m_Socket.StartTls(*m_pSettings->Tls);
    } catch (const CWSocketException& e) {
        OnError(StringFormat(
            "CHttpServer::ListenSocketFunction, Failed to begin TLS on a client connection, "
            "GetLastError:%d",
            e.m_nWinsockError));
        return false;
    }
    // Answers leave in several TLS records (head, file blocks): none may wait
    // for the acknowledgement of the one before.
    NetSetNoDelay(connection.m_Socket.GetHandle());
    return true;
}

void CHttpServer::LogFailedHandshake(const CPolledConnection& connection,
                                     const std::string& reason) {
    if (m_pLog == nullptr) return;
    // Where the request line would stand: what went wrong instead of one.
    m_pLog->AddItem(AccessLogLineNow(DottedAddress(connection.m_ClientAddress), "",
                                     "TLS handshake failed: " + reason, 400, 0),
                    "HttpServer", "CHttpServer::LogFailedHandshake");
}

void CHttpServer::AbortAnswers() {
    for (int i = 0; i < m_ThreadPool.GetPoolSize(); ++i) {
        if (auto* worker = dynamic_cast<IServerWorker*>(m_ThreadPool.GetClient(i))) {
            worker->AbortConnection();
        }
    }
}

bool CHttpServer::PostToWorkers(CPolledConnection* connection) {
    CPoolRequest request;
    request.m_dwRequest = kPoolRequestConnection;
    request.m_pData = connection;
    // The poller never waits for room: it keeps the connection and offers it
    // again once a worker has taken a request. The worker that takes this
    // request owns the connection from now on.
    return m_ThreadPool.GetQueue()->PostRequest(request, 0);
}
