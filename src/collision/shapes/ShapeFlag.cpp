/*
 * Works out one yes-or-no shape flag for an object. A bit in its visual gives the default, then
 * the object's modifiers of the multi-element kind may override it, provided the object is active
 * and carries the Behaviour flag. The last qualifying modifier in the list wins, and it can turn
 * the answer off as well as on.
 */
#include "collision/queries/QuerySet.h"

#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/KindPayload.h"
#include "world/objects/GameObject.h"

namespace Engine::Collision {
namespace {

constexpr std::uint32_t VisualShapeBit = 0x08;
constexpr std::uint32_t ModifierActive = 0x1000000;
constexpr std::uint32_t ModifierDisabled = 0x2000000;
constexpr std::uint32_t ModifierOptional = 0x8000000;
constexpr int ModifierDrawBit = 28;

} // namespace

bool ObjectShapeFlag(const vur::ziz::GameObject& object, bool force, bool includeOptional) {
    bool result = object.visual && (object.visual->visualFlags & VisualShapeBit) != 0;
    if (force)
        return true;
    const bool behaviour =
        object.state.active != 0 && (object.flagWord & vur::ziz::ObjectFlags::Behaviour) != 0;
    for (const World::Components::Modifier* modifier : object.modifiers) {
        if (!behaviour || !modifier)
            continue;
        if (!World::Components::KindPayload(*modifier, World::Components::MultiElementKind))
            continue;
        const std::uint32_t flags = modifier->flags;
        const bool enabled =
            (flags & ModifierActive) != 0 || (includeOptional && (flags & ModifierOptional) != 0);
        // Flags of 0x11000000 make the result true; 0x01000000 makes it false even if the visual
        // had set it; 0x13000000 is disabled and changes nothing.
        if (enabled && (flags & ModifierDisabled) == 0)
            result = ((flags >> ModifierDrawBit) & 1u) != 0;
    }
    return result;
}

} // namespace Engine::Collision
