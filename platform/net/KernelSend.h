#pragma once
// Answers handed to the kernel without a copy through user space: memory
// pieces gathered into one send, and file ranges with sendfile(2). Neither
// waits: a socket that is full fails with EAGAIN, for the caller to try
// again when it has room.
#include <cstddef>
#include <cstdint>

#include "Net.h"

// Sends what the socket takes of first and then second (either may be
// empty); more: the answer goes on after them, so the kernel may hold a
// small tail back to fill a packet. Bytes sent, or -1 with the last error set.
long NetSendSome(SocketHandle s, const void* first, std::size_t firstLength, const void* second,
                 std::size_t secondLength, bool more);
// Sends what the socket takes of count bytes of fileFd from offset. Bytes
// sent; 0 when the file ends before offset; -1 with the last error set.
long NetSendFileSome(SocketHandle s, int fileFd, std::uint64_t offset, std::size_t count);
