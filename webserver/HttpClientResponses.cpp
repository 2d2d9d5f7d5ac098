// The responses a worker sends, and its access-log lines.
#include "AccessLog.h"
#include "Format.h"
#include "ForwardedFor.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"
#include "HttpText.h"
#include "LocalFiles.h"
#include "LoggedRequestLine.h"
#include "MimeMap.h"
#include "NetErrors.h"
#include "PendingAnswer.h"
#include "ResponseHeader.h"
#include "WinsockExtensions.h"

// Builds HTTP answers, puts them on the connection's socket and writes their access-log lines. A
// canned response starts with the common header, adds its own fields and goes through
// SendCannedResponse, which adds the closing fields, transmits and logs. The transmit methods
// given a header pack head and body into one CPendingAnswer for SendAnswer, which writes what the
// socket takes and parks the rest in m_pPendingAnswer; they leave logging to their caller.
// m_bKeepConnection ties the steps together: it is read while the header is built and cleared when
// SendAnswer or SendOrReport fails.
CWinsockExtensions g_WinsockExtensions;

// Called first on a fresh header, before the fields of the particular answer. The time comes from
// the caller so that one clock reading can serve both Date and Expires, as in TransmitBuffer.
void CHttpClient::AddCommonHeader(CResponseHeader& header, int status,
                                  const SystemTime& now) const {
    header.SetStatusCode(status);
    header.AddDate(now);
    header.AddServer(Settings().ServerName);
    header.AddAllow(Settings().AllowDeletes);
}

// Called once the answer's own fields are in. The length is the full body size even for HEAD,
// whose body is dropped later, and an empty body still announces 0, which tells a client on a kept
// connection where the answer ends.
void CHttpClient::AddClosingHeader(CResponseHeader& header, std::size_t length,
                                   const char* contentType) const {
    if (m_bKeepConnection) header.AddKeepAlive();
    header.AddContentLength(static_cast<long>(length));
    header.AddContentType(contentType);
}

// The result of the send is not passed on: the log line is written and the length returned even
// when it failed, so the return value does not prove delivery.
long CHttpClient::SendCannedResponse(CResponseHeader& header, const char* body, std::size_t length,
                                     int status, const char* contentType) {
    AddClosingHeader(header, length, contentType);
    TransmitBuffer(m_Socket, header, body, length,
                   static_cast<unsigned>(Settings().WritableTimeout));
    PostLog(status, static_cast<long>(length));
    return static_cast<long>(length);
}

long CHttpClient::ReturnErrorMessage(int status) {
    std::size_t length = 0;
    const char* body = m_pServer->GetErrorBody(status, &length);
    if (m_Request.Version < 10) {
        // An HTTP/0.9 client understands no header: the page goes alone.
        try {
            // An empty page sends nothing but is still logged, with length 0.
            if (length > 0) {
                // Sent directly rather than as a CPendingAnswer, so here the worker itself waits
                // for the client, up to the write time-out.
                m_Socket.SendWithTimeout(body, length,
                                         static_cast<unsigned>(Settings().WritableTimeout));
            }
        } catch (const CWSocketException& e) {
            ReportError(
                StringFormat("CHttpClient::ReturnErrorMessage, Failed to send to socket, Error:%d",
                             e.m_nWinsockError));
        }
        PostLog(status, static_cast<long>(length));
        return static_cast<long>(length);
    }
    CResponseHeader header;
    AddCommonHeader(header, status, CurrentSystemTime());
    return SendCannedResponse(header, body, length, status);
}

long CHttpClient::ReturnRedirect(const std::string& url) {
    std::size_t length = 0;
    const char* body = m_pServer->GetErrorBody(302, &length);
    CResponseHeader header;
    AddCommonHeader(header, 302, CurrentSystemTime());
    header.AddLocation(url);
    return SendCannedResponse(header, body, length, 302);
}

namespace {

// A host name, an IPv4 address or a bracketed IPv6 one, each with an optional
// port: what may go into the Location of the redirect, and nothing else.
bool IsHostAndPort(const std::string& host) {
    // A host of 255 characters passes, one of 256 does not.
    if (host.empty() || host.size() > 255) return false;
    for (const char c : host) {
        // Slashes, spaces, @ and line breaks fall outside this set, so the value can add neither a
        // path nor another header line to the Location it is put in.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                             c == '[' || c == ']';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

long CHttpClient::ReturnHttpsRequired() {
    const auto host = m_Request.Headers.find("HOST");
    // "GET /image.png HTTP/1.1" splits into three tokens; index 1 is the address asked for.
    const std::vector<std::string> startLine = Tokens(m_Request.StartLine, " \t");
    if (host == m_Request.Headers.end() || !IsHostAndPort(host->second) || startLine.size() < 2 ||
        startLine[1].front() != '/') {
        static constexpr char kBody[] =
            "This port speaks HTTPS only: open the same address with https://\n";
        CResponseHeader header;
        AddCommonHeader(header, 400, CurrentSystemTime());
        // The array's size counts the terminating zero, which must not be sent.
        return SendCannedResponse(header, kBody, sizeof kBody - 1, 400, "text/plain");
    }
    CResponseHeader header;
    AddCommonHeader(header, 301, CurrentSystemTime());
    header.AddLocation("https://" + host->second + startLine[1]);
    return SendCannedResponse(header, nullptr, 0, 301);
}

long CHttpClient::ReturnAuthenticationRequest(const std::string& realm) {
    std::size_t length = 0;
    const char* body = m_pServer->GetErrorBody(401, &length);
    CResponseHeader header;
    AddCommonHeader(header, 401, CurrentSystemTime());
    // The two settings are independent, so the client may be offered both schemes, NTLM first, or
    // just one.
    if (Settings().AllowNTLMAuthentication) header.AddNtlmChallenge(m_Request.NtlmChallenge);
    if (Settings().AllowBasicAuthentication) header.AddBasicChallenge(realm);
    return SendCannedResponse(header, body, length, 401);
}

long CHttpClient::ReturnBasicChallenge(const std::string& realm) {
    std::size_t length = 0;
    const char* body = m_pServer->GetErrorBody(401, &length);
    CResponseHeader header;
    AddCommonHeader(header, 401, CurrentSystemTime());
    header.AddBasicChallenge(realm);
    return SendCannedResponse(header, body, length, 401);
}

// The page does not depend on which file was deleted, so the name is ignored.
long CHttpClient::ReturnDeletedPage(const std::string& /*file*/) {
    std::size_t length = 0;
    const char* body = m_pServer->GetDeletedBody(&length);
    CResponseHeader header;
    AddCommonHeader(header, 200, CurrentSystemTime());
    return SendCannedResponse(header, body, length, 200);
}

void CHttpClient::TransmitBuffer(const void* body, std::size_t length, bool forceExpiry) {
    const SystemTime now = CurrentSystemTime();
    const CHttpServerConfig& settings = Settings();
    // A request without a version gets the bare body in the other branch, with no status line or
    // header.
    if (m_Request.Version > kVersion09) {
        CResponseHeader header;
        AddCommonHeader(header, 200, now);
        if (forceExpiry) header.AddExpires(now);
        if (m_bKeepConnection) header.AddKeepAlive();
        header.AddContentLength(static_cast<long>(length));
        // Without a MIME map the body goes out as plain binary data.
        header.AddContentType(settings.MimeMap ? settings.MimeMap->GetMimeType(m_Request.LocalPath)
                                               : std::string("application/octet-stream"));
        TransmitBuffer(m_Socket, header, body, length,
                       static_cast<unsigned>(settings.WritableTimeout));
    } else if (m_Request.Method != kMethodHead) {
        try {
            m_Socket.SendWithTimeout(body, length, static_cast<unsigned>(settings.WritableTimeout));
        } catch (const CWSocketException& e) {
            ReportError(
                StringFormat("CHttpClient::TransmitBuffer, Failed to send to socket, Error:%d",
                             e.m_nWinsockError));
        }
    }
    // Logged as 200 whether or not the send succeeded; a failure is reported separately.
    PostLog(200, static_cast<long>(length));
}

bool CHttpClient::TransmitBuffer(CEventSocket& socket, const CResponseHeader& header,
                                 const void* body, std::size_t length, unsigned /*timeoutMs*/) {
    // The write time-out bounds the poller's wait for the rest, not the worker's.
    std::unique_ptr<CPendingAnswer> answer = NewAnswer();
    // This string must live until SendAnswer returns, because only there are borrowed bytes taken
    // over for the poller.
    const std::string head = header.GetData();
    answer->AddBytes(head.data(), head.size());
    // HEAD announces the body's length and sends none of it.
    if (m_Request.Method != kMethodHead) answer->AddBytes(body, length);
    // The test picks the text of the failure report and nothing else; how the bytes are written is
    // up to the answer.
    return SendAnswer(
        socket, std::move(answer),
        g_WinsockExtensions.HasTransmitPackets() && !socket.IsTls()
            ? "CHttpClient::TransmitBuffer, Failed to send response via TransmitPackets, Error:%d"
            : "CHttpClient::TransmitBuffer, Failed to send to response body, Error:%d");
}

bool CHttpClient::TransmitFile(CEventSocket& socket, const CResponseHeader& header,
                               CLocalFile& file, uint32_t fileSize, unsigned /*timeoutMs*/) {
    std::unique_ptr<CPendingAnswer> answer = NewAnswer();
    const std::string head = header.GetData();
    answer->AddBytes(head.data(), head.size());
    // The file is moved out of the caller's object, which must not be read afterwards; for HEAD it
    // stays with the caller. fileSize has to match the Content-Length already in the header, or
    // the client loses track of where the answer ends.
    if (m_Request.Method != kMethodHead) answer->AddFile(std::move(file), 0, fileSize);
    return SendAnswer(
        socket, std::move(answer),
        g_WinsockExtensions.HasTransmitFile() && !socket.IsTls()
            ? "CHttpClient::TransmitFile, Failed to send response via TransmitFile, Error:%d"
            : "CHttpClient::TransmitFile, Failed to send response file data, Error:%d");
}

bool CHttpClient::TransmitFile(CEventSocket& socket, const CResponseHeader& header,
                               std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                               unsigned /*timeoutMs*/) {
    std::unique_ptr<CPendingAnswer> answer = NewAnswer();
    const std::string head = header.GetData();
    answer->AddBytes(head.data(), head.size());
    // The shared pointer goes along as a third argument, so the answer shares ownership of the
    // bytes and they outlive the request without a copy. It must not be null except for HEAD.
    // Moving it here would be wrong, as the arguments may be evaluated in any order and
    // bytes->data() could then read an emptied pointer.
    if (m_Request.Method != kMethodHead) answer->AddBytes(bytes->data(), bytes->size(), bytes);
    return SendAnswer(
        socket, std::move(answer),
        g_WinsockExtensions.HasTransmitFile() && !socket.IsTls()
            ? "CHttpClient::TransmitFile, Failed to send response via TransmitFile, Error:%d"
            : "CHttpClient::TransmitFile, Failed to send response file data, Error:%d");
}

std::unique_ptr<CPendingAnswer> CHttpClient::NewAnswer() const {
    return std::make_unique<CPendingAnswer>(g_WinsockExtensions.HasTransmitFile(),
                                            static_cast<unsigned>(Settings().WritableTimeout));
}

// True means that the send has not failed, not that everything is out. There is one slot for a
// pending answer, so a request should send a single answer this way. failureFormat needs exactly
// one %d.
bool CHttpClient::SendAnswer(CEventSocket& socket, std::unique_ptr<CPendingAnswer> answer,
                             const char* failureFormat) {
    switch (answer->Write(socket)) {
        case CPendingAnswer::Progress::Done: return true;
        case CPendingAnswer::Progress::Blocked:
            // What the worker borrowed is gone once the request is done.
            answer->KeepBorrowedBytes();
            m_pPendingAnswer = std::move(answer);
            return true;
        case CPendingAnswer::Progress::Failed: break;
    }
    // The client may have received part of the answer, so a further one on this connection would
    // be read as the remainder of this one.
    EndAfterThisAnswer();
    ReportError(StringFormat(failureFormat, answer->FailureCode()));
    return false;
}

// Unlike SendAnswer, this keeps the worker until all bytes are sent or timeoutMs runs out, and
// leaves nothing for the poller.
bool CHttpClient::SendOrReport(CEventSocket& socket, const void* data, std::size_t length,
                               unsigned timeoutMs, const char* failureFormat) {
    try {
        socket.SendWithTimeout(data, length, timeoutMs);
        return true;
    } catch (const CWSocketException& e) {
        EndAfterThisAnswer();
        ReportError(StringFormat(failureFormat, e.m_nWinsockError));
        return false;
    }
}

void CHttpClient::PostLog(int status, long bodyLength) {
    LogXML* log = m_pServer->GetLog();
    // A client locked out has its one log item, when the lockout started.
    if (log == nullptr || m_Request.RefusedInLockout) return;
    // Every request line is logged here, whatever answered it: no password
    // or digest may pass. A HEAD answer with a header sent its head alone,
    // whatever length the header announced; only a request without a
    // version gets a bare page, and then that page is what went out.
    const bool headOnly = m_Request.Method == kMethodHead && m_Request.Version > kVersion09;
    WriteAccessLogLine(*log, LogUnit(), LoggedClient(), LoggedUserName(m_Request),
                       LoggedRequestLine(m_Request), status, headOnly ? 0 : bodyLength);
}

// A missing header is passed as an empty string. The header is text any client can write, so the
// trusted proxies go along with it to decide whether it counts against the peer's address.
std::string CHttpClient::LoggedClient() const {
    const auto forwarded = m_Request.Headers.find("X-FORWARDED-FOR");
    return LoggedClientAddress(
        m_Request.ClientAddress,
        forwarded != m_Request.Headers.end() ? forwarded->second : std::string(),
        Settings().TrustedProxies);
}
