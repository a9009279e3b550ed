#include "fx/particles/DefinitionCopies.h"

#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::FX {
namespace {

constexpr std::uint32_t KeptFlagBits = 0xFD2AFF3Fu;
constexpr int FlagByteBits[8] = {6, 7, 18, 22, 23, 20, 16, 25};

} // namespace

std::uint32_t PackEffectFlags(const std::uint8_t (&bytes)[8], std::uint32_t flags) {
    std::uint32_t packed = flags & KeptFlagBits;
    for (int i = 0; i < 8; ++i)
        if (bytes[i])
            packed |= 1u << FlagByteBits[i];
    return packed;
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
    Definition* copy = OwnedGraphics().emplace_back(CopyGraphic(*definition)).get();
    World::AddRefGraphicTree(copy);
    World::ReleaseGraphicTree(definition);
    object->visual->graphicTree = copy;
    object->visual->graphicPrivate = 1;
}

} // namespace Particles
} // namespace Engine::FX
