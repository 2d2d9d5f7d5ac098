// Reading one request from a connection.
#include <cstring>

#include "AcceptedConnection.h"
#include "HttpText.h"
#include "NetErrors.h"

namespace {

// The request buffer starts with one step and grows by whole steps.
constexpr std::size_t kReadStep = 4096;

void Terminate(CClientRequest& request) {
    request.RequestBuffer[request.RequestBytes] = '\0';
}

// The last Content-Length among the complete lines of the buffer; -1 when none.
long DeclaredLength(const char* data, std::size_t size) {
    long declared = -1;
    const char* line = data;
    const char* end = data + size;
    for (;;) {
        const char* lineEnd = static_cast<const char*>(memmem(line, end - line, "\r\n", 2));
        if (lineEnd == nullptr) break;
        std::string name, value;
        if (SplitHeaderLine(std::string(line, lineEnd), &name, &value) &&
            EqualsNoCase(name, "Content-Length")) {
            declared = LeadingNumber(value);
        }
        line = lineEnd + 2;
    }
    return declared;
}

}  // namespace

CPolledConnection::ReadStep CAcceptedConnection::ReadAvailable() {
    CClientRequest& request = m_Request;
    std::vector<char>& buffer = request.RequestBuffer;
    // Allocated with the first byte, so an idle connection holds no buffer.
    if (buffer.empty()) {
        buffer.assign(kReadStep, '\0');
        request.RequestBytes = 0;
    }
    if (m_ExpectedTotal >= 0 && request.RequestBytes >= m_ExpectedTotal) return ReadStep::Complete;
    // A TLS record is decrypted whole: what did not fit stays in the session,
    // where no readiness of the socket would announce it.
    do {
        const std::size_t room = buffer.size() - request.RequestBytes - 1;
        try {
            std::size_t got = m_Socket.Receive(buffer.data() + request.RequestBytes, room);
            request.RequestBytes += static_cast<uint32_t>(got);
            Terminate(request);
            if (got == room) buffer.resize(buffer.size() + kReadStep);
        } catch (const CWSocketException& e) {
            Terminate(request);
            // Readiness can be reported for data that another read already took.
            return e.m_nWinsockError == kWsaEwouldblock ? ReadStep::NeedMore : ReadStep::Failed;
        }
    } while (m_Socket.HasBufferedInput() && request.RequestBytes <= kMaxHeadBytes + kMaxBodyBytes);
    const char* data = buffer.data();
    const char* blank = static_cast<const char*>(memmem(data, request.RequestBytes, "\r\n\r\n", 4));
    if (blank == nullptr || static_cast<std::size_t>(blank - data) > kMaxHeadBytes) {
        // A head that never ends must not grow the buffer without bound.
        if (request.RequestBytes > kMaxHeadBytes) {
            request.TooLarge = true;
            return ReadStep::Complete;
        }
        return ReadStep::NeedMore;
    }
    long declared = DeclaredLength(data, request.RequestBytes);
    if (declared < 0) return ReadStep::Complete;
    if (declared > kMaxBodyBytes) {
        request.TooLarge = true;
        return ReadStep::Complete;
    }
    m_ExpectedTotal = (blank - data) + 4 + declared;
    return request.RequestBytes >= m_ExpectedTotal ? ReadStep::Complete : ReadStep::NeedMore;
}
