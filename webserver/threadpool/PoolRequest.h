#pragma once
// What travels through a pool queue; copied by value, never owns its data.

constexpr unsigned kPoolRequestStop = 0;        // the receiving worker ends its loop
constexpr unsigned kPoolRequestConnection = 1;  // data is a CPolledConnection

struct CPoolRequest {
    bool m_bDirected = false;
    int m_nThreadIndex = -1;
    unsigned m_dwRequest = kPoolRequestConnection;
    void* m_pData = nullptr;
};
