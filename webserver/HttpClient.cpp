#include "HttpClient.h"

#include <memory>

bool CHttpClient::ProcessRequest(CPoolRequest& request) {
    std::unique_ptr<CAcceptedConnection> connection(
        static_cast<CAcceptedConnection*>(request.m_pData));
    if (!connection) return true;
    m_Socket.Attach(connection->m_Socket.Detach());
    m_ClientAddress = connection->m_ClientAddress;
    HandleClient();
    m_Socket.Close();
    return true;
}
