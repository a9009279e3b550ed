/*
 * Makes program and text blobs and keeps a mutex-guarded map from buffer address to live program
 * blob. A program blob enters the map in its constructor and leaves it in its destructor, so a raw
 * address can be looked up without dereferencing it first.
 */
#include "render/dx9/d3d9/Blob.h"

#include <map>
#include <mutex>

namespace {

std::mutex& BlobRegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<const void*, const ID3D10Blob*>& BlobRegistry() {
    static std::map<const void*, const ID3D10Blob*> registry;
    return registry;
}

} // namespace

ID3D10Blob::ID3D10Blob(std::vector<std::uint8_t> bytes, bool program)
    : bytes_(std::move(bytes)), program_(program) {
    if (program_) {
        std::lock_guard lock(BlobRegistryMutex());
        // The key is read from the member after the move, and the destructor erases by the same
        // address, so bytes_ must not reallocate in between.
        BlobRegistry()[bytes_.data()] = this;
    }
}

ID3D10Blob::~ID3D10Blob() {
    if (program_) {
        std::lock_guard lock(BlobRegistryMutex());
        BlobRegistry().erase(bytes_.data());
    }
}

ID3D10Blob* ID3D10Blob::MakeProgram(std::vector<std::uint8_t> bytes) {
    return new ID3D10Blob(std::move(bytes), true);
}

ID3D10Blob* ID3D10Blob::MakeText(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return new ID3D10Blob(std::move(bytes), false);
}

namespace Engine::Render::DX9::D3D9 {

std::optional<std::vector<std::uint8_t>> ProgramBlobBytes(const void* address) {
    // Holding the lock through the copy makes a concurrent destructor wait at its erase, so the
    // bytes cannot vanish halfway.
    std::lock_guard lock(BlobRegistryMutex());
    const auto found = BlobRegistry().find(address);
    if (found == BlobRegistry().end())
        return std::nullopt;
    const ID3D10Blob* blob = found->second;
    const auto* begin = static_cast<const std::uint8_t*>(address);
    return std::vector<std::uint8_t>(begin, begin + blob->GetBufferSize());
}

} // namespace Engine::Render::DX9::D3D9
