/*
 * Fixes the socket error number when the exception is built, and turns it into text only when a
 * caller asks.
 */
#include "WSocketException.h"

#include <cstring>

#include "NetErrors.h"

CWSocketException::CWSocketException(int error)
    : m_nWinsockError(error != 0 ? error : NetLastError()) {}

bool CWSocketException::GetErrorMessage(char* buffer, std::size_t capacity,
                                        unsigned* helpContext) const {
    if (helpContext != nullptr) *helpContext = 0;
    std::string text;
    bool found = NetErrorText(m_nWinsockError, &text);
    // Leaves before capacity - 1 can wrap around to a huge size; the result still tells whether a
    // text exists.
    if (capacity == 0) return found;
    std::size_t length = found ? std::min(text.size(), capacity - 1) : 0;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return found;
}

std::string CWSocketException::GetErrorMessage() const {
    std::string text;
    NetErrorText(m_nWinsockError, &text);
    return text;
}
