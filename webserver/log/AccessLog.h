#pragma once
// The access-log line: one activity-log item per response, in the common log
// format (client address, user, local time and time-zone bias, the request
// line, status and body length). Whoever answers a request writes its line
// here: the worker, the server for a failed handshake, a live stream when it
// ends. The request line comes already masked by the layer that knows the
// request (no password or digest may reach the log).
#include <ctime>
#include <string>

#include "Net.h"

class LogXML;

// The line for a response; "-" stands for an empty user name.
std::string FormatAccessLogLine(const std::string& clientAddress, const std::string& userName,
                                const std::tm& localTime, int biasMinutes,
                                const std::string& startLine, int status, long bodyLength);
// The same line stamped with the current local time.
std::string AccessLogLineNow(const std::string& clientAddress, const std::string& userName,
                             const std::string& startLine, int status, long bodyLength);
// One access-log item for a response, under the writer's unit name.
void WriteAccessLogLine(LogXML& log, const char* unit, const std::string& clientAddress,
                        const std::string& userName, const std::string& loggedLine, int status,
                        long bodyLength);
// The client's IPv4 address as dotted text.
std::string DottedAddress(const SocketAddress& client);
