// The favicon the build draws, served from an installed root: a real ICO
// file whose every image decodes at the size its entry names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "HttpFixture.h"
#include "ProgramFolder.h"

namespace {

using namespace lhtest;

// Reads a little-endian number of `size` bytes by starting at the last byte and shifting: bytes 01
// 02 give 2, then 2 << 8 | 1 = 513. The cast stops a byte of 0x80 or more from being sign-extended
// into the higher bits. Nothing here checks bounds, so callers compare the length first.
std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

TEST(FaviconTest, TheInstalledRootServesTheProgramsIconAsAnIcoFile) {
    ASSERT_TRUE(Have("pngtopnm")) << "netpbm is missing: scripts/install-deps --tests installs it";
    ProgramFolder program;
    // Where the install puts it (ui/artwork).
    std::filesystem::copy(LH_FAVICON, program.Root() + "/favicon.ico");
    ASSERT_TRUE(program.Start());
    const int client = ConnectLoopback(program.Port());
    SendAll(client, "GET /favicon.ico HTTP/1.0\r\n\r\n");
    const HttpResponse response = ParseResponse(ReadUntilClosed(client));
    close(client);
    ASSERT_EQ(response.StatusLine(), "HTTP/1.0 200 OK");
    EXPECT_EQ(response.Header("Content-Type"), "image/x-icon");

    const std::string& ico = response.body;
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(Little(ico, 0, 2), 0u);  // reserved
    EXPECT_EQ(Little(ico, 2, 2), 1u);  // an icon
    const std::uint32_t count = Little(ico, 4, 2);
    ASSERT_GE(count, 1u);
    // The directory has 6 bytes of header and 16 per entry, so this check keeps the reads of every
    // entry below in range. The count comes from two bytes, so the product cannot overflow.
    ASSERT_GE(ico.size(), 6 + 16 * count);
    bool has16 = false, has32 = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const int width = static_cast<std::uint8_t>(ico[entry]);
        const int height = static_cast<std::uint8_t>(ico[entry + 1]);
        const std::uint32_t size = Little(ico, entry + 8, 4);
        const std::uint32_t offset = Little(ico, entry + 12, 4);
        SCOPED_TRACE("image " + std::to_string(i));
        // Widened to 64 bits because a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would come out as
        // 0x10 and pass. It also keeps substr from throwing on an offset past the end.
        ASSERT_LE(std::uint64_t{offset} + size, ico.size());
        TempFolder folder;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before pngtopnm opens it.
        std::ofstream(folder.Path() + "/image.png", std::ios::binary) << ico.substr(offset, size);
        int status = -1;
        const std::string header =
            RunCommand("pngtopnm " + folder.Path() + "/image.png | head -c 20", &status);
        std::istringstream fields(header);
        std::string magic;
        int decodedWidth = 0, decodedHeight = 0;
        fields >> magic >> decodedWidth >> decodedHeight;
        // If the decoding yields nothing, the magic stays empty and both sizes stay 0, so the
        // failure shows here.
        EXPECT_EQ(magic, "P6") << header;
        EXPECT_EQ(decodedWidth, width);
        EXPECT_EQ(decodedHeight, height);
        has16 = has16 || width == 16;
        has32 = has32 || width == 32;
    }
    // The sizes tabs and bookmarks show.
    EXPECT_TRUE(has16);
    EXPECT_TRUE(has32);
}

}  // namespace
