// The live stream's request, its login checked: the stream limit,
// the response head and the first part; the poller writes the rest.
#include "ConnectionHolder.h"
#include "HttpClient.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"
#include "HttpText.h"
#include "ImageEndpoints.h"
#include "LoggedRequestLine.h"
#include "ResponseHeader.h"
#include "Snapshot.h"
#include "StreamConnection.h"
#include "StreamPart.h"

void CMyHttpClient::ServeStream(const ImageEndpoint& endpoint, const ImageRequest& request) {
    // Parts need a response head, which a request without a version cannot take.
    if (m_Request.Version <= kVersion09) {
        ReturnErrorMessage(400);
        return;
    }
    const CHttpServerConfig& settings = Settings();
    std::unique_ptr<CStreamSlots::Slot> slot =
        m_pConnections->StreamSlots().Reserve(settings.MaxStreams);
    if (!slot) {
        ReturnErrorMessage(503);
        return;
    }
    // The viewer sees the current frame at once instead of waiting for the
    // next; before the first frame the stream waits for it.
    const SharedFrame frame = m_pServer->CurrentFrame();
    SnapshotBytes first = CachedSnapshot(frame, endpoint.format, request.width, request.height);
    if (frame && first->empty()) {
        ReturnErrorMessage(400);  // a failed encode
        return;
    }

    m_bKeepConnection = false;
    const SystemTime now = CurrentSystemTime();
    CResponseHeader header;
    AddCommonHeader(header, 200, now);
    header.AddNoCache();
    header.AddExpires(now);
    header.AddContentType(StreamContentType());
    const bool headOnly = m_Request.Method == kMethodHead;
    const std::string head = header.GetData() + (headOnly ? std::string() : StreamBodyStart());
    const unsigned timeoutMs = static_cast<unsigned>(settings.WritableTimeout);
    const bool sent =
        SendOrReport(m_Socket, head.data(), head.size(), timeoutMs,
                     "CMyHttpClient::ServeStream, Failed to send the stream header, Error:%d");
    if (!sent || headOnly) {
        PostLog(200, 0);
        return;
    }
    StreamViewer viewer;
    viewer.client = LoggedClient();
    viewer.userName = LoggedUserName(m_Request);
    viewer.loggedLine = LoggedRequestLine(m_Request);
    viewer.width = request.width;
    viewer.height = request.height;
    viewer.writeTimeoutMs = timeoutMs;
    viewer.log = m_pServer->GetLog();
    viewer.logUnit = LogUnit();
    m_pStartedStream = std::make_unique<CStreamConnection>(std::move(viewer), std::move(slot));
    if (frame) m_pStartedStream->Offer(ComposeStreamPart(first, frame->CaptureTime()));
}
