#pragma once
// Parsing one request's text into its record: the request line (method,
// path, query, version), the header lines that matter, Basic credentials and
// the body's bounds. What a refused request is answered with is the worker's
// business (400).
#include <cstddef>
#include <string>
#include <string_view>

#include "ClientRequest.h"

struct CHttpServerConfig;

class CRequestParser {
public:
    // The settings decide whether credentials in the path or in an
    // Authorization header count at all.
    CRequestParser(CClientRequest& request, const CHttpServerConfig& settings)
        : m_Request(request), m_Settings(settings) {}

    // True when the request line and every header line were accepted.
    bool ParseRequestText();
    bool ParseRequestHeader(const std::string& line, bool isFirstLine, const std::string& name,
                            const std::string& value);
    bool ParseStartLine(const std::string& line);
    bool ParseAuthorizationValue(const std::string& value);
    // Offset of the next "\n" after position, or of the body when none comes first.
    std::size_t FindLineEnd(std::size_t position) const;

    // The body length a complete head declares (`head` ends with its blank
    // line), read from the header lines exactly as ParseRequestText reads
    // them, so that the bytes the reader waits for and the request the
    // parser sees agree: the last Content-Length wins; kNoLength without
    // one; kBadLength when any is not a decimal number, which the parser
    // refuses.
    static constexpr long kNoLength = -1;
    static constexpr long kBadLength = -2;
    static long DeclaredBodyLength(std::string_view head);

private:
    std::size_t BodyOffset() const;

    CClientRequest& m_Request;
    const CHttpServerConfig& m_Settings;
};
