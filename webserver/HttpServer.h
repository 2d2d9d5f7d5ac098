#pragma once
// The running web server: the listener thread opens the listening socket,
// starts the worker pool and the connection poller, and accepts connections;
// the poller hands each complete request to the pool.
// It also holds what the workers share: settings, error pages, the picture.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CPictureStore.h"
#include "ConnectionPoller.h"
#include "FileCache.h"
#include "IPictureSource.h"
#include "Logon.h"
#include "LogonLockout.h"
#include "Sync.h"
#include "ThreadPool.h"
#include "WhepGate.h"

class LogXML;
struct CHttpServerConfig;

class CHttpServer : public IPictureSource {
public:
    CHttpServer();
    virtual ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // Returns once the listener accepts connections (true) or has failed. On
    // the UI thread it keeps showing message boxes asked for meanwhile, so a
    // listener that reports a failure in a box does not wait for it forever.
    virtual bool Start(CHttpServerConfig* settings);
    // Ends the listener (which stops the pool and closes its socket); true
    // always, also when nothing runs.
    virtual bool Stop();
    // Waits for the listener to end; false (reported) when none runs.
    virtual bool Wait();
    virtual void OnError(const std::string& message);

    // Body of the page for an error status (302, 400, 401, 404 have their
    // own, every other status shares one); null and 0 when it is missing.
    virtual const char* GetErrorBody(int status, std::size_t* length) const;
    virtual const char* GetDeletedBody(std::size_t* length) const;

    CHttpServerConfig* GetSettings() const { return m_pSettings; }
    LogXML* GetLog() const { return m_pLog; }
    const LogonToken* GetImpersonationToken() const { return m_pImpersonationToken.get(); }

    // The program's own login (user name and password digest) and WAP switch,
    // set once before the first connection is served.
    void SetLogin(const std::string& userName, const std::string& password, bool wap);
    const std::string& GetUserName() const { return m_sUserName; }
    const std::string& GetPassword() const { return m_sPassword; }
    bool GetWap() const { return m_bWap; }

    // Replaced by the UI thread on every frame; read, never copied, by the
    // image responses.
    // The live streams are woken for it.
    void SetPicture(std::shared_ptr<const Image> picture, int frameHeight, int frameWidth);
    SharedFrame CurrentFrame() const override { return m_Picture.CurrentFrame(); }

    // Client addresses that failed to log on too often; used by every worker.
    CLogonLockout& GetLogonLockout() { return m_LogonLockout; }
    // Small files sent before; used by every worker.
    CFileCache& GetFileCache() { return m_FileCache; }
    // The WebRTC sessions the WHEP address hands offers to; used by every worker.
    CWhepGate& GetWhep() { return m_Whep; }
    // From the end of accepting until the next Start; workers then answer nothing more.
    bool IsStopping() const { return m_bStopping.load(); }

    CThreadPool m_ThreadPool;

protected:
    virtual void ListenSocketFunction();
    virtual void LoadHTMLResources();
    virtual void FreeHTMLResources();
    // The HTML page `id` of the resource library, or false when missing.
    virtual bool LoadHTMLResource(int id, std::string& body);

    LogXML* m_pLog = nullptr;  // not owned
    CHttpServerConfig* m_pSettings = nullptr;  // not owned; set by Start

private:
    void ReportAndFail(const std::string& message);
    void Accept(class CEventSocket& listener);
    // False (reported) when the connection cannot carry TLS; it is closed then.
    bool StartTls(CPolledConnection& connection);
    // One access-log line for a connection whose TLS handshake failed.
    void LogFailedHandshake(const CPolledConnection& connection, const std::string& reason);
    bool PostToWorkers(CPolledConnection* connection);
    void AbortAnswers();

    std::unique_ptr<std::thread> m_pListenThread;  // guarded by m_csListenThread
    std::mutex m_csListenThread;
    CEvent m_evtStarted;
    CEvent m_evtRequestStop;
    bool m_bListenerStartResult = false;  // written by the listener before m_evtStarted
    bool m_bOutOfDescriptors = false;     // listener thread only: the last accept lacked one
    LogonTokenPtr m_pImpersonationToken;       // set before the first accept
    std::string m_sMovedBody, m_sBadRequestBody, m_sUnauthorizedBody, m_sNotFoundBody,
        m_sOtherErrorBody, m_sDeletedBody;
    CPictureStore m_Picture;  // holds the picture lock
    CLogonLockout m_LogonLockout;
    CFileCache m_FileCache;
    CWhepGate m_Whep;
    // Holds the connections no worker is answering; runs while the listener
    // accepts. Workers give connections back to it.
    CConnectionPoller m_Poller;
    std::atomic<bool> m_bStopping{false};
    std::string m_sUserName;
    std::string m_sPassword;
    bool m_bWap = false;
};
