// Dates, percent-coding, Base64 and header lines on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "HttpText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SystemTime time;
    if (ParseHttpDate(text, &time)) FormatHttpDate(time);
    // Whatever is encoded decodes back to itself.
    if (UrlDecode(UrlEncode(text)) != text) std::abort();
    UrlDecode(text);
    std::vector<unsigned char> bytes;
    Base64Decode(text.data(), text.size(), &bytes);
    if (bytes.size() > text.size()) std::abort();
    std::string name, value;
    SplitHeaderLine(text, &name, &value);
    if (HtmlEscape(text).find_first_of("<>\"") != std::string::npos) std::abort();
    return 0;
}
