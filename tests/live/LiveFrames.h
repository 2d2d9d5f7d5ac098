#pragma once
// Composed frames for the live tests: a moving picture (bars that scroll and a
// frame counter's worth of change), bottom-up BGR as the web server holds it.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "H264Encoder.h"
#include "Image.h"

inline std::shared_ptr<const Image> MovingFrame(int width, int height, int number) {
    auto image = std::make_shared<Image>(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image->GetBits() + static_cast<std::size_t>(y) * image->GetStride();
        for (int x = 0; x < width; ++x) {
            const int bar = ((x + number * 4) / 40) % 8;
            row[3 * x + 0] = static_cast<std::uint8_t>((bar & 1) ? 220 : 30);
            row[3 * x + 1] = static_cast<std::uint8_t>((bar & 2) ? 200 : 40);
            row[3 * x + 2] = static_cast<std::uint8_t>((bar & 4) ? 210 : 20 + y / 4);
        }
    }
    return image;
}

// Feeds an encoder at a steady rate from its own thread, as the UI thread does.
class FrameFeeder {
public:
    FrameFeeder(CH264Encoder& encoder, int width, int height, int frameRate = 15)
        : m_encoder(encoder), m_width(width), m_height(height), m_frameRate(frameRate),
          m_thread([this] { Run(); }) {}
    ~FrameFeeder() {
        m_stop = true;
        m_thread.join();
    }
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

private:
    void Run() {
        // A second's worth of frames made once and shown in turn: the feed
        // keeps its rate in the sanitizer builds too.
        std::vector<std::shared_ptr<const Image>> frames;
        int width = 0, height = 0;
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; !m_stop; ++n) {
            if (width != m_width || height != m_height) {
                width = m_width;
                height = m_height;
                frames.clear();
                for (int i = 0; i < m_frameRate; ++i) frames.push_back(MovingFrame(width, height, i));
            }
            // Captured on the grid, handed over whenever the thread wakes.
            m_encoder.PushFrame(frames[n % frames.size()], next);
            next += std::chrono::microseconds(1000000 / m_frameRate);
            std::this_thread::sleep_until(next);
        }
    }
    CH264Encoder& m_encoder;
    std::atomic<int> m_width, m_height;
    const int m_frameRate;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
