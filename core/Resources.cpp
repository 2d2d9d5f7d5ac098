/*
 * Finds items by kind and number, in the overrides first and then in the loaded module. Find
 * copies nothing, whereas LoadString returns a string of its own.
 */
#include "Resources.h"

#include <memory>

#include "ModulePaths.h"
#include "ResourceModule.h"

CResourceLibrary g_Resources;

struct CResourceLibrary::Library {
    std::unique_ptr<ResourceModule> module;
};

CResourceLibrary::CResourceLibrary() = default;

CResourceLibrary::~CResourceLibrary() {
    Free();
}

bool CResourceLibrary::Load(const std::string& fileName) {
    // The old library goes first, so a failed load leaves none loaded.
    Free();
    auto module = ResourceModule::Open(fileName, GetModuleFolder(), LH_RESOURCE_FIND_SYMBOL);
    if (!module) return false;
    m_library = new Library{std::move(module)};
    return true;
}

void CResourceLibrary::Free() {
    // Deleting null does nothing, so Free may run twice or before a Load.
    delete m_library;
    m_library = nullptr;
}

bool CResourceLibrary::IsLoaded() const {
    return m_library != nullptr;
}

std::span<const unsigned char> CResourceLibrary::Find(ResourceKind kind, int number) const {
    auto overridden = m_overrides.find({static_cast<int>(kind), number});
    if (overridden != m_overrides.end()) {
        // An entry without bytes ends the search here, hiding the item even when the module has
        // it.
        if (!overridden->second) return {};
        // The span points into the stored vector and dangles once that override is replaced or
        // cleared.
        return {overridden->second->data(), overridden->second->size()};
    }
    if (!m_library) return {};
    return m_library->module->Find(static_cast<int>(kind), number);
}

std::string CResourceLibrary::LoadString(int number) const {
    std::span<const unsigned char> bytes = Find(ResourceKind::String, number);
    return std::string(bytes.begin(), bytes.end());
}

void CResourceLibrary::OverrideForTesting(ResourceKind kind, int number,
                                          std::optional<std::vector<unsigned char>> bytes) {
    m_overrides[{static_cast<int>(kind), number}] = std::move(bytes);
}

void CResourceLibrary::ClearOverrides() {
    m_overrides.clear();
}
