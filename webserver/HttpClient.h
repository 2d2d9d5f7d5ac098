#pragma once
// The worker of the web server's pool: serves each connection it is handed.
#include "TcpSocket.h"
#include "ThreadPoolClient.h"

class CHttpServer;

class CHttpClient : public CThreadPoolClient {
public:
    static CThreadPoolClient* CreateObject() { return new CHttpClient; }

    // Set by the listener before the worker's thread runs.
    void SetServer(CHttpServer* server) { m_pServer = server; }
    CHttpServer* GetServer() const { return m_pServer; }

    // Takes over the connection of a kind-1 request, serves it, closes it.
    bool ProcessRequest(CPoolRequest& request) override;
    virtual void HandleClient() {}

protected:
    CHttpServer* m_pServer = nullptr;  // not owned
    CEventSocket m_Socket;              // the connection being served
    SocketAddress m_ClientAddress;
};

// The worker the program's server creates.
class CMyHttpClient : public CHttpClient {
public:
    static CThreadPoolClient* CreateObject() { return new CMyHttpClient; }
};
