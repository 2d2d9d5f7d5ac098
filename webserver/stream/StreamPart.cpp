/*
 * Builds the text and part bytes of the multipart stream around one boundary constant, so that the
 * content type, the first delimiter and each part's tail agree.
 */
#include "StreamPart.h"

#include "Format.h"

namespace {

constexpr char kBoundary[] = "lookhavenframe";

}  // namespace

std::string StreamContentType() {
    return std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
}

std::string StreamBodyStart() {
    return StringFormat("--%s\r\n", kBoundary);
}

SnapshotBytes ComposeStreamPart(const SnapshotBytes& jpeg,
                                std::chrono::system_clock::time_point captureTime) {
    if (!jpeg || jpeg->empty()) return nullptr;
    const long long sinceEpochMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(captureTime.time_since_epoch())
            .count();
    // Seconds and a three-digit remainder: 5045 ms gives 5.045, where an unpadded remainder would
    // read 5.45.
    const std::string head = StringFormat(
        "Content-Type: image/jpeg\r\nContent-Length: %zu\r\nX-Timestamp: %lld.%03lld\r\n\r\n",
        jpeg->size(), sinceEpochMs / 1000, sinceEpochMs % 1000);
    // The leading CRLF belongs to the delimiter, not the JPEG, so Content-Length counts
    // jpeg->size() alone.
    const std::string tail = "\r\n" + StreamBodyStart();
    auto part = std::make_shared<std::vector<std::uint8_t>>();
    part->reserve(head.size() + jpeg->size() + tail.size());
    part->insert(part->end(), head.begin(), head.end());
    part->insert(part->end(), jpeg->begin(), jpeg->end());
    part->insert(part->end(), tail.begin(), tail.end());
    return part;
}
