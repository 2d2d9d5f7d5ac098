// Reading one request from a connection.
#include <cstring>
#include <string_view>

#include "AcceptedConnection.h"
#include "HttpText.h"
#include "NetErrors.h"
#include "RequestParser.h"

namespace {

// The request buffer starts with one step and grows by whole steps.
constexpr std::size_t kReadStep = 4096;
// "\r\n\r\n" may straddle the end of what was searched before.
constexpr std::size_t kBlankLineOverlap = 3;

void Terminate(CClientRequest& request) {
    request.RequestBuffer[request.RequestBytes] = '\0';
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
    // What came behind the previous request may be a whole request already.
    const ReadStep buffered = Examine();
    if (buffered != ReadStep::NeedMore) return buffered;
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
            // Readiness can be reported for data that another read already took,
            // and a worker looks for a next request that may not have come.
            if (e.m_nWinsockError != kWsaEwouldblock) return ReadStep::Failed;
            // A connection waiting for its next request holds no buffer.
            if (request.RequestBytes == 0) std::vector<char>().swap(buffer);
            return ReadStep::NeedMore;
        }
    } while (m_Socket.HasBufferedInput() && request.RequestBytes <= kMaxHeadBytes + kMaxBodyBytes);
    return Examine();
}

CPolledConnection::ReadStep CAcceptedConnection::Examine() {
    CClientRequest& request = m_Request;
    if (m_ExpectedTotal < 0 && !TakeHead()) {
        // A head that never ends must not grow the buffer without bound.
        if (request.RequestBytes <= kMaxHeadBytes) return ReadStep::NeedMore;
        request.TooLarge = true;
        return ReadStep::Complete;
    }
    if (request.TooLarge) return ReadStep::Complete;
    if (request.RequestBytes < static_cast<std::size_t>(m_ExpectedTotal)) return ReadStep::NeedMore;
    KeepWhatFollows();
    return ReadStep::Complete;
}

bool CAcceptedConnection::TakeHead() {
    CClientRequest& request = m_Request;
    // Only what arrived since the last search is searched, so a head that
    // trickles in costs time in proportion to its bytes.
    if (request.RequestBytes <= m_HeadSearchedTo) return false;
    const char* data = request.RequestBuffer.data();
    const std::size_t from =
        m_HeadSearchedTo > kBlankLineOverlap ? m_HeadSearchedTo - kBlankLineOverlap : 0;
    m_HeadSearchedTo = request.RequestBytes;
    m_BytesExamined += request.RequestBytes - from;
    const char* blank = static_cast<const char*>(
        memmem(data + from, request.RequestBytes - from, "\r\n\r\n", 4));
    if (blank == nullptr) return false;
    const std::size_t headBytes = static_cast<std::size_t>(blank - data) + 4;
    if (headBytes - 4 > kMaxHeadBytes) {
        request.TooLarge = true;
        return true;
    }
    // Read once, from the head alone: the body is the client's data, never
    // looked at here.
    m_BytesExamined += headBytes;
    const long declared = CRequestParser::DeclaredBodyLength(std::string_view(data, headBytes));
    if (declared > kMaxBodyBytes) {
        request.TooLarge = true;
        return true;
    }
    // Without a usable length the request ends at its head (one that is not
    // a number is refused by the parser).
    m_ExpectedTotal = static_cast<long>(headBytes) + (declared > 0 ? declared : 0);
    return true;
}

void CAcceptedConnection::KeepWhatFollows() {
    CClientRequest& request = m_Request;
    const std::size_t total = static_cast<std::size_t>(m_ExpectedTotal);
    m_NextRequestStart.assign(request.RequestBuffer.data() + total,
                              request.RequestBuffer.data() + request.RequestBytes);
    request.RequestBytes = static_cast<uint32_t>(total);
    Terminate(request);
}

void CAcceptedConnection::BeginNextRequest(CClientRequest next) {
    m_Request = std::move(next);
    m_ExpectedTotal = -1;
    m_HeadSearchedTo = 0;
    if (m_NextRequestStart.empty()) return;
    std::vector<char>& buffer = m_Request.RequestBuffer;
    // Whole steps, with room for a read beyond what is kept.
    buffer.assign((m_NextRequestStart.size() / kReadStep + 1) * kReadStep, '\0');
    std::memcpy(buffer.data(), m_NextRequestStart.data(), m_NextRequestStart.size());
    m_Request.RequestBytes = static_cast<uint32_t>(m_NextRequestStart.size());
    m_NextRequestStart.clear();
}
