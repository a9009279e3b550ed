/*
 * Weighs the draw's copy flag, the visual record's bit and the object's modifier list, in that
 * order of precedence, to say whether the object's own geometry is shown. It only reads the object
 * and keeps nothing between calls.
 */
#include "collision/queries/OwnGeometry.h"

#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

namespace Engine::Collision {

namespace {

constexpr std::uint32_t OwnGeometryBit = 0x8;
constexpr std::uint32_t ModifiersToDraw = 0x2000;
constexpr std::uint32_t ElementListKind = 34;
constexpr std::uint32_t ModifierActive = 1u << 24;
constexpr std::uint32_t ModifierDisabled = 1u << 25;
constexpr std::uint32_t ModifierOwnerDrawn = 1u << 27;
constexpr std::uint32_t ModifierReplacesGeometry = 1u << 28;

} // namespace

std::uint8_t DrawsOwnGeometry(const vur::ziz::GameObject* object, bool copy, bool ownerPresent) {
    if (!object)
        return copy ? 1 : 0;
    const std::uint8_t visualBit =
        (object->visual && (object->visual->visualFlags & OwnGeometryBit) != 0) ? 1 : 0;
    if (visualBit || copy)
        return 1;
    if ((object->flagWord & ModifiersToDraw) == 0 || object->modifiers.empty())
        return visualBit;
    // Walking backwards makes the last qualifying modifier decide alone, even when its answer is
    // 0: with an earlier active modifier that has bit 28 and a later active one without it, the
    // result is 0.
    for (auto it = object->modifiers.rbegin(); it != object->modifiers.rend(); ++it) {
        const World::Components::Modifier* modifier = *it;
        if (!modifier || modifier->kind != ElementListKind || !modifier->payload)
            continue;
        const bool active = (modifier->flags & ModifierActive) != 0 ||
                            (ownerPresent && (modifier->flags & ModifierOwnerDrawn) != 0);
        if (active && (modifier->flags & ModifierDisabled) == 0)
            return (modifier->flags & ModifierReplacesGeometry) != 0 ? 1 : 0;
    }
    // Always 0 here, because a set visual bit has already returned 1.
    return visualBit;
}

} // namespace Engine::Collision
