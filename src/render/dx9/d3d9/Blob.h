// The compiler's blob: a counted buffer of bytes. Program blobs (made by the built-in assembler and
// compiler) are registered while they live, so that the device takes programs from them and from
// nothing else.
#pragma once

#include "render/dx9/d3d9/Unknown.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct ID3D10Blob : IUnknown {
    void* GetBufferPointer() { return bytes_.data(); }
    std::size_t GetBufferSize() const { return bytes_.size(); }

    // Layer side. A program blob is registered; a text blob (error messages) ends with a zero byte.
    static ID3D10Blob* MakeProgram(std::vector<std::uint8_t> bytes);
    static ID3D10Blob* MakeText(std::string_view text);

private:
    ID3D10Blob(std::vector<std::uint8_t> bytes, bool program);
    ~ID3D10Blob() override;
    std::vector<std::uint8_t> bytes_;
    bool program_;
};
using ID3DBlob = ID3D10Blob;

namespace Engine::Render::DX9::D3D9 {

// A copy of the bytes of the live program blob whose buffer starts at the address; nullopt for any
// other address.
std::optional<std::vector<std::uint8_t>> ProgramBlobBytes(const void* address);

} // namespace Engine::Render::DX9::D3D9
