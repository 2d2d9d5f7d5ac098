// WebRTC viewers on the shared encode, each figure beside its reference:
//  1. latency: from a frame's hand-over to the encoder to its decoding in a
//     webrtcbin receiver in this process (same clock); the frames carry their
//     number as black and white blocks that the receiver reads back. The
//     reference is the same encode decoded straight from the encoder's
//     output, no network in between.
//  2. viewers: 20 sessions here, their receivers in a child process (so this
//     process's CPU is the server's alone); each receiver's share of the
//     access units the encoder made, the encoder starts counted, and this
//     process's CPU with 1 viewer against with 20.
// 640 x 480 at 15 fps with the program's default encoder settings.
//
//   webrtc_bench [--quick]     (--quick: a moment of each, no figure judged)
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "H264Encoder.h"
#include "LiveFrames.h"
#include "WebRtcReceiver.h"
#include "WebRtcSessions.h"

namespace {

using Clock = std::chrono::steady_clock;
// The receiver's pictures have to keep this size: ReadNumber finds the blocks at fixed pixel
// positions worked out from it.
constexpr int kWidth = 640, kHeight = 480, kFrameRate = 15;
// Sixteen blocks of 40 pixels fill the row exactly. Numbers up to 65535 stay distinct, far more
// than the roughly 150 frames of a ten-second run.
constexpr int kBits = 16, kBlock = kWidth / kBits;

// The moving bars with the number as a band of blocks across the middle
// (the middle rows, so the encoder's vertical flip leaves them in place).
std::shared_ptr<const Image> NumberedFrame(int number) {
    // The const is cast away so that the number can be painted in. This relies on nobody else
    // reading the same picture meanwhile.
    auto frame = std::const_pointer_cast<Image>(MovingFrame(kWidth, kHeight, number % kFrameRate));
    for (int y = kHeight / 2 - kBlock; y < kHeight / 2 + kBlock; ++y) {
        std::uint8_t* row = frame->GetBits() + static_cast<std::size_t>(y) * frame->GetStride();
        for (int x = 0; x < kWidth; ++x) {
            // The leftmost block holds the highest bit. For number 5, block 13 (x 520 to 559)
            // shifts by 2 and gives 1, block 14 shifts by 1 and gives 0, block 15 gives 1; the
            // others stay black.
            const bool bit = (number >> (kBits - 1 - x / kBlock)) & 1;
            std::memset(row + 3 * x, bit ? 255 : 0, 3);
        }
    }
    return frame;
}

// Reads one row through the middle of the band, 40 rows from its edges, where coding blur from the
// bars does not reach the samples. The first plane must hold one byte of brightness per pixel. A
// buffer that cannot be mapped gives -1, which matches no frame because the numbers start at 1.
int ReadNumber(GstSample* picture) {
    GstVideoInfo info;
    gst_video_info_from_caps(&info, gst_sample_get_caps(picture));
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(picture);
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return -1;
    const std::uint8_t* row = map.data + static_cast<std::size_t>(kHeight / 2) * info.stride[0];
    int number = 0;
    // Samples the centre of each block (x = 20, 60, 100 and so on), away from the smeared borders,
    // and halves the range at 128, so lossy black and white still read correctly. The highest bit
    // comes first, as NumberedFrame painted it.
    for (int bit = 0; bit < kBits; ++bit) number = number << 1 | (row[bit * kBlock + kBlock / 2] > 128);
    gst_buffer_unmap(buffer, &map);
    return number;
}

// Hand-over times by frame number, and the delays of the pictures read back.
class LatencyLog {
public:
    // Must be called before the frame is pushed; otherwise a fast decoder could return the picture
    // before its entry exists, and the delay would be lost.
    void HandedOver(int number) {
        std::lock_guard lock(m_lock);
        m_handedOver[number] = Clock::now();
    }
    void Decoded(GstSample* picture) {
        // The time is taken before the blocks are read and the lock is waited for, so neither
        // counts as latency.
        const auto now = Clock::now();
        const int number = ReadNumber(picture);
        std::lock_guard lock(m_lock);
        const auto it = m_handedOver.find(number);
        // A misread number, or a picture already counted, has no entry and is left out.
        if (it == m_handedOver.end()) return;
        m_delays.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
        // The map is ordered by number, so this also drops earlier frames that never arrived. With
        // 3, 4 and 5 waiting, picture 5 adds one delay and removes all three; a late picture 4 is
        // then ignored.
        m_handedOver.erase(m_handedOver.begin(), std::next(it));
    }
    // Sorts the delays in place and takes the upper middle one for an even count: the third of
    // four. With no delays it returns -1, which main reports as no picture received.
    double Median() {
        std::lock_guard lock(m_lock);
        if (m_delays.empty()) return -1;
        std::sort(m_delays.begin(), m_delays.end());
        return m_delays[m_delays.size() / 2];
    }
    std::size_t Count() {
        std::lock_guard lock(m_lock);
        return m_delays.size();
    }

private:
    // Guards both containers, since frames are handed over on the feeding thread while pictures
    // are decoded on a streaming thread.
    std::mutex m_lock;
    std::map<int, Clock::time_point> m_handedOver;
    std::vector<double> m_delays;
};

void FeedNumbered(CH264Encoder& encoder, LatencyLog& log, std::chrono::milliseconds length) {
    const auto end = Clock::now() + length;
    auto next = Clock::now();
    for (int n = 1; Clock::now() < end; ++n) {
        // The frame is drawn before its time is noted, so the drawing is not part of the latency.
        auto frame = NumberedFrame(n);
        log.HandedOver(n);
        encoder.PushFrame(std::move(frame));
        // The deadline advances by a fixed 66666 microseconds rather than from the present time,
        // so drawing and pushing do not stretch the period. After a delay the next sleeps return
        // at once until the feed has caught up.
        next += std::chrono::microseconds(1000000 / kFrameRate);
        std::this_thread::sleep_until(next);
    }
}

// The reference: the encoder's output straight into the same decoder.
double DirectLatency(std::chrono::milliseconds length) {
    LatencyLog log;
    // With sync=false the sink hands over each picture as soon as it is decoded; waiting for its
    // presentation time would be measured as latency.
    GstElement* decode = gst_parse_launch(
        "appsrc name=in is-live=true format=time do-timestamp=true"
        " caps=video/x-h264,stream-format=byte-stream,alignment=au ! h264parse ! avdec_h264"
        " ! videoconvert ! video/x-raw,format=GRAY8 ! appsink name=out sync=false",
        nullptr);
    // Both lookups return a reference of their own, which is released at the end beside the
    // pipeline's.
    GstElement* in = gst_bin_get_by_name(GST_BIN(decode), "in");
    GstElement* out = gst_bin_get_by_name(GST_BIN(decode), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            static_cast<LatencyLog*>(data)->Decoded(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, &log, nullptr);
    gst_element_set_state(decode, GST_STATE_PLAYING);
    {
        CH264Encoder encoder(H264EncoderSettings{400, 2, kFrameRate});
        // The push takes ownership of its buffer, so the consumer gives it a new one and leaves
        // the sample's alone. Copying only the memory leaves the encoder's time stamps behind, and
        // do-timestamp then sets ones that fit this pipeline.
        const auto id = encoder.AddConsumer([in](GstSample* sample) {
            gst_app_src_push_buffer(GST_APP_SRC(in),
                                    gst_buffer_copy_region(gst_sample_get_buffer(sample),
                                                           GST_BUFFER_COPY_MEMORY, 0,
                                                           static_cast<gsize>(-1)));
        });
        FeedNumbered(encoder, log, length);
        // The consumer holds a bare pointer to the appsrc, so it is removed before that element is
        // stopped and released.
        encoder.RemoveConsumer(id);
    }
    // Stopping the pipeline ends its streaming threads, so no callback touches the log once the
    // median is taken and the log goes out of scope.
    gst_element_set_state(decode, GST_STATE_NULL);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_object_unref(decode);
    return log.Median();
}

double WebRtcLatency(std::chrono::milliseconds length, std::size_t* pictures) {
    LatencyLog log;
    CH264Encoder encoder(H264EncoderSettings{400, 2, kFrameRate});
    CWebRtcSessions sessions(encoder, WebRtcSettings{});
    {
        // The inner scope destroys the receiver before the log is read, and before the sessions
        // and the encoder go.
        WebRtcReceiver receiver("640c1f", [&log](GstSample* picture) { log.Decoded(picture); });
        const WebRtcAnswer answer = sessions.Offer(receiver.MakeOffer(), nullptr);
        if (answer.outcome != WebRtcAnswer::Outcome::Created || !receiver.Accept(answer.sdp)) {
            std::fprintf(stderr, "ERROR OCCURRED: no WebRTC session: %s\n", answer.error.c_str());
            // The caller's picture count is left untouched here; main starts it at 0.
            return -1;
        }
        FeedNumbered(encoder, log, length);
        sessions.EndAll();
    }
    *pictures = log.Count();
    return log.Median();
}

// User plus system time of all this process's threads. Child processes are not included, which
// keeps the receivers' decoding out of the server's figure.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- the receivers' side, in the child process --------------------------
// Lines on stdin/stdout: it writes "offer <i> <base64>" for each receiver,
// reads "answer <i> <base64>", and answers each "mark" with the access units
// each receiver has had so far.
int RunReceivers(int count) {
    // Needed here because main branches to this function before its own gst_init.
    gst_init(nullptr, nullptr);
    std::vector<std::unique_ptr<WebRtcReceiver>> receivers;
    for (int i = 0; i < count; ++i) {
        receivers.push_back(std::make_unique<WebRtcReceiver>());
        const std::string offer = receivers.back()->MakeOffer();
        // An SDP text spans several lines; base64 makes it a single word that fits the line
        // protocol.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(offer.data()), offer.size());
        // The flush of std::endl matters: stdout is a pipe, and an offer left in the buffer would
        // keep the parent waiting.
        std::cout << "offer " << i << ' ' << encoded << std::endl;
        g_free(encoded);
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "answer") {
            int i = 0;
            std::string text;
            words >> i >> text;
            gsize length = 0;
            guchar* sdp = g_base64_decode(text.c_str(), &length);
            receivers.at(i)->Accept(std::string(reinterpret_cast<char*>(sdp), length));
            g_free(sdp);
        } else if (word == "mark") {
            // The counts go out in the order the receivers were made, so two marks can be
            // subtracted position by position.
            for (auto& receiver : receivers) std::cout << receiver->Units() << ' ';
            std::cout << std::endl;
        } else if (word == "quit") {
            break;
        }
    }
    return 0;
}

// ---- the server's side ---------------------------------------------------
class ReceiverProcess {
public:
    ReceiverProcess(const char* self, int count) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            const std::string n = std::to_string(count);
            // Starts the program afresh, since a forked copy would hold only the calling thread
            // and none of GStreamer's. execl does not search PATH, so argv[0] has to be a usable
            // path.
            execl(self, self, "--receivers", n.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit leaves without flushing stdio buffers inherited
            // from the parent.
            _exit(127);
        }
        close(toChild[0]);
        // While the parent held this write end open, ReadLine could never see the end of the
        // stream after the child stops.
        close(fromChild[1]);
        m_in = fdopen(fromChild[0], "r");
        m_out = fdopen(toChild[1], "w");
    }
    ~ReceiverProcess() {
        if (m_out) {
            // Quit and the closed pipe end the child's loop first; only then can waitpid return
            // and reap it.
            Send("quit");
            std::fclose(m_out);
        }
        if (m_in) std::fclose(m_in);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    std::string ReadLine() {
        std::string line;
        // An int, so that EOF stays distinct from every byte value.
        int c;
        while (m_in && (c = std::fgetc(m_in)) != EOF && c != '\n') line += static_cast<char>(c);
        return line;
    }
    void Send(const std::string& line) {
        std::fputs((line + "\n").c_str(), m_out);
        std::fflush(m_out);
    }
    // Every offer line must have been read before this, or the reply taken here would be an offer,
    // which parses to an empty list.
    std::vector<long> Mark() {
        Send("mark");
        std::istringstream words(ReadLine());
        std::vector<long> counts;
        for (long n; words >> n;) counts.push_back(n);
        return counts;
    }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

// Connects the child's receivers [from, to) to sessions here.
bool ConnectReceivers(ReceiverProcess& child, CWebRtcSessions& sessions, int count) {
    for (int i = 0; i < count; ++i) {
        std::istringstream words(child.ReadLine());
        std::string word, text;
        int index = -1;
        words >> word >> index >> text;
        gsize length = 0;
        guchar* sdp = g_base64_decode(text.c_str(), &length);
        const WebRtcAnswer answer =
            sessions.Offer(std::string(reinterpret_cast<char*>(sdp), length), nullptr);
        g_free(sdp);
        if (answer.outcome != WebRtcAnswer::Outcome::Created) {
            std::fprintf(stderr, "ERROR OCCURRED: offer %d refused: %s\n", index, answer.error.c_str());
            return false;
        }
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(answer.sdp.data()),
                                         answer.sdp.size());
        child.Send("answer " + std::to_string(index) + " " + encoded);
        g_free(encoded);
    }
    return true;
}

struct Window {
    double cpuPerSecond = 0;          // of a core
    long encoded = 0;                 // access units the encoder made
    std::vector<long> received;       // per receiver
};

// The marks lie outside the CPU readings, so their pipe traffic is not charged to the server. They
// also enclose the encoder's count, so a receiver's share can come out slightly above 100 %.
Window Measure(ReceiverProcess& child, std::atomic<long>& encoded, std::chrono::milliseconds length) {
    Window window;
    const auto before = child.Mark();
    const long encodedBefore = encoded;
    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(length);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Divided by the time that really passed, as a sleep may overrun: 0.5 CPU seconds over 10 s
    // gives 0.05, printed as 5 %.
    window.cpuPerSecond = (CpuSeconds() - cpuBefore) / seconds;
    window.encoded = encoded - encodedBefore;
    const auto after = child.Mark();
    for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
        window.received.push_back(after[i] - before[i]);
    return window;
}

// Needs at least two viewers, because the added cost is divided by viewers - 1. The encoder and
// its feed run through both measurements, so the difference between them comes from the added
// sessions.
bool Viewers(const char* self, int viewers, std::chrono::milliseconds length) {
    CH264Encoder encoder(H264EncoderSettings{400, 2, kFrameRate});
    std::atomic<long> encoded{0};
    const auto counter = encoder.AddConsumer([&encoded](GstSample*) { ++encoded; });
    FrameFeeder feeder(encoder, kWidth, kHeight, kFrameRate);
    CWebRtcSessions sessions(encoder, WebRtcSettings{});
    // Two processes let the first viewer be measured alone and then again, under the same session,
    // beside the rest.
    ReceiverProcess one(self, 1), many(self, viewers - 1);

    if (!ConnectReceivers(one, sessions, 1)) return false;
    // Lets the new session settle, so that its set-up stays out of the measured window.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Window single = Measure(one, encoded, length);
    if (!ConnectReceivers(many, sessions, viewers - 1)) return false;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // These marks enclose the whole measurement of the first receiver, so the other receivers are
    // counted over the same span, a little wider.
    const auto manyBefore = many.Mark();
    const Window all = Measure(one, encoded, length);
    const auto manyAfter = many.Mark();

    std::vector<long> received = all.received;
    for (std::size_t i = 0; i < manyAfter.size() && i < manyBefore.size(); ++i)
        received.push_back(manyAfter[i] - manyBefore[i]);
    const long worst = received.empty() ? 0 : *std::min_element(received.begin(), received.end());
    // With 5 % of a core for one viewer and 24 % for 20, the 19 added viewers cost 1 % each.
    const double perViewer = (all.cpuPerSecond - single.cpuPerSecond) / (viewers - 1);
    // Fewer receivers reporting than sessions means a child stopped answering its marks.
    std::printf("viewers: %d sessions, %d receivers reporting, encoder started %d time(s)\n",
                sessions.SessionCount(), static_cast<int>(received.size()), encoder.PipelineStarts());
    std::printf("viewers: fewest access units received %ld of %ld encoded (%.1f %%)\n", worst,
                all.encoded, all.encoded ? 100.0 * worst / all.encoded : 0.0);
    std::printf("viewers: server CPU %.1f %% of a core with 1 viewer, %.1f %% with %d: "
                "%.2f %% per added viewer\n",
                100 * single.cpuPerSecond, 100 * all.cpuPerSecond, viewers, 100 * perViewer);
    sessions.EndAll();
    encoder.RemoveConsumer(counter);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything is printed, since a child's stdout carries the protocol lines.
    if (argc == 3 && std::strcmp(argv[1], "--receivers") == 0) return RunReceivers(std::atoi(argv[2]));
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    gst_init(&argc, &argv);
    const std::chrono::milliseconds length(quick ? 3000 : 10000);

    const double direct = DirectLatency(length);
    std::size_t pictures = 0;
    const double webrtc = WebRtcLatency(length, &pictures);
    // A direct median of -1 or 0 prints the ratio as 0 instead of a meaningless quotient.
    std::printf("latency: median %.1f ms from hand-over to decoded picture over WebRTC (%zu pictures)"
                " against %.1f ms decoded straight from the encoder: ratio %.2f\n",
                webrtc, pictures, direct, direct > 0 ? webrtc / direct : 0.0);
    if (webrtc < 0) std::fprintf(stderr, "ERROR OCCURRED: no picture came over WebRTC\n");

    // Only a refused offer makes the exit status 1; the figures themselves do not affect it.
    if (!Viewers(argv[0], quick ? 3 : 20, length)) return 1;
    return 0;
}
