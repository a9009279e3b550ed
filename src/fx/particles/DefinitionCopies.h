// Particle-system definitions that an object changes for itself: the packing of a definition's eight
// flag bytes into its primary flag word (scripts read and write them so), and the private copy of a
// definition that an object takes so that its changes reach no other object sharing the definition.
#pragma once

#include "fx/Particles.h"

#include <memory>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

// The bits of flags under 0xFD2AFF3F with the eight flag bytes set as bits 6, 7, 18, 22, 23, 20, 16 and 25.
std::uint32_t PackEffectFlags(const std::uint8_t (&bytes)[8], std::uint32_t flags);
// The reverse: each of the eight bits into its byte, the word under 0xFD2AFF3F into flags.
void UnpackEffectFlags(std::uint32_t word, std::uint8_t (&bytes)[8], std::uint32_t& flags);
// The extended word with bit 3 the stop-when-spent byte and bit 6 the stop-request byte, and the reverse.
std::uint32_t PackExtendedFlags(const std::uint8_t (&bytes)[2], std::uint32_t flags);
void UnpackExtendedFlags(std::uint32_t word, std::uint8_t (&bytes)[2], std::uint32_t& flags);

// Releases the definition's shared references and frees it; null does nothing.
void DeleteShapeEffect(Particles::Definition* effect);

namespace ShapeEffectHandles {
// Releases a group of three shared references (a definition's sub-emitter references).
void Release(std::span<Particles::Definition::Reference, 3> group);
} // namespace ShapeEffectHandles

namespace Particles {

struct ShapeEffectDelete {
    void operator()(Definition* effect) const { DeleteShapeEffect(effect); }
};
using OwnedDefinition = std::unique_ptr<Definition, ShapeEffectDelete>;

// The private copies: a graphic-tree release that reaches one erases (deletes) it; the world teardown
// clears the list.
std::vector<OwnedDefinition>& OwnedGraphics();

// A member-wise copy (shared references gain a reference) with use count 0.
OwnedDefinition CopyGraphic(const Definition& source);
// Gives the object's particle visual a private copy of its definition; nothing for any other visual.
void MakeGraphicUnique(vur::ziz::GameObject* object);

} // namespace Particles
} // namespace Engine::FX
