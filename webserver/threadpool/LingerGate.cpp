#include "LingerGate.h"

bool CLingerGate::TryEnter(unsigned pending, unsigned idle) {
    // Without its event a waiting worker could not be called back.
    if (pending > 0 || idle == 0 || !m_open.IsValid()) return false;
    if (m_isOpen) {
        // Those waiting are being called back: no new wait until they are all
        // back, and then the call is over.
        if (m_waiting > 0) return false;
        m_open.Reset();
        m_isOpen = false;
    }
    ++m_waiting;
    return true;
}

void CLingerGate::Leave() {
    if (m_waiting > 0) --m_waiting;
}

void CLingerGate::Queued(bool unserved) {
    if (!unserved || m_waiting == 0 || m_isOpen) return;
    m_open.Set();
    m_isOpen = true;
}
