// Per-object palette edits: an effect reads the 256 colours behind one object's indexed texture, gets a
// private copy of the texture and palette when the object's material asks for it, and writes changed
// colours back, which re-expands every texture that uses the palette. Main thread, inside the step.
#pragma once

#include "render/Material.h"
#include "resources/textures/Registry.h"

#include <array>
#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource::Textures {

// The 256 four-byte colours and a byte that is 1 when they are valid.
struct PaletteEditResult {
    std::array<std::uint8_t, 1024> colours{};
    std::uint8_t valid = 0;
};

// Material flag word bit that asks for a private palette: the material is a run-time copy.
inline constexpr std::uint32_t MaterialPrivatePalette = Render::MaterialRuntimeCopy;
// Keys of private copies start here and only grow.
inline constexpr std::uint32_t FirstPrivateTextureKey = 0xF0000000;

// The private key counter: the next key a private copy tries.
std::uint32_t PrivateTextureKeyCounter();

PaletteSlot* ObjectPalette(vur::ziz::GameObject& object, std::uint32_t materialIndex);
PaletteEditResult CopyObjectPalette(vur::ziz::GameObject& object, std::uint32_t materialIndex);
PaletteEditResult ReadObjectTexturePixels(vur::ziz::GameObject& object, std::uint32_t materialIndex);
void WriteObjectTexturePixels(vur::ziz::GameObject& object, std::uint32_t materialIndex,
                              std::span<const std::uint8_t, 1024> colours);

} // namespace Engine::Resource::Textures
