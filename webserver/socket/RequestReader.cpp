// Reading one request from a connection.
#include <cstring>

#include "ClientRequest.h"
#include "HttpText.h"
#include "TcpSocket.h"
#include "NetErrors.h"

namespace {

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

CEventSocket::ReadStep CEventSocket::ReadAvailable(CClientRequest& request, std::size_t step,
                                                   long* expectedTotal) {
    std::vector<char>& buffer = request.RequestBuffer;
    // Allocated with the first byte, so an idle connection holds no buffer.
    if (buffer.empty()) {
        buffer.assign(step, '\0');
        request.RequestBytes = 0;
    }
    if (*expectedTotal >= 0 && request.RequestBytes >= *expectedTotal) return ReadStep::Complete;
    // A TLS record is decrypted whole: what did not fit stays in the session,
    // where no readiness of the socket would announce it.
    do {
        const std::size_t room = buffer.size() - request.RequestBytes - 1;
        try {
            std::size_t got = Receive(buffer.data() + request.RequestBytes, room);
            request.RequestBytes += static_cast<uint32_t>(got);
            Terminate(request);
            if (got == room) buffer.resize(buffer.size() + step);
        } catch (const CWSocketException& e) {
            Terminate(request);
            // Readiness can be reported for data that another read already took.
            return e.m_nWinsockError == kWsaEwouldblock ? ReadStep::NeedMore : ReadStep::Failed;
        }
    } while (HasBufferedInput() && request.RequestBytes <= kMaxHeadBytes + kMaxBodyBytes);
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
