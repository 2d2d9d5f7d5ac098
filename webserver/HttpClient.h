#pragma once
// The worker of the web server's pool: answers each complete request it is
// handed, then gives a kept-alive connection back to the server's poller.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "ClientRequest.h"
#include "PolledConnection.h"
#include "ServerWorker.h"
#include "Sync.h"
#include "TcpSocket.h"
#include "ThreadPoolClient.h"

class CAcceptedConnection;
class CHttpServer;
class CStreamConnection;
class IConnectionHolder;
struct ImageEndpoint;
struct ImageRequest;
class LogXML;
class CHttpDirectory;
class CLocalFile;
class CPendingAnswer;
class CResponseHeader;
struct CHttpServerConfig;

class CHttpClient : public CThreadPoolClient, public IServerWorker {
public:
    static CThreadPoolClient* CreateObject() { return new CHttpClient; }

    // Set by the listener before the worker's thread runs.
    void SetServer(CHttpServer* server, IConnectionHolder* connections) override {
        m_pServer = server;
        m_pConnections = connections;
    }
    CHttpServer* GetServer() const { return m_pServer; }

    // Shuts the connection being answered (a thread replaced for its lifetime
    // finishes its answer instead).
    void AbortConnection() override;
    // Takes over the connection of a kind-1 request, answers its request,
    // then hands it back to the poller when kept alive, else closes it.
    bool ProcessRequest(CPoolRequest& request) override;

    // Canned responses; each returns the body length sent and logs the response.
    virtual long ReturnErrorMessage(int status);
    virtual long ReturnRedirect(const std::string& url);
    virtual long ReturnDeletedPage(const std::string& file);
    virtual long ReturnAuthenticationRequest(const std::string& realm);
    // A 401 that asks for Basic credentials whatever the server's own
    // authentication settings say.
    long ReturnBasicChallenge(const std::string& realm);
    // For plain HTTP that reached the HTTPS port: a 301 to the same address
    // over https when the request named its host, else a 400 that says so.
    long ReturnHttpsRequired();
    // One access-log line for the completed response: bodyLength is the
    // body the answer carries, logged as 0 for HEAD, which sends none.
    virtual void PostLog(int status, long bodyLength);

    // A 200 response for a memory body, typed by the MIME map from LocalPath.
    virtual void TransmitBuffer(const void* body, std::size_t length, bool forceExpiry);
    // Header and body (only the header for HEAD); false when the send failed.
    virtual bool TransmitBuffer(CEventSocket& socket, const CResponseHeader& header,
                                const void* body, std::size_t length, unsigned timeoutMs);
    // The file's first fileSize bytes, exactly, after the header; the file
    // goes along with the answer.
    virtual bool TransmitFile(CEventSocket& socket, const CResponseHeader& header, CLocalFile& file,
                              uint32_t fileSize, unsigned timeoutMs);
    // The same for a file whose bytes are in memory (read whole or kept).
    bool TransmitFile(CEventSocket& socket, const CResponseHeader& header,
                      std::shared_ptr<const std::vector<std::uint8_t>> bytes, unsigned timeoutMs);
    // An empty answer that sends as this server's settings say.
    std::unique_ptr<CPendingAnswer> NewAnswer() const;
    // Sends what the socket takes of the answer now; the rest goes to the
    // poller with the connection once the request is done, so no worker
    // waits on a client that does not read. False (reported with
    // failureFormat, "...Error:%d") when the send failed: the connection is
    // then closed after this answer.
    bool SendAnswer(CEventSocket& socket, std::unique_ptr<CPendingAnswer> answer,
                    const char* failureFormat);

    // The request parsed (RequestParser.h) and its path resolved
    // (LocalPathResolver.h) with the server's settings; ParseRequestText
    // false is answered with 400.
    virtual bool ResolveLocalPath(const std::string& path, std::string* localPath,
                                  std::string* extraPath, bool* isDirectory,
                                  CHttpDirectory** directory, std::size_t* matchedPathLength,
                                  std::size_t* matchedLocalLength);
    virtual bool ParseRequestText();
    // Asked once per connection, before its first request is answered.
    virtual bool AdmitConnection() { return true; }
    virtual CHttpDirectory* LookupDirectory(const std::string& alias);
    // Answers the request that has arrived on the connection.
    virtual void HandleClient();

    CHttpClient();
    ~CHttpClient() override;

    CClientRequest& Request() { return m_Request; }
    CEventSocket& Socket() { return m_Socket; }
    bool KeepConnection() const { return m_bKeepConnection; }
    const CHttpServerConfig& Settings() const;
    // Status, Date, Server and Allow: how every answer's header begins.
    void AddCommonHeader(CResponseHeader& header, int status, const SystemTime& now) const;

protected:
    // The program's own pages, tried before the directories for POST, GET and
    // HEAD. True when the request was answered here.
    virtual bool ServeProgramPage() { return false; }
    // The program's own DELETE addresses, tried before the file server's
    // DELETE and whether or not it deletes files. True when answered here.
    virtual bool ServeProgramDelete() { return false; }
    // Pages that check a login of their own, Basic credentials included:
    // they are answered without the server's logon (no system account is
    // tried with their credentials) and without its anonymous-access rule.
    virtual bool ChecksItsOwnLogin() const { return false; }
    // The log line's unit name.
    virtual const char* LogUnit() const { return "HttpClient"; }
    void ReportError(const std::string& message);
    // The client the access log names: the peer, or the client a trusted
    // reverse proxy forwards for.
    std::string LoggedClient() const;
    // True when the client is locked out for failed logons (LogonLockout.h):
    // the request is then refused without a check, and its answer writes no
    // access-log line.
    bool RefuseInLockout();
    // A refused logon (Basic, or an image, stream or WAP login); the one that
    // starts a lockout is reported, once per lockout.
    void CountFailedLogon();
    // An answer that did not go out whole leaves the connection unfit for
    // the next: it is closed once the request is done.
    void EndAfterThisAnswer() { m_bKeepConnection = false; }
    // Sends all of the bytes or reports the failure with failureFormat ("...Error:%d").
    bool SendOrReport(CEventSocket& socket, const void* data, std::size_t length,
                      unsigned timeoutMs, const char* failureFormat);

    CHttpServer* m_pServer = nullptr;  // not owned
    IConnectionHolder* m_pConnections = nullptr;  // not owned: the server's poller
    CClientRequest m_Request;
    bool m_bKeepConnection = false;
    bool m_bPlainOnTlsPort = false;  // the request came in plain text to the TLS port
    CEventSocket m_Socket;  // the connection being served
    // A live stream whose head is out: once the request is done, the
    // connection goes to the poller inside it instead of being kept or closed.
    std::unique_ptr<CStreamConnection> m_pStartedStream;
    // An answer the socket did not take whole: the poller sends the rest.
    std::unique_ptr<CPendingAnswer> m_pPendingAnswer;

private:
    // The connection's first request: host look-up and admission. False when
    // the connection was refused (answered with 400).
    bool BeginConnection(CAcceptedConnection& connection);
    // Answers the connection's complete request. True when the connection is
    // kept alive and still this worker's; false when it closed, or went to
    // the poller with a stream or the rest of its answer.
    bool AnswerRequest(std::unique_ptr<CAcceptedConnection>& connection);
    // Reads the client's next request on a connection just answered: what is
    // there, or what comes while the worker may wait a moment for it
    // (CLingerGate).
    CPolledConnection::ReadStep ReadNextRequest(CAcceptedConnection& connection);
    // False (the connection left as it is) while the server stops.
    bool AttachSocket(CEventSocket& from);
    void DetachSocket(CEventSocket& to);

    void ServeRequest();
    void Dispatch();
    void HandleDelete();
    // Whether the resolved file is the root folder's index.wml, which only the
    // WAP switch lets out.
    bool IsWapIndex(const std::string& localPath);
    void ResetRequest();
    void DrainBeforeClose();
    void LogOn();
    void LogOff();
    // Keep-Alive, Content-Length and the answer's one Content-Type.
    void AddClosingHeader(CResponseHeader& header, std::size_t length,
                          const char* contentType) const;
    long SendCannedResponse(CResponseHeader& header, const char* body, std::size_t length,
                            int status, const char* contentType = "text/html");

    std::mutex m_csSocket;  // guards m_Socket's handle against AbortConnection
};

// The worker the program's server creates.
class CMyHttpClient : public CHttpClient {
public:
    static CThreadPoolClient* CreateObject() { return new CMyHttpClient; }

protected:
    // The image endpoints ("/image ", "/image.png", "/image.wml",
    // "/image.xhtml", "/image.chtml") and the players' addresses
    // ("/stream.mjpg", "/snapshot.jpg"): the newest picture to whoever names
    // the server's user and password. True when the path is one of them.
    bool ServeProgramPage() override;
    // Ending a WebRTC session: DELETE /whep/<session>.
    bool ServeProgramDelete() override;
    // The players' addresses and the WHEP addresses.
    bool ChecksItsOwnLogin() const override;
    const char* LogUnit() const override { return "MyHttpClient"; }

private:
    // A player's address: its login (PlayerLogin.h), then the stream or the picture.
    void ServePlayerAddress(const ImageEndpoint& endpoint);
    // The player login read as the endpoint reads its query, against the web
    // login and the lockout; request gets the user and size asked for. False
    // when refused, which is answered here: 401, with the Basic challenge
    // unless the query named the login.
    bool CheckPlayerLogin(const ImageEndpoint& endpoint, ImageRequest& request);
    // WHEP (WhepEndpoint.cpp): the browser's offer answered with a WebRTC
    // session, and a session ended.
    void ServeWhepOffer();
    void ServeWhepDelete(const std::string& sessionId);
    // The head of a live stream, whose parts the poller then writes.
    void ServeStream(const ImageEndpoint& endpoint, const ImageRequest& request);
    void SendPicture(const ImageEndpoint& endpoint, const std::vector<std::uint8_t>& picture);
};
