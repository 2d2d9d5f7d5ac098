#include "ResourceModule.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

void* OpenLibrary(const std::string& fileName, const std::string& preferredFolder) {
    constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;
    if (fileName.find('/') != std::string::npos) return dlopen(fileName.c_str(), kFlags);
    if (!preferredFolder.empty()) {
        std::string beside = preferredFolder + "/" + fileName;
        // Only a library that is there is tried from the folder, so a broken
        // copy beside the program is reported rather than skipped silently.
        if (access(beside.c_str(), F_OK) == 0) return dlopen(beside.c_str(), kFlags);
    }
    // A bare name makes the dynamic loader search LD_LIBRARY_PATH, its cache
    // and the system folders.
    return dlopen(fileName.c_str(), kFlags);
}

}  // namespace

std::unique_ptr<ResourceModule> ResourceModule::Open(const std::string& fileName,
                                                     const std::string& preferredFolder,
                                                     const char* entryPoint) {
    void* handle = OpenLibrary(fileName, preferredFolder);
    if (!handle) return nullptr;
    auto find = reinterpret_cast<FindFn>(dlsym(handle, entryPoint));
    if (!find) {
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<ResourceModule>(new ResourceModule(handle, find));
}

ResourceModule::~ResourceModule() {
    dlclose(m_handle);
}

std::span<const unsigned char> ResourceModule::Find(int kind, int number) const {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!m_find(kind, number, &data, &size) || !data) return {};
    return {data, size};
}
