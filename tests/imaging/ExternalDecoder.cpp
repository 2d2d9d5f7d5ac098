/*
 * Decodes image bytes with an outside program, giving the tests a second opinion on them.
 * DecodeWith writes the bytes to a temporary file, runs the decoder on it through the shell and
 * parses the PNM text and raster it prints. The file object lives until DecodeWith returns, so the
 * file is there while the command runs and is removed afterwards. A failed command leaves empty
 * output, which the reader turns into nullopt.
 */
#include "ExternalDecoder.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Owns one file on disk. An empty path means it could not be created, in which case the destructor
// has nothing to remove.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lh_imaging_XXXXXX").string();
        // mkstemp creates the file and writes the chosen name over the X's, so it needs a writable
        // buffer.
        const int fd = mkstemp(pattern.data());
        if (fd < 0) return;
        close(fd);
        m_path = pattern;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a decoder opens it.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() {
        if (!m_path.empty()) std::filesystem::remove(m_path);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string RunCapturingOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // A non-zero exit status throws away what was printed, so half an image is not taken for a
    // result.
    if (pclose(pipe) != 0) output.clear();
    return output;
}

class PnmReader {
public:
    explicit PnmReader(const std::string& data) : m_data(data) {}

    std::optional<DecodedImage> Read() {
        if (m_data.size() < 2 || m_data[0] != 'P') return std::nullopt;
        const char kind = m_data[1];
        m_pos = 2;
        DecodedImage image;
        image.width = NextNumber();
        image.height = NextNumber();
        // A P4 header has no maximum value; reading one would run into the raster.
        const int maxValue = kind == '4' ? 1 : NextNumber();
        if (image.width <= 0 || image.height <= 0 || maxValue <= 0 || maxValue > 255)
            return std::nullopt;
        // Skips exactly one byte, as the first raster bytes may themselves look like whitespace.
        ++m_pos;  // the single whitespace before the raster
        const auto count = static_cast<std::size_t>(image.width) * image.height;
        image.pixels.reserve(count);
        auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(m_data[i]); };
        // Stretches samples to 0..255: with a maximum of 15, 15 becomes 255 and 7 becomes 119.
        auto scale = [&](int value) { return static_cast<std::uint8_t>(value * 255 / maxValue); };

        if (kind == '6') {
            // The length is checked before any sample is read, because byteAt does no checking.
            // Extra bytes at the end are ignored.
            if (m_data.size() < m_pos + count * 3) return std::nullopt;
            for (std::size_t i = 0; i < count; ++i) {
                // The file stores red, green, blue, so the samples are taken in reverse to build a
                // BgrColor.
                const std::size_t p = m_pos + i * 3;
                image.pixels.push_back(
                    BgrColor{scale(byteAt(p + 2)), scale(byteAt(p + 1)), scale(byteAt(p))});
            }
        } else if (kind == '5') {
            if (m_data.size() < m_pos + count) return std::nullopt;
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t v = scale(byteAt(m_pos + i));
                image.pixels.push_back(BgrColor{v, v, v});
            }
        } else if (kind == '4') {
            // P4 packs eight pixels to a byte and starts each row on a new byte: a width of 10
            // takes 2 bytes.
            const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 7) / 8;
            if (m_data.size() < m_pos + rowBytes * image.height) return std::nullopt;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    // The leftmost pixel is the highest bit, so x = 9 is bit 6 of the row's second
                    // byte. A set bit means black.
                    const bool black = (byteAt(m_pos + y * rowBytes + x / 8) >> (7 - x % 8)) & 1;
                    const std::uint8_t v = black ? 0 : 255;
                    image.pixels.push_back(BgrColor{v, v, v});
                }
            }
        } else {
            return std::nullopt;
        }
        return image;
    }

private:
    // Skips whitespace and # comments, in any mix, before the digits. Gives 0 when no digit
    // follows, which Read refuses. Stops right after the last digit, which the single skip before
    // the raster depends on.
    int NextNumber() {
        for (;;) {
            while (m_pos < m_data.size() && std::isspace(static_cast<unsigned char>(m_data[m_pos])))
                ++m_pos;
            if (m_pos < m_data.size() && m_data[m_pos] == '#') {
                while (m_pos < m_data.size() && m_data[m_pos] != '\n') ++m_pos;
                continue;
            }
            break;
        }
        int value = 0;
        while (m_pos < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[m_pos])))
            value = value * 10 + (m_data[m_pos++] - '0');
        return value;
    }

    // A reference, not a copy: the string must outlive the reader.
    const std::string& m_data;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<DecodedImage> DecodeWith(const std::string& decoder,
                                       const std::vector<std::uint8_t>& bytes) {
    TempFile file(bytes);
    if (file.Path().empty()) return std::nullopt;
    const std::string output = RunCapturingOutput(decoder + " '" + file.Path() + "' 2>/dev/null");
    return PnmReader(output).Read();
}
