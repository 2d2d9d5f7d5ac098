#pragma once
// The capture backend the program runs with: GStreamer, offering the built-in
// test pattern unless VIDEO/TESTPATTERN is "FALSE" in the settings or
// LOOKHAVEN_NO_TEST_PATTERN=1. Reads the settings, so their path must be bound first.
#include <memory>

#include "CaptureBackend.h"

std::shared_ptr<ICaptureBackend> CreateDefaultCaptureBackend();
