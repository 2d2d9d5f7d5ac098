#pragma once
// Whether responses go to the kernel in one call (sendfile, writev) or through
// the socket wrapper's sends. The kernel path is always there on Linux; the
// switch keeps the wrapper path alive and tested.
#include <atomic>

class CWinsockExtensions {
public:
    bool HasTransmitFile() const { return m_bKernelSend.load(); }
    bool HasTransmitPackets() const { return m_bKernelSend.load(); }
    void SetKernelSend(bool enabled) { m_bKernelSend = enabled; }

private:
    std::atomic<bool> m_bKernelSend{true};
};

extern CWinsockExtensions g_WinsockExtensions;
