#pragma once
// Our server for the live-stream benchmarks, in a child process of its own
// so its CPU time and memory are read from the system alone: the shipped
// settings with room for the viewers, and a camera-like 640 x 480 picture
// handed over at the source rate until the parent ends the process.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"

constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 480;
// The pictures the camera cycles through; each hand-over is a new frame.
constexpr int kCameraPictures = 15;

// Smooth light, a bright block that moves with the picture's number, and a
// little sensor noise, so each encodes to its own bytes of a realistic size.
std::vector<std::shared_ptr<const Image>> CameraPictures();

// Forks our server on 127.0.0.1:port, its files in folder, with room for
// `viewers` streams; returns once it serves, or -1.
pid_t StartOurServer(const std::string& folder, std::uint16_t port, int viewers, int fps);

// For a child that serves something else: the parent waits on WaitReady
// until the child calls SignalReady on the other end of a pipe.
void SignalReady(int fd);
bool WaitReady(int fd);

void StopChild(pid_t child);
