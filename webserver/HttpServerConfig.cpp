/*
 * Fresh settings make CHttpClient workers and already hold one directory, the root alias over the
 * module's folder.
 */
#include "HttpServerConfig.h"

#include "HttpClient.h"
#include "ModulePaths.h"

CHttpServerConfig::CHttpServerConfig() : ClientClass(&CHttpClient::CreateObject) {
    auto directory = std::make_unique<CHttpDirectory>();
    directory->SetAlias("/");
    directory->SetDirectory(GetModuleFolder());
    directory->SetDefaultFile("default.htm");
    Directories.push_back(std::move(directory));
}
