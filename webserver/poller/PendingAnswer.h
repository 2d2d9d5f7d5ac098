#pragma once
// An answer on its way out: memory pieces (the head, a page, an image, a kept
// file) and file ranges, in order, sent as far as the socket takes them
// without waiting. A worker tries it first; when the socket fills, the rest
// goes to the poller with the connection, and no worker waits on a client
// that does not read. The kernel sends plain connections' bytes without a
// copy when allowed; a TLS connection's go through its session. A file that
// ends before its range does fails the answer: it cannot be whole.
// Destroying it closes the connection it holds. Used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "LocalFiles.h"
#include "PolledConnection.h"

class CPendingAnswer {
public:
    // kernelSend: a plain connection's bytes may go through sendfile/sendmsg.
    // writeTimeoutMs: how long the poller waits for a client that takes nothing.
    CPendingAnswer(bool kernelSend, unsigned writeTimeoutMs);
    ~CPendingAnswer();
    CPendingAnswer(const CPendingAnswer&) = delete;
    CPendingAnswer& operator=(const CPendingAnswer&) = delete;

    // Bytes sent from where they are: owner keeps them alive; without one
    // they are borrowed until KeepBorrowedBytes.
    void AddBytes(const void* data, std::size_t length,
                  std::shared_ptr<const void> owner = nullptr);
    void AddFile(CLocalFile file, std::uint64_t offset, std::uint64_t length);
    // Copies what is unsent of the borrowed bytes, before the answer outlives them.
    void KeepBorrowedBytes();

    enum class Progress {
        Done,     // every byte is out
        Blocked,  // the socket is full; the rest goes when it has room
        Failed,   // the send failed or a file came up short: the connection is useless
    };
    Progress Write(CEventSocket& socket);
    // The error of the failed Write: a socket error code, or the system's.
    int FailureCode() const { return m_failureCode; }
    // Whether some bytes went out since the last call.
    bool TakeProgress();

    // The connection the rest goes out on, and whether it is kept alive
    // for the next request afterwards.
    void Attach(std::unique_ptr<CPolledConnection> connection, bool keepAlive);
    CEventSocket& Socket() { return m_connection->m_Socket; }
    bool KeepAlive() const { return m_keepAlive; }
    unsigned WriteTimeoutMs() const { return m_writeTimeoutMs; }
    std::unique_ptr<CPolledConnection> TakeConnection() { return std::move(m_connection); }

private:
    struct Piece {
        std::shared_ptr<const void> owner;  // null: borrowed memory
        const char* data = nullptr;
        std::size_t length = 0;
        std::unique_ptr<CLocalFile> file;  // set: a file range, from offset
        std::uint64_t offset = 0;
        std::uint64_t left = 0;
    };

    // One step; the bytes sent, 0 when the socket is full. Throws on failure.
    std::size_t WriteStep(CEventSocket& socket);
    std::size_t SendMemory(CEventSocket& socket);
    std::size_t SendFileKernel(CEventSocket& socket, Piece& piece);
    std::size_t SendFileThroughSocket(CEventSocket& socket, Piece& piece);
    void Fail(int code);

    const bool m_kernelSend;
    const unsigned m_writeTimeoutMs;
    std::deque<Piece> m_pieces;
    std::string m_block;  // file bytes read for the socket's own sends, not yet sent
    std::size_t m_blockSent = 0;
    bool m_progress = false;
    int m_failureCode = 0;
    std::unique_ptr<CPolledConnection> m_connection;
    bool m_keepAlive = false;
};
