// Parsing arbitrary request bytes and resolving the path they name, as a
// worker does after a read; a resolved path must stay inside the served root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HttpServerConfig.h"
#include "LocalPathResolver.h"
#include "LoggedRequestLine.h"
#include "RequestParser.h"

namespace {

// Whether `path`, taken as written (no link followed), names `root` or
// something below it.
bool StaysUnder(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

struct Harness {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "lhfuzz-root";
    CHttpServerConfig settings;

    Harness() {
        std::filesystem::create_directories(root / "sub");
        settings.Directories.clear();
        for (const char* alias : {"/", "/sub", "images"}) {
            auto directory = std::make_unique<CHttpDirectory>();
            directory->SetAlias(alias);
            directory->SetDirectory(root.string());
            directory->SetDirectoryListing(true);
            settings.Directories.push_back(std::move(directory));
        }
        settings.AllowNTLMAuthentication = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Harness harness;
    CClientRequest request;
    request.RequestBuffer.assign(reinterpret_cast<const char*>(data),
                                 reinterpret_cast<const char*>(data) + size);
    request.RequestBuffer.push_back('\0');
    request.RequestBytes = static_cast<uint32_t>(size);
    const bool parsed = CRequestParser(request, harness.settings).ParseRequestText();
    // Refused lines are logged too.
    LoggedRequestLine(request);
    LoggedUserName(request);
    if (!parsed) return 0;
    if (request.Body != nullptr && request.Body + request.BodyBytes !=
                                       request.RequestBuffer.data() + request.RequestBytes) {
        std::abort();
    }
    std::string localPath, extraPath;
    bool isDirectory = false;
    CHttpDirectory* directory = nullptr;
    std::size_t matchedPath = 0, matchedLocal = 0;
    if (CLocalPathResolver(request, harness.settings)
            .ResolveLocalPath(request.Path, &localPath, &extraPath, &isDirectory, &directory,
                              &matchedPath, &matchedLocal)) {
        // A NUL would cut the name the file system sees short of the one checked.
        if (localPath.find('\0') != std::string::npos) std::abort();
        if (!StaysUnder(localPath, harness.root)) std::abort();
    }
    return 0;
}
