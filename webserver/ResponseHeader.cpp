/*
 * Builds the text of an HTTP/1.0 response head and sends it. Each Add method appends finished text
 * ending in CRLF to m_sHeader, so nothing is replaced: calling one twice gives two lines. GetData
 * works on that string without changing it, and Send passes the result to the socket in a single
 * call.
 */
#include "ResponseHeader.h"

#include "Format.h"
#include "HttpText.h"
#include "TcpSocket.h"

namespace {

const char* StatusText(int code) {
    switch (code) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Moved Temporarily";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        // Null tells SetStatusCode to write a status line without a reason phrase.
        default: return nullptr;
    }
}

}  // namespace

void CResponseHeader::SetStatusCode(int code) {
    const char* text = StatusText(code);
    // For example 404 gives "HTTP/1.0 404 Not Found", while 418, which has no text here, gives
    // "HTTP/1.0 418". The line is appended, so this call must come before any Add method.
    m_sHeader += text ? StringFormat("HTTP/1.0 %d %s\r\n", code, text)
                      : StringFormat("HTTP/1.0 %d\r\n", code);
}

void CResponseHeader::AddContentLength(long length) {
    m_sHeader += StringFormat("Content-Length: %ld\r\n", length);
}

void CResponseHeader::AddContentType(const std::string& type) {
    m_sHeader += "Content-Type: " + type + "\r\n";
}

void CResponseHeader::AddAllow(bool deletesAllowed) {
    m_sHeader += deletesAllowed ? "Allow: GET, POST, HEAD, DELETE\r\n" : "Allow: GET, POST, HEAD\r\n";
}

void CResponseHeader::AddDate(const SystemTime& time) {
    m_sHeader += "Date: " + FormatHttpDate(time) + "\r\n";
}

void CResponseHeader::AddLastModified(const SystemTime& time) {
    m_sHeader += "Last-Modified: " + FormatHttpDate(time) + "\r\n";
}

void CResponseHeader::AddExpires(const SystemTime& time) {
    m_sHeader += "Expires: " + FormatHttpDate(time) + "\r\n";
}

void CResponseHeader::AddKeepAlive() { m_sHeader += "Connection: Keep-Alive\r\n"; }

void CResponseHeader::AddNoCache() {
    m_sHeader += "Cache-Control: no-cache, no-store, must-revalidate\r\nPragma: no-cache\r\n";
}

void CResponseHeader::AddBasicChallenge(const std::string& realm) {
    std::string quoted;
    for (char c : realm) {
        // Drops the character and keeps the rest: a realm of My "cam" goes out as realm="My cam".
        if (c != '\r' && c != '\n' && c != '"') quoted += c;
    }
    m_sHeader += "WWW-Authenticate: Basic realm=\"" + quoted + "\"\r\n";
}

void CResponseHeader::AddNtlmChallenge(const std::string& challenge) {
    // The bare scheme name invites the client to begin the NTLM handshake; a later round carries
    // the server's challenge after it.
    m_sHeader += challenge.empty() ? std::string("WWW-Authenticate: NTLM\r\n")
                                   : "WWW-Authenticate: NTLM " + challenge + "\r\n";
}

void CResponseHeader::AddLocation(const std::string& url) { m_sHeader += "Location: " + url + "\r\n"; }

void CResponseHeader::AddServer(const std::string& server) {
    m_sHeader += "Server: " + server + "\r\n";
}

std::string CResponseHeader::GetData() const {
    // With the separator off, the block stays open and the caller can append lines of its own.
    return m_bAddSeparator ? m_sHeader + "\r\n" : m_sHeader;
}

bool CResponseHeader::Send(CEventSocket& socket, unsigned timeoutMs) const {
    std::string data = GetData();
    try {
        socket.SendWithTimeout(data.data(), data.size(), timeoutMs);
        return true;
    } catch (const CWSocketException&) {
        // Only a socket exception becomes false; any other exception passes through to the caller.
        return false;
    }
}
