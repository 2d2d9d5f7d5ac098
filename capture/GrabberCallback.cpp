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

HRESULT CGrabberCallback::BufferCB(double sampleTime, const unsigned char* buffer, long length) {
    const auto arrival = CSampleClock::Clock::now();
    std::unique_lock lock(m_slotLock, std::try_to_lock);
    if (!lock.owns_lock() || !m_accepting) return S_OK;
    if (!buffer || length < 0) return E_POINTER;

    std::size_t size = static_cast<std::size_t>(length);
    if (!FillSlot(size)) return E_OUTOFMEMORY;
    CopyRows(buffer, size);
    m_sampleMoved = false;
    m_slotCaptureTime = m_sampleClock.CaptureTime(sampleTime, arrival);
    lock.unlock();

    if (ICaptureWindow* window = m_window.load()) window->PostFrameReady();
    return S_OK;
}

// Makes the slot `length` bytes long. It only grows: with a constant frame
// size it is allocated once (storage exchanged with a frame is the same size).
bool CGrabberCallback::FillSlot(std::size_t length) {
    if (m_slot.capacity() < length) {
        std::vector<unsigned char>().swap(m_slot);
        try {
            m_slot.reserve(length);
        } catch (const std::bad_alloc&) {
            return false;
        }
        ++m_slotAllocations;
    }
    // Within the capacity: no allocation. The bytes are all written next.
    m_slot.resize(length);
    return true;
}

// The graph delivers the top row first; the slot stores the bottom row first.
// A sample that is not exactly one frame of the recorded size is kept as it
// came: its rows cannot be told apart.
void CGrabberCallback::CopyRows(const unsigned char* buffer, std::size_t length) {
    unsigned char* pixels = m_slot.data();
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
    if (!m_accepting || m_slot.empty()) return false;
    m_accepting = false;
    return true;
}

void CGrabberCallback::WriteBmpHeaders(std::size_t pixelBytes) {
    unsigned char* header = m_bmpHeaders;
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

// A whole frame of the recorded size changes places with the storage of a
// frame of that size; anything else is decoded from the slot as a BMP file.
bool CGrabberCallback::TakeSampleInto(Image& frame) {
    const bool frameSized = frame.GetWidth() == m_frameWidth &&
                            frame.GetHeight() == m_frameHeight && frame.GetBitsPerPixel() == 24;
    if (frameSized && frame.ExchangeBits(m_slot)) {
        m_sampleMoved = true;
        return true;
    }
    WriteBmpHeaders(m_slot.size());
    return DecodeBmp(std::span<const std::uint8_t>(m_bmpHeaders),
                     std::span<const std::uint8_t>(m_slot), frame);
}

int CGrabberCallback::PaintAgain() {
    if (ICaptureWindow* window = m_window.load())
        window->PaintFrame(
            {m_frame->GetBits(), m_frame->GetWidth(), m_frame->GetHeight(), m_frame->GetStride()});
    return 1;
}

int CGrabberCallback::ComposeFrame(const OverlaySettings& settings) {
    if (!TakeSlotForComposition()) return 0;

    // While accepting is off nothing writes the slot, so it is read unlocked.
    int composed = 0;
    if (m_sampleMoved) {
        composed = PaintAgain();
    } else {
        // Composed in storage nobody else holds: the frames handed out stay as they are.
        std::shared_ptr<Image> frame = m_framePool.Take();
        if (TakeSampleInto(*frame)) {
            DrawOverlay(*frame, settings, m_logo);
            if (ICaptureWindow* window = m_window.load())
                window->PaintFrame({frame->GetBits(), frame->GetWidth(), frame->GetHeight(),
                                    frame->GetStride()});
            m_frame = std::move(frame);
            m_frameCaptureTime = m_slotCaptureTime;
            composed = 1;
        }
    }

    std::lock_guard lock(m_slotLock);
    m_accepting = true;
    return composed;
}
