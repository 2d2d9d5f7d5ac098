/*
 * Repeats pwrite until the whole piece is written, moving data, length and offset on together,
 * since one call may take only part of it.
 */
#include "WriteAt.h"

#include <unistd.h>

#include <cerrno>

bool WriteFileAt(std::FILE* file, const char* data, std::size_t length, long offset) {
    const int fd = fileno(file);
    while (length > 0) {
        const ssize_t written = pwrite(fd, data, length, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
        offset += static_cast<long>(written);
    }
    return true;
}
