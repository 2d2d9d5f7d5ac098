#pragma once
// The real parts the controller runs with in the program (the window and the
// headless run alike): the GStreamer capture backend, the web server and the
// MD5 password digest. Tests pass doubles instead.
#include <memory>

#include "CaptureBackend.h"
#include "ServerOptions.h"
#include "WebServerSeam.h"

// Reads VIDEO/TESTPATTERN, so the settings path must be bound first.
std::shared_ptr<ICaptureBackend> CreateCaptureBackend();
WebServerFactory CreateWebServerFactory();
PasswordDigestFn Md5PasswordDigest();
