// From a frame's capture (its hand-over to the encoder, as the UI thread hands
// over each composed frame) to its access unit arriving at an RTSP client on
// the same machine over TCP: an upper bound of the time to the unit leaving
// the server (the loopback's transfer is in it too).
//
// Each frame carries its number as sixteen black or white blocks across the
// middle of the picture; its push time is noted. The client stamps each access
// unit as its last RTP packet arrives (the same clock) and keeps it; at the
// end ffmpeg decodes the units in order and the blocks say which frame each
// one was. The reference beside it is the frame interval (66.7 ms at 15 fps):
// the median must stay under 50 ms.
//
//   live_latency_bench [--seconds S]
#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "H264Encoder.h"
#include "Image.h"
#include "Md5.h"
#include "RtspBenchClient.h"
#include "RtspServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640, kHeight = 480, kFrameRate = 15;
constexpr int kBits = 16, kBlock = kWidth / kBits, kBandTop = 200, kBandRows = 80;

// A moving picture with the frame's number in the band across its middle
// (the same rows whether the picture is read top-down or bottom-up).
std::shared_ptr<const Image> NumberedFrame(int number) {
    auto image = std::make_shared<Image>(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = image->GetBits() + static_cast<std::size_t>(y) * image->GetStride();
        const bool band = y >= kBandTop && y < kBandTop + kBandRows;
        for (int x = 0; x < kWidth; ++x) {
            if (band) {
                const bool one = (number >> (kBits - 1 - x / kBlock)) & 1;
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = one ? 255 : 0;
                continue;
            }
            const int bar = ((x + number * 4) / 40) % 8;
            row[3 * x + 0] = static_cast<std::uint8_t>((bar & 1) ? 220 : 30);
            row[3 * x + 1] = static_cast<std::uint8_t>((bar & 2) ? 200 : 40);
            row[3 * x + 2] = static_cast<std::uint8_t>((bar & 4) ? 210 : 20 + y / 4);
        }
    }
    return image;
}

// Reassembles the H.264 access units of an RTP stream (RFC 6184: single
// units, STAP-A, FU-A) as Annex B byte streams. A unit ends with its marker
// bit, or where the next RTP timestamp begins (the server's first units, sent
// from the media's preroll, may lack the marker).
class AccessUnitCollector {
public:
    void Add(const std::uint8_t* packet, std::size_t size) {
        if (size < 13) return;
        const std::uint32_t timestamp = (std::uint32_t(packet[4]) << 24) | (packet[5] << 16) |
                                        (packet[6] << 8) | packet[7];
        if (!m_unit.empty() && timestamp != m_timestamp) Finish(m_lastPacket);
        m_timestamp = timestamp;
        m_lastPacket = Clock::now();
        std::size_t offset = 12 + 4 * (packet[0] & 0x0f);
        if (offset >= size) return;
        const std::uint8_t* p = packet + offset;
        const std::size_t n = size - offset;
        const int type = p[0] & 0x1f;
        static const std::uint8_t kStart[] = {0, 0, 0, 1};
        if (type == 24) {
            for (std::size_t at = 1; at + 2 <= n;) {
                const std::size_t length = (p[at] << 8) | p[at + 1];
                if (at + 2 + length > n) break;
                m_unit.insert(m_unit.end(), kStart, kStart + 4);
                m_unit.insert(m_unit.end(), p + at + 2, p + at + 2 + length);
                at += 2 + length;
            }
        } else if (type == 28 && n >= 2) {
            if (p[1] & 0x80) {
                m_unit.insert(m_unit.end(), kStart, kStart + 4);
                m_unit.push_back(static_cast<std::uint8_t>((p[0] & 0xe0) | (p[1] & 0x1f)));
            }
            m_unit.insert(m_unit.end(), p + 2, p + n);
        } else {
            m_unit.insert(m_unit.end(), kStart, kStart + 4);
            m_unit.insert(m_unit.end(), p, p + n);
        }
        if (packet[1] & 0x80) Finish(m_lastPacket);  // the marker: the unit is whole
    }
    // Where each unit starts in Stream() and when it arrived, in order.
    std::vector<std::pair<std::size_t, Clock::time_point>> Arrivals() {
        std::lock_guard guard(m_lock);
        return m_arrivals;
    }
    std::vector<std::uint8_t> Stream() {
        std::lock_guard guard(m_lock);
        return m_stream;
    }

private:
    void Finish(Clock::time_point arrival) {
        std::lock_guard guard(m_lock);
        m_arrivals.push_back({m_stream.size(), arrival});
        m_stream.insert(m_stream.end(), m_unit.begin(), m_unit.end());
        m_unit.clear();
    }

    std::vector<std::uint8_t> m_unit;
    std::uint32_t m_timestamp = 0;
    Clock::time_point m_lastPacket;
    std::mutex m_lock;
    std::vector<std::pair<std::size_t, Clock::time_point>> m_arrivals;
    std::vector<std::uint8_t> m_stream;
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    double seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);

    CH264Encoder encoder({400, 2, kFrameRate});
    CRtspServer server(encoder);
    RtspServerSettings settings;
    settings.address = "127.0.0.1";
    settings.port = 0;
    settings.login.userName = "viewer";
    Md5HexDigest("secret", settings.login.passwordDigest);
    std::string error;
    if (!server.Start(settings, &error)) {
        std::fprintf(stderr, "the server does not start: %s\n", error.c_str());
        return 1;
    }

    // The frames come from their own thread at the frame rate, as the UI
    // thread hands them over; each push time noted by the frame's number.
    const int frames = static_cast<int>(seconds * kFrameRate);
    std::vector<Clock::time_point> pushed(static_cast<std::size_t>(frames) + 1);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        auto next = Clock::now();
        for (int n = 1; n <= frames && feeding; ++n) {
            auto frame = NumberedFrame(n);
            std::this_thread::sleep_until(next);
            pushed[static_cast<std::size_t>(n)] = Clock::now();
            encoder.PushFrame(std::move(frame));
            next += std::chrono::microseconds(1000000 / kFrameRate);
        }
    });

    RtspBenchClient client;
    if (!client.Play(server.Port(), BenchBase64("viewer:secret"), &error)) {
        std::fprintf(stderr, "the client is refused: %s\n", error.c_str());
        feeding = false;
        feeder.join();
        return 1;
    }
    AccessUnitCollector units;
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        while (reading) {
            pollfd ready{client.Socket(), POLLIN, 0};
            if (poll(&ready, 1, 100) > 0 &&
                !client.ReadAvailable([&](const std::uint8_t* p, std::size_t n) { units.Add(p, n); }))
                break;
        }
    });
    feeder.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last units out
    reading = false;
    reader.join();
    server.Stop();

    // Which frame each unit was: ffmpeg decodes the stream in order, ffprobe
    // says where in it each decoded picture's data began (so a picture is
    // paired with the unit that carried it, however the units were cut), and
    // the band is read back from the picture.
    const std::string folder = "/tmp/live_latency_bench_" + std::to_string(getpid());
    const std::vector<std::uint8_t> stream = units.Stream();
    const auto arrivals = units.Arrivals();
    std::ofstream(folder + ".h264", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    const std::string decode = "ffmpeg -v error -y -i " + folder +
                               ".h264 -vsync passthrough -f rawvideo -pix_fmt gray " + folder +
                               ".gray && ffprobe -v error -show_frames -show_entries frame=pkt_pos"
                               " -of csv=p=0 " + folder + ".h264 > " + folder + ".pos";
    if (std::system(decode.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg cannot decode the units\n");
        return 1;
    }
    std::ifstream decoded(folder + ".gray", std::ios::binary);
    std::ifstream positions(folder + ".pos");
    std::vector<double> latencies;
    int unreadable = 0, repeated = 0;
    std::set<int> seen;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kWidth) * kHeight);
    // One line per picture, its position first (side data may follow it, and
    // blank lines come between).
    auto nextPosition = [&](std::size_t* position) {
        for (std::string line; std::getline(positions, line);) {
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
            *position = std::stoul(line);
            return true;
        }
        return false;
    };
    std::size_t position = 0;
    while (decoded.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size())) &&
           nextPosition(&position)) {
        int number = 0;
        for (int bit = 0; bit < kBits; ++bit)
            number = (number << 1) |
                     (picture[static_cast<std::size_t>(kBandTop + kBandRows / 2) * kWidth +
                              bit * kBlock + kBlock / 2] > 128);
        // The unit whose bytes hold the picture's start.
        auto unit = std::upper_bound(arrivals.begin(), arrivals.end(), position,
                                     [](std::size_t at, const auto& u) { return at < u.first; });
        if (unit == arrivals.begin() || number < 1 || number > frames) {
            ++unreadable;
            continue;
        }
        if (!seen.insert(number).second) {  // a frame's picture again: its first arrival counts
            ++repeated;
            continue;
        }
        latencies.push_back(Milliseconds(std::prev(unit)->second - pushed[static_cast<std::size_t>(number)]));
    }
    for (const char* kind : {".h264", ".gray", ".pos"}) std::remove((folder + kind).c_str());
    if (latencies.empty()) {
        std::fprintf(stderr, "no unit could be matched to its frame\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double interval = 1000.0 / kFrameRate;
    std::printf("capture to access unit at an RTSP client (TCP, 127.0.0.1), %dx%d at %d fps: "
                "%zu frames pushed, %zu pictures matched, %d unreadable, %d repeated\n",
                kWidth, kHeight, kFrameRate, static_cast<std::size_t>(frames), latencies.size(),
                unreadable, repeated);
    std::printf("  median %.1f ms, 90th percentile %.1f ms, max %.1f ms (frame interval %.1f ms)\n",
                median, latencies[latencies.size() * 9 / 10], latencies.back(), interval);
    std::printf("ratio median latency / frame interval = %.2f\n", median / interval);
    return 0;
}
