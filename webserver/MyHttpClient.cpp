#include "HttpClient.h"
#include "HttpServer.h"
#include "ImageEndpoints.h"

bool CMyHttpClient::ServeProgramPage() {
    const ImageEndpoint* endpoint = FindImageEndpoint(m_Request.Path);
    if (endpoint == nullptr) return false;
    // Image, stream and WAP logins count in the lockout like Basic logons.
    if (RefuseInLockout()) {
        ReturnErrorMessage(401);
        return true;
    }
    if (endpoint->delivery == ImageDelivery::Stream) {
        ServeStream(*endpoint);
        return true;
    }
    const ImageAnswer answer = AnswerImageRequest(
        *endpoint, m_Request.Query, m_pServer->GetUserName(), m_pServer->GetPassword(), *m_pServer);
    if (answer.status == 401) CountFailedLogon();
    if (answer.status != 200) {
        ReturnErrorMessage(answer.status);
        return true;
    }
    // The MIME map names the type by this file name.
    m_Request.LocalPath = endpoint->localPath;
    TransmitBuffer(answer.body->data(), answer.body->size(), true);
    return true;
}
