// WHEP: the browser's SDP offer posted with the live stream's login, answered
// with a WebRTC session that holds a stream slot until it ends; and the
// session ended by DELETE.
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "AccessLog.h"
#include "ConnectionHolder.h"
#include "Format.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"
#include "HttpText.h"
#include "ImageEndpoints.h"
#include "LoggedRequestLine.h"
#include "ResponseHeader.h"
#include "WhepAddress.h"

namespace {

constexpr int kStatusCreated = 201;
constexpr int kStatusNoContent = 204;

// A session as the server sees it: the stream slot it holds and its
// access-log line, written once with the bytes it sent when it ends (the
// sessions' thread calls that), or dropped unwritten when the offer made no
// session.
class WhepSessionRecord {
public:
    WhepSessionRecord(std::unique_ptr<CStreamSlots::Slot> slot, LogXML* log, const char* unit,
                      std::string client, std::string userName, std::string loggedLine)
        : m_slot(std::move(slot)), m_log(log), m_unit(unit), m_client(std::move(client)),
          m_userName(std::move(userName)), m_loggedLine(std::move(loggedLine)) {}

    void Ended(std::uint64_t bytesSent) { Finish(bytesSent); }
    void NoSession() { Finish(std::nullopt); }

private:
    void Finish(std::optional<std::uint64_t> bytesSent) {
        std::lock_guard lock(m_lock);
        if (!m_slot) return;
        if (bytesSent && m_log != nullptr) {
            WriteAccessLogLine(*m_log, m_unit, m_client, m_userName, m_loggedLine, kStatusCreated,
                               static_cast<long>(*bytesSent));
        }
        m_slot.reset();
    }

    std::mutex m_lock;
    std::unique_ptr<CStreamSlots::Slot> m_slot;  // null once finished
    LogXML* m_log;
    const char* m_unit;
    std::string m_client;
    std::string m_userName;
    std::string m_loggedLine;
};

}  // namespace

void CMyHttpClient::ServeWhepOffer() {
    ImageRequest login;
    if (!CheckPlayerLogin(WhepLoginEndpoint(), login)) return;
    const std::string_view offer(m_Request.Body ? m_Request.Body : "", m_Request.BodyBytes);
    if (!IsSdpType(m_Request.BodyType) || !LooksLikeSdpOffer(offer)) {
        ReturnErrorMessage(400);
        return;
    }
    const CHttpServerConfig& settings = Settings();
    const std::shared_ptr<IWhepSessions> sessions = m_pServer->GetWhep().Sessions();
    if (!sessions) {
        ReturnErrorMessage(503);  // WebRTC does not run: the viewer falls back to MJPEG
        return;
    }
    // A WebRTC viewer counts against the live-stream limit like an MJPEG one.
    std::unique_ptr<CStreamSlots::Slot> slot =
        m_pConnections->StreamSlots().Reserve(settings.MaxStreams);
    std::unique_ptr<CStreamSlots::Slot> turn =
        slot ? m_pServer->GetWhep().TakeOfferTurn(settings.ThreadPoolSize) : nullptr;
    if (!turn) {
        ReturnErrorMessage(503);
        return;
    }
    auto record = std::make_shared<WhepSessionRecord>(std::move(slot), m_pServer->GetLog(), LogUnit(),
                                                      LoggedClient(), LoggedUserName(m_Request),
                                                      LoggedRequestLine(m_Request));
    const IWhepSessions::Answer answer = sessions->Offer(
        std::string(offer), [record](std::uint64_t bytesSent) { record->Ended(bytesSent); });
    turn.reset();
    if (answer.outcome != IWhepSessions::Answer::Outcome::Created) {
        record->NoSession();
        switch (answer.outcome) {
            case IWhepSessions::Answer::Outcome::BadOffer:
                ReportError("CMyHttpClient::ServeWhepOffer, Offer refused: " + answer.error);
                ReturnErrorMessage(400);
                break;
            case IWhepSessions::Answer::Outcome::Failed:
                ReportError("CMyHttpClient::ServeWhepOffer, No WebRTC session: " + answer.error);
                ReturnErrorMessage(500);
                break;
            default: ReturnErrorMessage(503); break;
        }
        return;
    }

    const SystemTime now = CurrentSystemTime();
    CResponseHeader header;
    AddCommonHeader(header, kStatusCreated, now);
    header.AddNoCache();
    header.AddLocation(std::string(kWhepPath) + "/" + answer.sessionId);
    if (m_bKeepConnection) header.AddKeepAlive();
    header.AddContentLength(static_cast<long>(answer.sdp.size()));
    header.AddContentType("application/sdp");
    // The session's line is written when it ends, with what it sent.
    if (!TransmitBuffer(m_Socket, header, answer.sdp.data(), answer.sdp.size(),
                        static_cast<unsigned>(settings.WritableTimeout))) {
        sessions->End(answer.sessionId);  // the browser never learnt of it
    }
}

void CMyHttpClient::ServeWhepDelete(const std::string& sessionId) {
    ImageRequest login;
    if (!CheckPlayerLogin(WhepLoginEndpoint(), login)) return;
    const std::shared_ptr<IWhepSessions> sessions = m_pServer->GetWhep().Sessions();
    if (!sessions || !sessions->End(sessionId)) {
        ReturnErrorMessage(404);
        return;
    }
    CResponseHeader header;
    AddCommonHeader(header, kStatusNoContent, CurrentSystemTime());
    if (m_bKeepConnection) header.AddKeepAlive();
    header.AddContentLength(0);
    TransmitBuffer(m_Socket, header, nullptr, 0, static_cast<unsigned>(Settings().WritableTimeout));
    PostLog(kStatusNoContent, 0);
}
