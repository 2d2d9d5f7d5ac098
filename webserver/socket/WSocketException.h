#pragma once
// The failure of a socket wrapper operation, carrying the socket error number.
// Thrown by value and caught by reference inside the web server; it never
// leaves the code that uses the socket.
#include <cstddef>
#include <string>

class CWSocketException {
public:
    // 0 takes the calling thread's last socket error.
    explicit CWSocketException(int error = 0);
    virtual ~CWSocketException() = default;

    // The system's text for m_nWinsockError, at most capacity - 1 characters
    // and a NUL; the empty text and false when the system has none.
    virtual bool GetErrorMessage(char* buffer, std::size_t capacity,
                                 unsigned* helpContext = nullptr) const;
    std::string GetErrorMessage() const;

    int m_nWinsockError;
};
