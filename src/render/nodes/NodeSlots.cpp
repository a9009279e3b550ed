/*
 * Creates and looks up the slots of a HUD panel and converts their flags between one packed word
 * and separate bytes. SetSlot fills a new slot and sends its flags through SetSlotFlags, which
 * reads the old word back with SlotFlags before it spreads the new one. Slot indices are checked
 * against the current game's limit.
 */
#include "render/nodes/RenderManagerNode.h"

#include "core/AppState.h"
#include "world/containers/WorldContainer.h"

namespace vur::ziz {

int SlotLimit(int game) {
    return game == 2 ? 90 : 64;
}

void RenderManagerNode::SetSlot(SlotPanel& panel, std::int32_t index, std::uint32_t kind, std::uint32_t flags,
                                float x, float y, float w, float h, std::int8_t imageA, std::int8_t imageB) {
    if (index < 0 || index >= SlotLimit(Engine::Core::CurrentGame()))
        return;
    auto slot = std::make_unique<Slot>();
    slot->kind = kind;
    slot->x = x;
    slot->y = y;
    slot->w = w;
    slot->h = h;
    slot->imageA = imageA;
    slot->imageB = imageB;
    SetSlotFlags(*slot, flags, 0);
    // Replaces and frees an earlier slot at this index, so pointers to it from FindSlot become
    // invalid.
    panel.slots[index] = std::move(slot);
}

std::uint32_t RenderManagerNode::SlotFlags(const Slot& s) {
    return (s.visible ? 1u : 0u) | (s.flagBit1 ? 1u << 1 : 0u) | (s.levelMultiply ? 1u << 2 : 0u) |
           (s.rotateUv ? 1u << 4 : 0u) | (s.tint ? 1u << 12 : 0u) | (s.altColour ? 1u << 14 : 0u) |
           (s.levelAlpha ? 1u << 15 : 0u) | (s.frameGlow ? 1u << 16 : 0u) | (s.marker ? 1u << 17 : 0u) |
           s.extraFlags;
}

void RenderManagerNode::SetSlotFlags(Slot& s, std::uint32_t bits, std::uint32_t clearMask) {
    // Clearing comes before setting, so a bit in both masks ends up set: word 0x11 with bits 0x4
    // and clearMask 0x10 gives 0x5.
    const std::uint32_t word = bits | (SlotFlags(s) & ~clearMask);
    auto bit = [word](int n) { return static_cast<std::uint8_t>((word >> n) & 1); };
    s.visible = bit(0);
    s.flagBit1 = bit(1);
    s.levelMultiply = bit(2);
    s.rotateUv = bit(4);
    s.tint = bit(12);
    s.altColour = bit(14);
    s.levelAlpha = bit(15);
    s.frameGlow = bit(16);
    s.marker = bit(17);
    // Named bits must stay out of extraFlags, or SlotFlags would report them after their byte was
    // cleared.
    s.extraFlags = word & ~NamedSlotFlags;
}

void RenderManagerNode::ResetSlotFlash(Slot& s) {
    s.flashActive = 0;
    s.level = 0.0;
    s.frameGlow = 0;
    s.marker = 0;
    if (Engine::Core::CurrentGame() != 0) {
        s.flagBit1 = 0;
        s.levelMultiply = 0;
    }
}

RenderManagerNode::Slot* RenderManagerNode::FindSlot(WorldContainer* world, std::int32_t nodeId,
                                                     std::int32_t index) {
    if (!world)
        return nullptr;
    const RenderManagerNode* node = Find(*world, nodeId);
    if (!node || node->type != 24 || index < 0 || index >= SlotLimit(Engine::Core::CurrentGame()))
        return nullptr;
    return node->slotPanel.slots[index].get();
}

} // namespace vur::ziz
