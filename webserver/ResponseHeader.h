#pragma once
// The header block of an HTTP/1.0 response, line by line in call order (the
// status line first).
#include <string>

#include "ClientRequest.h"

class CEventSocket;

class CResponseHeader {
public:
    void SetStatusCode(int code);
    void AddContentLength(long length);
    void AddContentType(const std::string& type);
    void AddAllow(bool deletesAllowed);
    void AddDate(const SystemTime& time);
    void AddLastModified(const SystemTime& time);
    void AddExpires(const SystemTime& time);
    void AddKeepAlive();
    // Neither a browser nor a proxy between may keep the response.
    void AddNoCache();
    // The realm is outside input: it goes out as a quoted string without
    // CR, LF or double quotes, so it can never start a header line of its own.
    void AddBasicChallenge(const std::string& realm);
    void AddNtlmChallenge(const std::string& challenge);
    void AddLocation(const std::string& url);
    void AddServer(const std::string& server);

    // The header text, followed by the blank line unless switched off.
    std::string GetData() const;
    void SetAddSeparator(bool add) { m_bAddSeparator = add; }
    // False when the send failed.
    bool Send(CEventSocket& socket, unsigned timeoutMs) const;

private:
    std::string m_sHeader;
    bool m_bAddSeparator = true;
};
