#pragma once
// What a connection's kernel send queue holds, and how much of it may wait
// unsent: a live stream keeps the queue near one part, so a slow viewer
// skips frames instead of reading ever older ones out of a buffer of
// megabytes, and tells a viewer that reads slowly from one that reads nothing.
#include <cstddef>
#include <cstdint>

#include "Net.h"

// The socket reports room, and takes more, only while fewer than `bytes`
// wait unsent; what the peer has not acknowledged yet is not counted.
bool NetLimitUnsent(SocketHandle s, std::size_t bytes);
// Every byte the peer's end has acknowledged since the connection began
// (TLS records included): it grows while the viewer takes data; false when
// the system does not tell.
bool NetBytesAcknowledged(SocketHandle s, std::uint64_t* bytes);
// Closing the socket from now on resets the connection and drops what its
// queue still holds, instead of trying to deliver it to a peer that reads nothing.
bool NetResetOnClose(SocketHandle s);
