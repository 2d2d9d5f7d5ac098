#pragma once
// What the DirectX-class check needs from the platform: the diagnostic route
// (what the capture framework says about itself) and the file-version route (a
// folder of versioned system files). Tests supply their own answers.
#include <cstdint>
#include <optional>
#include <string>

// The three values the diagnostic route reads; a value the platform could not
// give stays empty.
struct DxDiagnostics {
    std::optional<std::uint32_t> major;
    std::optional<std::uint32_t> minor;
    std::optional<std::string> letter;
};

class IDxPlatform {
public:
    virtual ~IDxPlatform() = default;

    // False when the diagnostic component is missing or cannot be started.
    virtual bool ReadDiagnostics(DxDiagnostics& out) = 0;
    // The folder of the versioned files; false when it is unknown.
    virtual bool GetSystemFolder(std::string& folder) = 0;
    // The file's fixed version (a.b in the high half, c.d in the low half);
    // false when the file has no readable version record.
    virtual bool ReadFileVersion(const std::string& path, std::uint64_t& version) = 0;
};

// The backend of this build.
IDxPlatform& GetDxPlatform();
