// Reading one request from a connection.
#include <cstring>

#include "ClientRequest.h"
#include "HttpText.h"
#include "Sync.h"
#include "TcpSocket.h"
#include "ThreadPoolClient.h"

namespace {

constexpr unsigned kPollingStepMs = 250;

void Terminate(CClientRequest& request) { request.RequestBuffer[request.RequestBytes] = '\0'; }

// The last Content-Length among the complete lines of the buffer; -1 when none.
long DeclaredLength(const char* data, std::size_t size) {
    long declared = -1;
    const char* line = data;
    const char* end = data + size;
    for (;;) {
        const char* lineEnd = static_cast<const char*>(memmem(line, end - line, "\r\n", 2));
        if (lineEnd == nullptr) break;
        std::string name, value;
        if (CEventSocket::SplitHeaderLine(std::string(line, lineEnd), &name, &value) &&
            EqualsNoCase(name, "Content-Length")) {
            declared = LeadingNumber(value);
        }
        line = lineEnd + 2;
    }
    return declared;
}

}  // namespace

bool CEventSocket::SplitHeaderLine(const std::string& line, std::string* name, std::string* value) {
    return ::SplitHeaderLine(line, name, value);
}

CEventSocket::ReadStep CEventSocket::ReceiveMore(CClientRequest& request, std::size_t step,
                                                 long* expectedTotal) {
    std::vector<char>& buffer = request.RequestBuffer;
    if (*expectedTotal >= 0 && request.RequestBytes >= *expectedTotal) return ReadStep::Complete;
    const std::size_t room = buffer.size() - request.RequestBytes - 1;
    try {
        std::size_t got = Receive(buffer.data() + request.RequestBytes, room);
        request.RequestBytes += static_cast<uint32_t>(got);
        Terminate(request);
        if (got == room) buffer.resize(buffer.size() + step);
    } catch (const CWSocketException&) {
        Terminate(request);
        return ReadStep::Failed;
    }
    const char* data = buffer.data();
    const char* blank = static_cast<const char*>(memmem(data, request.RequestBytes, "\r\n\r\n", 4));
    if (blank == nullptr || static_cast<std::size_t>(blank - data) > kMaxHeadBytes) {
        // A head that never ends must not grow the buffer without bound.
        if (request.RequestBytes > kMaxHeadBytes) {
            request.TooLarge = true;
            return ReadStep::Failed;
        }
        return ReadStep::NeedMore;
    }
    long declared = DeclaredLength(data, request.RequestBytes);
    if (declared < 0) return ReadStep::Complete;
    if (declared > kMaxBodyBytes) {
        request.TooLarge = true;
        return ReadStep::Failed;
    }
    *expectedTotal = (blank - data) + 4 + declared;
    return request.RequestBytes >= *expectedTotal ? ReadStep::Complete : ReadStep::NeedMore;
}

bool CEventSocket::ReadRequestWithTimer(CClientRequest& request, unsigned idleTimeoutMs,
                                        std::size_t step, CThreadPoolClient& /*worker*/,
                                        CTimer& idleTimer, CWaitable& stopEvent) {
    request.RequestBuffer.assign(step, '\0');
    request.RequestBytes = 0;
    long expectedTotal = -1;
    CFdWaitable socketEvent(m_hSocket);
    for (;;) {
        if (WaitForAny({&socketEvent, &idleTimer, &stopEvent}, kInfinite) != 0) {
            Terminate(request);
            return false;
        }
        idleTimer.Arm(idleTimeoutMs);
        ReadStep result = ReceiveMore(request, step, &expectedTotal);
        if (result != ReadStep::NeedMore) return result == ReadStep::Complete;
    }
}

bool CEventSocket::ReadRequestPolling(CClientRequest& request, unsigned idleTimeoutMs,
                                      std::size_t step, CThreadPoolClient& worker) {
    request.RequestBuffer.assign(step, '\0');
    request.RequestBytes = 0;
    long expectedTotal = -1;
    uint32_t lastData = TickCountMs();
    for (;;) {
        if (TickCountMs() - lastData > idleTimeoutMs || worker.IsStopRequested()) {
            Terminate(request);
            return false;
        }
        try {
            if (!IsReadable(kPollingStepMs)) continue;
        } catch (const CWSocketException&) {
            Terminate(request);
            return false;
        }
        ReadStep result = ReceiveMore(request, step, &expectedTotal);
        lastData = TickCountMs();
        if (result != ReadStep::NeedMore) return result == ReadStep::Complete;
    }
}
