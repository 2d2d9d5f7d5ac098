/*
 * Writes each reported server error to the activity log, or drops it without one.
 */
#include "MyHttpServer.h"

#include "Format.h"
#include "LogXML.h"

void CMyHttpServer::OnError(const std::string& message) {
    if (m_pLog != nullptr) {
        m_pLog->AddItem(StringFormat("Error: %s\n", message.c_str()), "MyHttpServer", "CMyHttpServer");
    }
}
