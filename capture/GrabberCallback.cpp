#include "GrabberCallback.h"

#include <cstring>
#include <new>
#include <span>

#include "BmpFile.h"

namespace {

void PutLe16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void PutLe32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::size_t RowBytes(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

}  // namespace

void CGrabberCallback::SetFrameSize(int width, int height) {
    m_frameWidth = width;
    m_frameHeight = height;
}

void CGrabberCallback::SetWindow(ICaptureWindow* window) {
    m_window = window;
}

HRESULT CGrabberCallback::BufferCB(double, const unsigned char* buffer, long length) {
    std::unique_lock lock(m_slotLock, std::try_to_lock);
    if (!lock.owns_lock() || !m_accepting) return S_OK;
    if (!buffer || length < 0) return E_POINTER;

    std::size_t size = static_cast<std::size_t>(length);
    if (m_capacity < size) {
        m_slot.reset();
        m_capacity = 0;
    }
    if (!m_slot) {
        m_slot.reset(new (std::nothrow) unsigned char[kBmpHeadersSize + size]);
        if (!m_slot) return E_OUTOFMEMORY;
        m_capacity = size;
        ++m_slotAllocations;
    }
    CopyRows(buffer, size);
    m_length = size;
    lock.unlock();

    if (ICaptureWindow* window = m_window.load()) window->PostFrameReady();
    return S_OK;
}

// The graph delivers the top row first; the slot stores the bottom row first.
// A sample that is not exactly one frame of the recorded size is kept as it
// came: its rows cannot be told apart.
void CGrabberCallback::CopyRows(const unsigned char* buffer, std::size_t length) {
    unsigned char* pixels = m_slot.get() + kBmpHeadersSize;
    int height = m_frameHeight;
    std::size_t row = RowBytes(m_frameWidth);
    if (height <= 0 || row * static_cast<std::size_t>(height) != length) {
        std::memcpy(pixels, buffer, length);
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<std::size_t>(height - 1 - y) * row,
                    buffer + static_cast<std::size_t>(y) * row, row);
}

bool CGrabberCallback::TakeSlotForComposition() {
    std::lock_guard lock(m_slotLock);
    if (!m_accepting || !m_slot) return false;
    m_accepting = false;
    return true;
}

void CGrabberCallback::WriteBmpHeaders(std::size_t pixelBytes) {
    unsigned char* header = m_slot.get();
    std::memset(header, 0, kBmpHeadersSize);
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header + 2, static_cast<std::uint32_t>(pixelBytes + kBmpHeadersSize));
    PutLe32(header + 10, kBmpHeadersSize);
    PutLe32(header + 14, 40);
    PutLe32(header + 18, static_cast<std::uint32_t>(m_frameWidth.load()));
    PutLe32(header + 22, static_cast<std::uint32_t>(m_frameHeight.load()));
    PutLe16(header + 26, 1);
    PutLe16(header + 28, 24);
}

int CGrabberCallback::ComposeFrame(const OverlaySettings& settings) {
    if (!TakeSlotForComposition()) return 0;

    // While accepting is off nothing writes the slot, so it is read unlocked.
    WriteBmpHeaders(m_length);
    // Composed in storage nobody else holds: the frames handed out stay as they are.
    std::shared_ptr<Image> frame = m_framePool.Take();
    bool decoded = DecodeBmp(
        std::span<const std::uint8_t>(m_slot.get(), kBmpHeadersSize + m_length), *frame);
    if (decoded) {
        DrawOverlay(*frame, settings, m_logo);
        if (ICaptureWindow* window = m_window.load())
            window->PaintFrame(
                {frame->GetBits(), frame->GetWidth(), frame->GetHeight(), frame->GetStride()});
        m_frame = std::move(frame);
    }

    std::lock_guard lock(m_slotLock);
    m_accepting = true;
    return decoded ? 1 : 0;
}
