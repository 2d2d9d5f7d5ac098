// Writes the items of the probe resource library, which checks that the
// embedding carries every possible byte: tests/core/ResourceEmbeddingTest.cpp
// knows these contents.
//
//   lh_probe_items <folder>   (writes <folder>/probe.manifest and the items)
#include <fstream>
#include <string>

namespace {

// The stream is a temporary, so the file is flushed and closed by the end of the statement. Binary
// mode keeps line feeds and zero bytes as they are.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    std::string allBytes;
    // The second round puts byte 0 right after byte 255, a pair that a single round lacks.
    for (int round = 0; round < 2; ++round) {
        for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
    }
    // Sequences that would change if copied unescaped into a C++ literal. An octal escape takes at
    // most three digits, so the end is byte 1 followed by the character 7.
    allBytes += "?\?=?\?/\\\"\\0\\x41\"\0017";
    Write(folder + "/all.bin", allBytes);
    Write(folder + "/all.bmp", "BM" + allBytes);
    Write(folder + "/lines.txt", "two lines\n\n");
    Write(folder + "/bare.txt", "no line feed");
    Write(folder + "/empty.txt", "");
    // Number 1 is left out of the strings on purpose: the test looks it up and expects nothing.
    Write(folder + "/probe.manifest", "html 1 " + folder +
                                          "/all.bin\n"
                                          "bitmap 65535 " +
                                          folder +
                                          "/all.bmp\n"
                                          "string 0 " +
                                          folder +
                                          "/lines.txt\n"
                                          "string 2 " +
                                          folder +
                                          "/bare.txt\n"
                                          "string 3 " +
                                          folder + "/empty.txt\n");
    return 0;
}
