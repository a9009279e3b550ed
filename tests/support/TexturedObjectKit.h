// Objects (one by default) whose visual is a list of material children (type 5, one element each),
// children 0 and 1 showing indexed 2 x 1 textures through two 256-colour palettes of their own, with a
// parent that carries a kind-6 shadow. The texture registry and store are the kit's for its life and
// emptied afterwards.
//
//   TexturedObjectKit kit(4, Ramp(0x20), Ramp(0x80));   // four children; the palettes' colours
//   kit.Element(2).layerFlags = 0x800;
//   Palette now = kit.PaletteOf(0);                      // as the palette edits read it
//   kit.Shadow() = 0xC0808080;
#pragma once

#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>
#include <deque>

namespace Engine::World::Components {
struct Modifier;
}

namespace Karnwick::Testing {

using PaletteColours = std::array<std::uint32_t, 256>;

// Entry i: colour bytes (i, base, 255 - i) and alpha i.
PaletteColours PaletteRamp(std::uint8_t base);

class TexturedObjectKit {
public:
    TexturedObjectKit(std::size_t children, const PaletteColours& first, const PaletteColours& second,
                      std::size_t objects = 1);
    ~TexturedObjectKit();
    TexturedObjectKit(const TexturedObjectKit&) = delete;
    TexturedObjectKit& operator=(const TexturedObjectKit&) = delete;

    vur::ziz::GameObject& Object(std::size_t k = 0) { return objects_[k]; }
    vur::ziz::GameObject& Parent() { return parent_; }
    // Child i of the first object.
    Engine::Render::Material& Child(std::size_t i) { return materials_[i]; }
    Engine::Render::MaterialLayer& Element(std::size_t i) { return materials_[i].layers.front(); }
    // The current colours behind child i (both zero-filled and invalid when it has none).
    PaletteColours PaletteOf(std::size_t i);
    bool PaletteValid(std::size_t i);
    // The parent's shadow colour.
    std::uint32_t& Shadow();
    // A kind-30 modifier of the object whose payload id is linkId.
    Engine::World::Components::Modifier& AddLinked(std::uint32_t linkId, std::uint32_t flags = 0);
    // Child i asks for a private palette (its first read copies the texture).
    void MakePrivate(std::size_t i);

private:
    std::deque<Engine::Render::Material> materials_;
    std::deque<Engine::Resource::ListNode> lists_;
    vur::ziz::GameObject parent_;
    std::deque<vur::ziz::GameObject> objects_; // each owns its visual record and modifiers
};

} // namespace Karnwick::Testing
