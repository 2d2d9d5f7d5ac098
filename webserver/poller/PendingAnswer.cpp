/*
 * Sends an answer front to back from a queue of memory pieces and file ranges, dropping what has
 * gone out, so a later Write resumes where the last one stopped. Write repeats single steps, each
 * routed by the kind of the front piece and by whether the socket runs TLS. Inside, a step's
 * return of 0 means that the socket is full, and failures are thrown; Write turns the two into
 * Blocked and Failed.
 */
#include "PendingAnswer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "KernelSend.h"
#include "NetErrors.h"

namespace {

// One full TLS record; the socket's own plain sends gain from the larger block too.
constexpr std::size_t kFileBlock = 16384;

}  // namespace

CPendingAnswer::CPendingAnswer(bool kernelSend, unsigned writeTimeoutMs)
    : m_kernelSend(kernelSend), m_writeTimeoutMs(writeTimeoutMs) {}

CPendingAnswer::~CPendingAnswer() = default;

void CPendingAnswer::AddBytes(const void* data, std::size_t length,
                              std::shared_ptr<const void> owner) {
    // An empty piece must not enter the queue: its step would send 0 bytes, which Write takes for
    // a full socket, and it would not be popped.
    if (length == 0) return;
    Piece piece;
    piece.owner = std::move(owner);
    piece.data = static_cast<const char*>(data);
    piece.length = length;
    m_pieces.push_back(std::move(piece));
}

void CPendingAnswer::AddFile(CLocalFile file, std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    Piece piece;
    piece.file = std::make_unique<CLocalFile>(std::move(file));
    piece.offset = offset;
    piece.left = length;
    m_pieces.push_back(std::move(piece));
}

void CPendingAnswer::KeepBorrowedBytes() {
    for (Piece& piece : m_pieces) {
        if (piece.file || piece.owner) continue;
        // data and length already stand at the first unsent byte, so just the rest is copied. The
        // new owner makes a second call skip this piece.
        auto copy = std::make_shared<const std::string>(piece.data, piece.length);
        piece.data = copy->data();
        piece.owner = std::move(copy);
    }
}

CPendingAnswer::Progress CPendingAnswer::Write(CEventSocket& socket) {
    try {
        while (!m_pieces.empty()) {
            const std::size_t sent = WriteStep(socket);
            if (sent == 0) return Progress::Blocked;
            m_progress = true;
        }
    } catch (const CWSocketException& e) {
        m_failureCode = e.m_nWinsockError;
        return Progress::Failed;
    }
    return Progress::Done;
}

bool CPendingAnswer::TakeProgress() {
    const bool progress = m_progress;
    m_progress = false;
    return progress;
}

void CPendingAnswer::Attach(std::unique_ptr<CPolledConnection> connection, bool keepAlive) {
    m_connection = std::move(connection);
    m_keepAlive = keepAlive;
}

std::size_t CPendingAnswer::WriteStep(CEventSocket& socket) {
    Piece& piece = m_pieces.front();
    // SendMemory may pop this piece, so piece must not be used after it.
    if (!piece.file) return SendMemory(socket);
    const std::size_t sent = m_kernelSend && !socket.IsTls() ? SendFileKernel(socket, piece)
                                                             : SendFileThroughSocket(socket, piece);
    if (piece.left == 0) m_pieces.pop_front();
    return sent;
}

std::size_t CPendingAnswer::SendMemory(CEventSocket& socket) {
    Piece& first = m_pieces.front();
    std::size_t sent;
    if (m_kernelSend && !socket.IsTls()) {
        // A head and the body that follows it in memory leave in one send.
        const bool secondInMemory = m_pieces.size() > 1 && !m_pieces[1].file;
        const Piece* second = secondInMemory ? &m_pieces[1] : nullptr;
        // True when something stays queued behind this send: a head followed by a file gives 2 >
        // 1, a head and body alone 2 > 2, which is false.
        const bool more = m_pieces.size() > (secondInMemory ? 2u : 1u);
        const long result =
            NetSendSome(socket.GetHandle(), first.data, first.length,
                        second ? second->data : nullptr, second ? second->length : 0, more);
        if (result < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            throw CWSocketException();
        }
        sent = static_cast<std::size_t>(result);
    } else {
        sent = socket.SendAvailable(first.data, first.length);
    }
    // Consume the pieces the bytes covered.
    for (std::size_t done = sent; done > 0;) {
        Piece& front = m_pieces.front();
        const std::size_t taken = std::min(done, front.length);
        front.data += taken;
        front.length -= taken;
        done -= taken;
        if (front.length == 0) m_pieces.pop_front();
    }
    return sent;
}

std::size_t CPendingAnswer::SendFileKernel(CEventSocket& socket, Piece& piece) {
    const long sent = NetSendFileSome(socket.GetHandle(), piece.file->Descriptor(), piece.offset,
                                      static_cast<std::size_t>(piece.left));
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        throw CWSocketException();
    }
    // The range is not empty here, so 0 means the file ended before it did; returned as it is, it
    // would pass for a full socket.
    if (sent == 0) Fail(ENODATA);
    piece.offset += static_cast<std::uint64_t>(sent);
    piece.left -= static_cast<std::uint64_t>(sent);
    return static_cast<std::size_t>(sent);
}

std::size_t CPendingAnswer::SendFileThroughSocket(CEventSocket& socket, Piece& piece) {
    // A new block is read only when the last one is fully out. With 20000 bytes left, full reads
    // give blocks of 16384 and 3616; as a block stops at its range's end, nothing of it is left
    // over for the next piece.
    if (m_blockSent == m_block.size()) {
        // Never past the range: a file that grew keeps its new end to itself.
        m_block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(piece.left, kFileBlock)));
        const long got = piece.file->ReadAt(m_block.data(), m_block.size(), piece.offset);
        if (got <= 0) Fail(got == 0 ? ENODATA : errno);
        m_block.resize(static_cast<std::size_t>(got));
        m_blockSent = 0;
    }
    // A TLS send that stopped part-way is taken up with the same bytes.
    const std::size_t sent =
        socket.SendAvailable(m_block.data() + m_blockSent, m_block.size() - m_blockSent);
    m_blockSent += sent;
    piece.offset += sent;
    piece.left -= sent;
    return sent;
}

void CPendingAnswer::Fail(int code) {
    // Set first, because the exception is built without a code, as after a failed system call.
    // Callers count on Fail not returning.
    errno = code;
    throw CWSocketException();
}
