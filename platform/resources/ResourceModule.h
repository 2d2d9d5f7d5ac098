#pragma once
// An opened resource library: a shared object exporting a look-up entry point
// int entry(int kind, int number, const unsigned char** data, size_t* size).
// Closed when destroyed.
#include <cstddef>
#include <memory>
#include <span>
#include <string>

class ResourceModule {
public:
    ~ResourceModule();
    ResourceModule(const ResourceModule&) = delete;
    ResourceModule& operator=(const ResourceModule&) = delete;

    // A bare file name is looked for in preferredFolder first, then on the
    // system's library search path; a name with a "/" is opened as it stands.
    // Null when no such library exists or it lacks the entry point.
    static std::unique_ptr<ResourceModule> Open(const std::string& fileName,
                                                const std::string& preferredFolder,
                                                const char* entryPoint);

    // Empty when the library has no item (kind, number).
    std::span<const unsigned char> Find(int kind, int number) const;

private:
    using FindFn = int (*)(int, int, const unsigned char**, std::size_t*);
    ResourceModule(void* handle, FindFn find) : m_handle(handle), m_find(find) {}

    void* m_handle;
    FindFn m_find;
};
