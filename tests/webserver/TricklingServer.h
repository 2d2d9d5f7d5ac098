#pragma once
// A small server on 127.0.0.1 for the viewer page whose live stream never
// brings a frame: it serves the page's files from a folder, refuses WebRTC,
// has no picture, and answers each stream request with the stream's head
// and then a byte at a time, forever, never completing the first part. A
// path that keeps a connection busy this way (a proxy that dribbles, a
// server stuck inside a frame) must look dead to the page all the same.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TricklingServer {
public:
    explicit TricklingServer(std::string folder);
    ~TricklingServer();
    TricklingServer(const TricklingServer&) = delete;
    TricklingServer& operator=(const TricklingServer&) = delete;

    uint16_t Port() const { return m_port; }
    int StreamRequests() const { return m_streamRequests; }

private:
    void Run();
    void Answer(int client);
    void Trickle(int client);

    std::string m_folder;
    uint16_t m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_streamRequests{0};
    std::mutex m_lock;  // guards m_connections
    std::vector<std::thread> m_connections;
    std::thread m_thread;
};
