#include <optional>

#include "BasicAuthorization.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "ImageEndpoints.h"
#include "PlayerLogin.h"
#include "Snapshot.h"
#include "WhepAddress.h"

bool CMyHttpClient::ServeProgramPage() {
    if (m_Request.Method == kMethodPost && IsWhepOfferPath(m_Request.Path)) {
        ServeWhepOffer();
        return true;
    }
    const ImageEndpoint* endpoint = FindImageEndpoint(m_Request.Path);
    if (endpoint == nullptr) return false;
    if (endpoint->playerLogin) {
        ServePlayerAddress(*endpoint);
        return true;
    }
    // Image and WAP logins count in the lockout like Basic logons.
    if (RefuseInLockout()) {
        ReturnErrorMessage(401);
        return true;
    }
    const ImageAnswer answer = AnswerImageRequest(
        *endpoint, m_Request.Query, m_pServer->GetUserName(), m_pServer->GetPassword(), *m_pServer);
    if (answer.failedLogon) CountFailedLogon();
    if (answer.status != 200) {
        ReturnErrorMessage(answer.status);
        return true;
    }
    SendPicture(*endpoint, *answer.body);
    return true;
}

bool CMyHttpClient::ChecksItsOwnLogin() const {
    if (m_Request.Method == kMethodPost && IsWhepOfferPath(m_Request.Path)) return true;
    if (m_Request.Method == kMethodDelete && WhepSessionOf(m_Request.Path)) return true;
    const ImageEndpoint* endpoint = FindImageEndpoint(m_Request.Path);
    return endpoint != nullptr && endpoint->playerLogin;
}

bool CMyHttpClient::ServeProgramDelete() {
    const std::optional<std::string> session = WhepSessionOf(m_Request.Path);
    if (!session) return false;
    ServeWhepDelete(*session);
    return true;
}

bool CMyHttpClient::CheckPlayerLogin(const ImageEndpoint& endpoint, ImageRequest& request) {
    const auto header = m_Request.Headers.find("AUTHORIZATION");
    const std::optional<BasicAuthorization> authorization =
        header == m_Request.Headers.end() ? std::nullopt : ParseBasicAuthorization(header->second);
    const PlayerLoginKind kind = PlayerLoginKindOf(m_Request.Query, authorization);
    // A refused query login is answered as the image endpoints answer it;
    // otherwise the challenge makes players and browsers ask for the login.
    auto refuse = [&] {
        if (kind == PlayerLoginKind::Query) {
            ReturnErrorMessage(401);
        } else {
            ReturnBasicChallenge(kPlayerRealm);
        }
    };
    if (RefuseInLockout()) {
        refuse();
        return false;
    }
    const bool granted = PlayerLoginMatches(kind, endpoint, m_Request.Query, authorization,
                                            m_pServer->GetUserName(), m_pServer->GetPassword(),
                                            request);
    if (kind == PlayerLoginKind::Basic) {
        // The access log names the web login's user; the password goes no further.
        m_Request.UserName = request.userName;
        m_Request.UserPassword.clear();
    }
    if (!granted) {
        // A request without any login is how a player learns it must send
        // one: only a login that was tried counts as failed.
        if (request.loginGiven) CountFailedLogon();
        refuse();
        return false;
    }
    return true;
}

void CMyHttpClient::ServePlayerAddress(const ImageEndpoint& endpoint) {
    ImageRequest request;
    if (!CheckPlayerLogin(endpoint, request)) return;
    if (endpoint.delivery == ImageDelivery::Stream) {
        ServeStream(endpoint, request);
        return;
    }
    const SnapshotBytes body =
        CachedSnapshot(*m_pServer, endpoint.format, request.width, request.height);
    if (body->empty()) {
        ReturnErrorMessage(400);  // no frame yet, or a failed encode
        return;
    }
    SendPicture(endpoint, *body);
}

void CMyHttpClient::SendPicture(const ImageEndpoint& endpoint,
                                const std::vector<std::uint8_t>& picture) {
    // The MIME map names the type by this file name.
    m_Request.LocalPath = endpoint.localPath;
    TransmitBuffer(picture.data(), picture.size(), true);
}
