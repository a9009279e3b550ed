/*
 * Converts the flag bytes of a particle definition into bits of its flag words and back, and gives
 * one object a private definition to change. The byte-to-bit tables are shared by both directions,
 * so packing and unpacking agree. One list owns the private copies and an object's visual only
 * points at its own, so a copy lives as long as its list entry and ends through DeleteShapeEffect.
 */
#include "fx/particles/DefinitionCopies.h"

#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::FX {
namespace {

// Clears exactly the bits named in FlagByteBits, so the two must change together; a bit left set
// here could not be turned off by a zero byte.
constexpr std::uint32_t KeptFlagBits = 0xFD2AFF3Fu;
constexpr int FlagByteBits[8] = {6, 7, 18, 22, 23, 20, 16, 25};
constexpr int ExtendedByteBits[2] = {3, 6};
constexpr std::uint32_t ExtendedByteMask = 0x48u;

} // namespace

std::uint32_t PackEffectFlags(const std::uint8_t (&bytes)[8], std::uint32_t flags) {
    std::uint32_t packed = flags & KeptFlagBits;
    for (int i = 0; i < 8; ++i)
        if (bytes[i])
            packed |= 1u << FlagByteBits[i];
    return packed;
}

// Bytes come back as 0 or 1: a byte of 5 packs like a 1 and unpacks as 1.
void UnpackEffectFlags(std::uint32_t word, std::uint8_t (&bytes)[8], std::uint32_t& flags) {
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>((word >> FlagByteBits[i]) & 1u);
    flags = word & KeptFlagBits;
}

std::uint32_t PackExtendedFlags(const std::uint8_t (&bytes)[2], std::uint32_t flags) {
    std::uint32_t packed = flags & ~ExtendedByteMask;
    for (int i = 0; i < 2; ++i)
        if (bytes[i])
            packed |= 1u << ExtendedByteBits[i];
    return packed;
}

void UnpackExtendedFlags(std::uint32_t word, std::uint8_t (&bytes)[2], std::uint32_t& flags) {
    for (int i = 0; i < 2; ++i)
        bytes[i] = static_cast<std::uint8_t>((word >> ExtendedByteBits[i]) & 1u);
    flags = word & ~ExtendedByteMask;
}

void DeleteShapeEffect(Particles::Definition* effect) {
    if (!effect)
        return;
    ShapeEffectHandles::Release(std::span<Particles::Definition::Reference, 3>(effect->references + 3, 3));
    delete effect;
}

void ShapeEffectHandles::Release(std::span<Particles::Definition::Reference, 3> group) {
    for (Particles::Definition::Reference& reference : group)
        reference.handle.reset();
}

namespace Particles {

std::vector<OwnedDefinition>& OwnedGraphics() {
    static std::vector<OwnedDefinition> copies;
    return copies;
}

OwnedDefinition CopyGraphic(const Definition& source) {
    OwnedDefinition copy(new Definition(source));
    copy->useCount = 0;
    return copy;
}

void MakeGraphicUnique(vur::ziz::GameObject* object) {
    Definition* definition = DefinitionOf(object);
    if (!definition)
        return;
    // The copy is taken while the old definition is still held, as the release below may free it.
    // Growing the list moves only the owning pointers, so this raw pointer stays valid.
    Definition* copy = OwnedGraphics().emplace_back(CopyGraphic(*definition)).get();
    World::AddRefGraphicTree(copy);
    World::ReleaseGraphicTree(definition);
    object->visual->graphicTree = copy;
    object->visual->graphicPrivate = 1;
}

} // namespace Particles
} // namespace Engine::FX
