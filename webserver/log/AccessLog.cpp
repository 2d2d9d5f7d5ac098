#include "AccessLog.h"

#include <time.h>

#include <mutex>

#include "Format.h"
#include "LogXML.h"

namespace {

// The local time and the time zone's bias in minutes for an access-log line.
struct LocalSecond {
    std::time_t second = -1;
    std::tm local{};
    int biasMinutes = 0;
};

// Worked out once a second per thread: the C library's time-zone functions
// take one lock for the whole process and look at the zone file every time,
// which busy workers would otherwise queue on for every answer.
const LocalSecond& LocalTimeNow() {
    thread_local LocalSecond cached;
    const std::time_t now = std::time(nullptr);
    if (now != cached.second) {
        cached.second = now;
        // localtime_r and tzset write the global `timezone` under the C
        // library's own lock, which the plain read below does not take: all
        // three happen under ours.
        static std::mutex zoneLock;
        std::lock_guard lock(zoneLock);
        localtime_r(&now, &cached.local);
        tzset();
        cached.biasMinutes = static_cast<int>(timezone / 60);
    }
    return cached;
}

}  // namespace

void WriteAccessLogLine(LogXML& log, const char* unit, const std::string& clientAddress,
                        const std::string& userName, const std::string& loggedLine, int status,
                        long bodyLength) {
    // Readers of the log tell access lines from reports by this function name,
    // whichever unit wrote them.
    log.AddItem(AccessLogLineNow(clientAddress, userName, loggedLine, status, bodyLength), unit,
                "CHttpClient::PostLog");
}

std::string AccessLogLineNow(const std::string& clientAddress, const std::string& userName,
                             const std::string& startLine, int status, long bodyLength) {
    const LocalSecond& now = LocalTimeNow();
    return FormatAccessLogLine(clientAddress, userName, now.local, now.biasMinutes, startLine,
                               status, bodyLength);
}

std::string FormatAccessLogLine(const std::string& clientAddress, const std::string& userName,
                                const std::tm& localTime, int biasMinutes,
                                const std::string& startLine, int status, long bodyLength) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string when = StringFormat("[%02d/%s/%04d:%02d:%02d:%02d", localTime.tm_mday,
                                          kMonths[localTime.tm_mon % 12], localTime.tm_year + 1900,
                                          localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    return StringFormat("%s - %s %s %04d] \"%s\" %d %ld\n", clientAddress.c_str(),
                        userName.empty() ? "-" : userName.c_str(), when.c_str(), biasMinutes,
                        startLine.c_str(), status, bodyLength);
}

std::string DottedAddress(const SocketAddress& client) {
    const auto* address = reinterpret_cast<const unsigned char*>(&client.address);
    return StringFormat("%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
}
