#pragma once
// Header and body handed to the kernel together: sendfile(2) for files,
// writev(2) for memory. Both wait up to timeoutMs for a socket that would
// block, and return false with the last error set when the send fails (a
// file that ends before fileBytes fails with ENODATA).
#include <cstddef>
#include <cstdint>

#include "Net.h"

bool NetSendFileWithHead(SocketHandle s, const void* head, std::size_t headLength, int fileFd,
                         uint32_t fileBytes, unsigned timeoutMs);
bool NetSendTwoBuffers(SocketHandle s, const void* first, std::size_t firstLength,
                       const void* second, std::size_t secondLength, unsigned timeoutMs);
