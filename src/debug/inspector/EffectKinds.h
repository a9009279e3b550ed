// The effect inspector: which objects carry effects and of what kind, for the object inspector's FX
// category and the selected object's details. An object is classified from the kind of its current
// geometry, the kinds of its modifiers and words in its name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Debug {

// The effect kind mask.
inline constexpr std::uint32_t EffectParticles = 0x1;
inline constexpr std::uint32_t EffectVisual = 0x2;
inline constexpr std::uint32_t EffectSound = 0x4;
inline constexpr std::uint32_t EffectNamed = 0x8; // the name marks the object as an effect

// The mask of the object's effects; 0 when it carries none.
std::uint32_t EffectKinds(const vur::ziz::GameObject& object);
// "Particles", "Visual FX" and "SFX" for bits 0x1, 0x2 and 0x4, in that order, joined by ", "; "Unknown"
// when none of them is set.
const char* EffectKindNames(std::uint32_t mask);

// The label of an effect-related modifier kind (kind 28's with its sub-kind number); empty for any other.
struct ModifierLabel {
    std::array<char, 48> text{};

    const char* c_str() const { return text.data(); }
    bool empty() const { return text[0] == '\0'; }
};
ModifierLabel ModifierKindName(const World::Components::Modifier& modifier);
// The number in a kind-28 modifier's label: with a sub-kind-4/5 record 5 when its second field is not 0,
// else 4; otherwise 1 with a sub-kind-1 part; otherwise the header's sub-kind; otherwise 0.
std::uint32_t FxControllerLabelNumber(const World::Components::Modifier& modifier);

// The object's effect sources joined by ", " (its current geometry's kind 11 or 13, the name mark of the
// mask, each modifier kind's label once in modifier order), or "Unknown" when there are none.
std::string EffectSources(const vur::ziz::GameObject& object, std::uint32_t mask);

} // namespace Engine::Debug
