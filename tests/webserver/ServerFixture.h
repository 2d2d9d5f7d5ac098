#pragma once
// A server on 127.0.0.1 with a test worker, and the log it reports to.
#include <sys/socket.h>

#include <string>
#include <thread>

#include "HttpClient.h"
#include "HttpServerConfig.h"
#include "MyHttpServer.h"
#include "TestSupport.h"

namespace lhtest {

// Answers "served\n" to every request, then keeps the connection until the
// pool asks it to stop (or two seconds pass), so tests can keep every worker
// busy. A connection reaches a worker once its request has arrived.
class HoldingWorker : public CHttpClient {
public:
    static CThreadPoolClient* CreateObject() { return new HoldingWorker; }
    void HandleClient() override {
        m_Socket.SendWithTimeout("served\n", 7, 1000);
        for (int i = 0; i < 400 && !IsStopRequested() && !m_Socket.IsReadable(5); ++i) {
        }
    }
};

// A client that has sent a request, so that the server hands it to a worker.
inline int ConnectWithRequest(uint16_t port) {
    int client = ConnectLoopback(port);
    if (client >= 0) SendAll(client, "GET / HTTP/1.0\r\n\r\n");
    return client;
}

inline CHttpServerConfig LoopbackSettings(int poolSize = 2) {
    CHttpServerConfig settings;
    settings.Port = FreeLoopbackPort();
    settings.Bind = true;
    settings.BindAddress = "127.0.0.1";
    settings.ClientClass = &HoldingWorker::CreateObject;
    settings.ThreadPoolSize = poolSize;
    return settings;
}

}  // namespace lhtest
