// Recorders from Debian reading our RTSP stream over TCP on 127.0.0.1 with the
// web login, and refused a picture with a wrong password: Motion writes
// snapshots from it. (Debian 12's VLC has no RTSP reader: live555 is not
// packaged, and its other RTSP modules speak only to Real and SAT>IP servers.)
#include <filesystem>
#include <fstream>
#include <set>

#include "RtspFixture.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own that the program it starts writes in.
struct ScratchFolder {
    fs::path path;
    explicit ScratchFolder(const std::string& name)
        : path(TempPath(name + "-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
};

// Width and height of a baseline or progressive JPEG, from its frame header.
std::pair<int, int> JpegSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 2; at + 9 < data.size();) {
        if (std::uint8_t(data[at]) != 0xff) return {0, 0};
        const std::uint8_t marker = std::uint8_t(data[at + 1]);
        const std::size_t length = (std::uint8_t(data[at + 2]) << 8) | std::uint8_t(data[at + 3]);
        if (marker >= 0xc0 && marker <= 0xc2)
            return {(std::uint8_t(data[at + 7]) << 8) | std::uint8_t(data[at + 8]),
                    (std::uint8_t(data[at + 5]) << 8) | std::uint8_t(data[at + 6])};
        at += 2 + length;
    }
    return {0, 0};
}

// Whether a JPEG shows our test frames' coloured bars. Motion writes grey
// pictures saying it cannot reach the camera when it has no stream, so a
// picture alone proves nothing. Decoded by libjpeg-turbo's djpeg.
bool ShowsTheColouredBars(const fs::path& picture) {
    const fs::path decoded = picture.string() + ".ppm";
    ChildProcess djpeg({"djpeg", "-pnm", "-outfile", decoded.string(), picture.string()},
                       picture.string() + ".djpeg.txt");
    if (!djpeg.WaitFor(10s) || djpeg.ExitCode() != 0) return false;
    std::ifstream in(decoded, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // Bars of strong blue and of strong green: no grey picture has either.
    bool blue = false, green = false;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        blue = blue || (b > 180 && r < 90 && g < 90);
        green = green || (g > 160 && r < 90 && b < 90);
    }
    return blue && green;
}

std::vector<fs::path> Pictures(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".jpg") found.push_back(entry.path());
    return found;
}

struct LoginCase {
    const char* what;
    std::string credentials;
    bool picture;
};
const LoginCase kLogins[] = {
    {"the web login", "viewer:secret", true},
    {"a wrong password", "viewer:wrong", false},
};

}  // namespace

TEST_F(RtspServerTest, MotionWritesSnapshotsFromTheStream) {
    Start(Settings());
    for (const LoginCase& login : kLogins) {
        SCOPED_TRACE(login.what);
        ScratchFolder folder("motion");
        const fs::path config = folder.path / "motion.conf";
        std::ofstream(config) << "daemon off\n"
                              << "target_dir " << folder.path.string() << "\n"
                              << "netcam_url " << Url("") << "\n"
                              << "netcam_userpass " << login.credentials << "\n"
                              << "netcam_use_tcp on\n"
                              << "width 640\nheight 480\nframerate 15\n"
                              << "snapshot_interval 1\nsnapshot_filename snapshot-%s\n"
                              << "picture_output off\nmovie_output off\n"
                              << "webcontrol_port 0\nstream_port 0\n";
        ChildProcess motion({"motion", "-n", "-c", config.string()},
                            (folder.path / "motion.out").string());
        ASSERT_TRUE(motion.Started()) << "motion is not installed (scripts/install-deps --tests)";
        // Snapshots come once a second; each is looked at once.
        std::set<fs::path> seen;
        fs::path ours;
        WaitUntil(
            [&] {
                for (const fs::path& picture : Pictures(folder.path)) {
                    if (!seen.insert(picture).second) continue;
                    if (ShowsTheColouredBars(picture)) ours = picture;
                }
                return !ours.empty();
            },
            login.picture ? 15s : 6s);
        EXPECT_NE(seen.size(), 0u) << motion.Output();
        EXPECT_EQ(!ours.empty(), login.picture) << motion.Output();
        if (!ours.empty()) {
            EXPECT_EQ(JpegSize(ours), std::make_pair(kWidth, kHeight));
        }
    }
}
