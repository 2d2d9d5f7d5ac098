// A worker parsing arbitrary request bytes and resolving the path they name,
// as it does after a read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HttpClient.h"
#include "HttpServer.h"
#include "HttpServerConfig.h"

namespace {

// A server that is given its settings without starting a listener.
class ParseOnlyServer : public CHttpServer {
public:
    explicit ParseOnlyServer(CHttpServerConfig* settings) { m_pSettings = settings; }
};

struct Harness {
    CHttpServerConfig settings;
    std::unique_ptr<ParseOnlyServer> server;
    CHttpClient client;

    Harness() {
        const std::string root = (std::filesystem::temp_directory_path() / "lhfuzz-root").string();
        std::filesystem::create_directories(root + "/sub");
        settings.Directories.clear();
        for (const char* alias : {"/", "/sub", "images"}) {
            auto directory = std::make_unique<CHttpDirectory>();
            directory->SetAlias(alias);
            directory->SetDirectory(root);
            directory->SetDirectoryListing(true);
            settings.Directories.push_back(std::move(directory));
        }
        settings.AllowNTLMAuthentication = true;
        server = std::make_unique<ParseOnlyServer>(&settings);
        client.SetServer(server.get());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Harness harness;
    CClientRequest& request = harness.client.Request();
    request = CClientRequest();
    request.RequestBuffer.assign(reinterpret_cast<const char*>(data),
                                 reinterpret_cast<const char*>(data) + size);
    request.RequestBuffer.push_back('\0');
    request.RequestBytes = static_cast<uint32_t>(size);
    if (!harness.client.ParseRequestText()) return 0;
    if (request.Body != nullptr && request.Body + request.BodyBytes !=
                                       request.RequestBuffer.data() + request.RequestBytes) {
        std::abort();
    }
    std::string localPath, extraPath;
    bool isDirectory = false;
    CHttpDirectory* directory = nullptr;
    std::size_t matchedPath = 0, matchedLocal = 0;
    harness.client.ResolveLocalPath(request.Path, &localPath, &extraPath, &isDirectory,
                                    &directory, &matchedPath, &matchedLocal);
    MaskPathPassword(request.StartLine);
    return 0;
}
