#pragma once
#include "HttpServer.h"

// The server the program creates: its reports go to the activity log.
class CMyHttpServer : public CHttpServer {
public:
    explicit CMyHttpServer(LogXML* log) { m_pLog = log; }
    void OnError(const std::string& message) override;
};
