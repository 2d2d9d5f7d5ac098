#include "Charset.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Length of the UTF-8 sequence that starts with lead, or 1 for a stray byte,
// so an unmappable or broken character is replaced by one "?" as a whole.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

class Converter {
public:
    Converter() : m_cd(iconv_open("WINDOWS-1252", "UTF-8")) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string_view utf8) {
        std::string out;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return AsciiOnly(utf8);
        out.reserve(utf8.size());
        char buffer[4096];
        std::size_t at = 0;
        while (at < utf8.size()) {
            char* in = const_cast<char*>(utf8.data() + at);
            std::size_t inLeft = utf8.size() - at;
            char* outPtr = buffer;
            std::size_t outLeft = sizeof(buffer);
            std::size_t result = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            at = static_cast<std::size_t>(in - utf8.data());
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL: the character at `at` has no windows-1252 form
            // or is not UTF-8.
            out.push_back('?');
            at += SequenceLength(utf8, at);
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    static std::string AsciiOnly(std::string_view utf8) {
        std::string out;
        for (std::size_t at = 0; at < utf8.size(); at += SequenceLength(utf8, at)) {
            auto c = static_cast<unsigned char>(utf8[at]);
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    }

    iconv_t m_cd;
};

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(utf8);
    // A descriptor per call: one kept per thread would be gone already when a
    // static object writes its last words at process exit.
    Converter converter;
    return converter.Convert(utf8);
}
