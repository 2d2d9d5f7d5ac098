#include "LoggedRequestLine.h"

#include <algorithm>

#include "HttpText.h"
#include "ImageEndpoints.h"

std::string LoggedRequestLine(const CClientRequest& request) {
    return RedactImageRequestLine(request.CredentialsInPath ? MaskPathPassword(request.StartLine)
                                                            : request.StartLine);
}

std::string MaskPathPassword(const std::string& startLine) {
    // The path is the second space-separated token; its user information ends
    // at the first "@" (sent as such or as %40) and the password starts after
    // the first ":" (or %3A) before it.
    const std::size_t pathStart = startLine.find_first_not_of(' ', startLine.find(' '));
    if (startLine.find(' ') == std::string::npos || pathStart == std::string::npos) {
        return startLine;
    }
    const std::size_t pathEnd = std::min(startLine.find(' ', pathStart), startLine.size());
    const std::string path = startLine.substr(pathStart, pathEnd - pathStart);
    const std::string upper = ToUpper(path);
    const std::size_t at = std::min(upper.find('@'), upper.find("%40"));
    if (at == std::string::npos) return startLine;
    const std::size_t colon = std::min(upper.find(':'), upper.find("%3A"));
    if (colon == std::string::npos || colon >= at) return startLine;
    const std::size_t passwordStart = colon + (upper[colon] == ':' ? 1 : 3);
    const std::string masked = path.substr(0, passwordStart) + "***" + path.substr(at);
    return startLine.substr(0, pathStart) + masked + startLine.substr(pathEnd);
}
