// WHEP: the browser's SDP offer posted with the live stream's login, answered
// with a WebRTC session that holds a stream slot until it ends; and the
// session ended by DELETE.
#include <cctype>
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

// A refused offer's answer: the status and one line of plain text saying
// why, for the person whose browser sent it (the viewer page falls back to
// MJPEG on any refusal). The reason is our own text, but webrtcbin's words
// may be part of it: it goes out as one line of printable characters, kept
// short.
void RefuseOffer(CHttpClient& client, int status, const std::string& reason) {
    constexpr std::size_t kMaxReason = 300;
    std::string body;
    for (const char c : reason.substr(0, kMaxReason)) {
        body += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    if (!body.empty()) body[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));
    body += ".\n";
    CResponseHeader header;
    client.AddCommonHeader(header, status, CurrentSystemTime());
    if (client.KeepConnection()) header.AddKeepAlive();
    header.AddContentLength(static_cast<long>(body.size()));
    header.AddContentType("text/plain; charset=utf-8");
    client.TransmitBuffer(client.Socket(), header, body.data(), body.size(),
                          static_cast<unsigned>(client.Settings().WritableTimeout));
    client.PostLog(status, static_cast<long>(body.size()));
}

}  // namespace

void CMyHttpClient::ServeWhepOffer() {
    ImageRequest login;
    if (!CheckPlayerLogin(WhepLoginEndpoint(), login)) return;
    const std::string_view offer(m_Request.Body ? m_Request.Body : "", m_Request.BodyBytes);
    if (!IsSdpType(m_Request.BodyType)) {
        RefuseOffer(*this, 400, "the offer must be sent as Content-Type application/sdp");
        return;
    }
    if (!LooksLikeSdpOffer(offer)) {
        RefuseOffer(*this, 400,
                    "the body is no SDP offer (text from \"v=0\" with a media line, at most " +
                        std::to_string(kMaxWhepOfferBytes / 1024) + " KiB)");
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
                RefuseOffer(*this, 400, answer.error);
                break;
            case IWhepSessions::Answer::Outcome::Failed:
                ReportError("CMyHttpClient::ServeWhepOffer, No WebRTC session: " + answer.error);
                ReturnErrorMessage(500);
                break;
            default: ReturnErrorMessage(503); break;
        }
        return;
    }

    // A browser that gave up while the answer was made (closed its tab, timed
    // out) never learns of the session: it would run until its idle time-out,
    // holding a stream place and the encoder.
    if (m_Socket.PeerHasLeft()) {
        record->NoSession();  // nothing was served: no access-log line
        sessions->End(answer.sessionId);
        ReportError("CMyHttpClient::ServeWhepOffer, The client left before its answer; its "
                    "session was ended");
        EndAfterThisAnswer();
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
