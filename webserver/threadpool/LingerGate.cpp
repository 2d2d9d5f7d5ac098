#include "LingerGate.h"

bool CLingerGate::TryEnter(unsigned pending) {
    // Without its event a waiting worker could not be called back.
    if (pending > 0 || !m_calls.IsValid()) return false;
    if (m_callsOut > 0) {
        // Workers are being called back: no new wait until they are all back,
        // and then a call nobody took is over.
        if (m_waiting > 0) return false;
        m_calls.Clear();
        m_callsOut = 0;
    }
    ++m_waiting;
    return true;
}

void CLingerGate::Leave(bool called) {
    if (m_waiting > 0) --m_waiting;
    if (called && m_callsOut > 0) --m_callsOut;
}

void CLingerGate::Queued(bool unserved) {
    if (!unserved || m_waiting <= m_callsOut) return;
    m_calls.Signal();
    ++m_callsOut;
}

void CLingerGate::CallAll() {
    while (m_waiting > m_callsOut) {
        m_calls.Signal();
        ++m_callsOut;
    }
}
