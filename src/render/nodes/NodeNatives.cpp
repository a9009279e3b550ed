/*
 * Lets scripts create, alter and remove render nodes and their slots, and drive screen effects and
 * fades. Rows binds each function to its script number; a node function looks its node up by id in
 * the current world and then works on the node, hands the code to NodeParameters, or goes through
 * SlotOf to one slot. No node pointer is kept between calls, so a script holds nothing but ids,
 * and each call has to cope with an id whose node has gone.
 */
#include "render/nodes/NodeNatives.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "core/AppState.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/ObjectVisual.h"
#include "render/nodes/NodeParameters.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::AI::Natives {
namespace {

using Node = vur::ziz::RenderManagerNode;
using Slot = vur::ziz::NodeSlot;

// Read anew on each call, so the functions follow a change of world without being told.
vur::ziz::WorldContainer* NodeWorld() {
    return World::Session().currentWorld;
}

// The pointer is for use within the call only; removing the node may destroy it.
Node* NodeById(std::int32_t id) {
    vur::ziz::WorldContainer* world = NodeWorld();
    return world ? Node::Find(*world, id) : nullptr;
}

Slot* SlotOf(std::int32_t id, std::int32_t slot) {
    return Node::FindSlot(NodeWorld(), id, slot);
}

// The type is cut to its low byte before Node::CreateWithCounter tests it, so 257 is taken as type
// 1.
std::int32_t CreateWithCounter(vur::ziz::GameObject* owner, std::int32_t type, std::int32_t list, bool high) {
    vur::ziz::WorldContainer* world = NodeWorld();
    if (!world)
        return -1;
    return Node::CreateWithCounter(world->nodeLists[list], static_cast<std::uint8_t>(type), owner, high);
}

// An effect number the screen effects take (the game's switches, and the third game's effect 34).
bool KnownEffect(std::int32_t effect) {
    const int game = Core::CurrentGame();
    return effect >= 0 &&
           (static_cast<std::uint32_t>(effect) < FX::ScreenEffects::SwitchCount(game) ||
            (game == 2 && effect == static_cast<std::int32_t>(FX::ScreenEffects::PulsingHighlight)));
}

// Keeps the low eight bits and reads them as signed: 255 becomes -1 and 300 becomes 44.
std::int8_t LowByte(std::int32_t value) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

} // namespace

// The list and the counter must be chosen together: false draws ids from 1024 to 2047, and lookup
// searches AutoList for exactly those.
std::int32_t CreateRenderNode(Selected entry, std::int32_t type) {
    return CreateWithCounter(entry.object, type, vur::ziz::AutoList, false);
}

// Here true draws ids from 2048 upwards, which lookup expects in AutoHighList.
std::int32_t CreateRenderNodeHigh(Selected entry, std::int32_t type) {
    return CreateWithCounter(entry.object, type, vur::ziz::AutoHighList, true);
}

std::int32_t CreateRenderNodeWithId(Selected entry, std::int32_t type, std::int32_t id) {
    vur::ziz::WorldContainer* world = NodeWorld();
    if (!world)
        return -1;
    // The id is cut to 16 bits before the range check: 65541 is taken as 5, while -1 becomes 65535
    // and is refused.
    return Node::CreateInList(world->nodeLists[vur::ziz::ExplicitList], static_cast<std::uint8_t>(type),
                              static_cast<std::uint16_t>(id), entry.object);
}

void RemoveRenderNode(std::int32_t id) {
    if (vur::ziz::WorldContainer* world = NodeWorld())
        Node::RemoveById(*world, id);
}

void SetRenderNodeFlag(std::int32_t id, std::int32_t bit, std::int32_t on) {
    Node* node = NodeById(id);
    // The bit number wraps at 32 and the flags have 16 bits: 33 acts on bit 1, whereas 20 changes
    // nothing.
    const std::int32_t b = bit & 31;
    if (!node || b >= 16)
        return;
    const auto mask = static_cast<std::uint16_t>(1u << b);
    node->flags = on != 0 ? static_cast<std::uint16_t>(node->flags | mask)
                          : static_cast<std::uint16_t>(node->flags & ~mask);
}

void SetRenderNodeVisual(std::int32_t id, ObjectArg object, std::int32_t index) {
    Node* node = NodeById(id);
    vur::ziz::GameObject* o = object.object;
    if (!node || !o || !(o->flagWord & vur::ziz::ObjectFlags::Visual))
        return;
    // An object that has the flag but no visual clears the node's visual instead of leaving the
    // old one.
    Resource::GraphicObject* image = o->visual ? o->visual->materialTree : nullptr;
    // A negative index skips the choice of an item and hands over the list itself.
    if (image && image->type == Resource::GraphicList && index >= 0) {
        const auto& items = static_cast<Resource::ListNode*>(image)->children;
        // An empty list offers no item.
        image = items.empty() ? nullptr : items[static_cast<std::size_t>(index) % items.size()];
    }
    // The index wraps around the list, so with 5 items index 7 picks item 2; the test for an empty
    // list comes first because a remainder by zero is undefined.
    node->visual = image;
}

float GetRenderNodeFloat(std::int32_t id, std::int32_t code) {
    const Node* node = NodeById(id);
    // ReadFloat returns a raw word, which is passed on bit for bit. For some type 13 codes that
    // word is an integer count, so the script receives the count's bits and not its value as a
    // float.
    return node ? std::bit_cast<float>(vur::ziz::NodeParameters::ReadFloat(*node, code)) : 0.0f;
}

void SetRenderNodeFloat(std::int32_t id, std::int32_t code, float value) {
    // Which codes exist, and which values a type refuses, is decided in NodeParameters; here only
    // a missing node is dealt with.
    if (Node* node = NodeById(id))
        vur::ziz::NodeParameters::WriteFloat(*node, code, value);
}

void SetRenderNodeInt(std::int32_t id, std::int32_t code, std::int32_t value) {
    if (Node* node = NodeById(id))
        vur::ziz::NodeParameters::WriteInt(*node, code, value);
}

void SetRenderNodeVector(std::int32_t id, std::int32_t code, Math::Vec3 value) {
    if (Node* node = NodeById(id))
        vur::ziz::NodeParameters::WriteVector(*node, code, value);
}

void SetRenderNodeScreenEffect(std::int32_t id, std::int32_t code, RawWord value) {
    Node* node = NodeById(id);
    // Only the phase and pulse events pass here. The command and kind events of the same node type
    // go through SetRenderNodeInt.
    if (node && node->type == Node::ScreenEffect &&
        (code == FX::ScreenEffects::PhaseEvent || code == FX::ScreenEffects::PulseEvent))
        FX::ScreenEffects::SetModeFromEvent(node->sequence, code, static_cast<std::int32_t>(value.bits));
}

// Locks an effect against the camera zones, or unlocks it; effect -1 does so for every effect of the game.
void SetScreenEffectOverride(std::int32_t effect, std::int32_t on) {
    World::Components::SetPostFxLock(effect, on != 0);
}

void SetScreenEffect(std::int32_t effect, std::int32_t on, std::int32_t parameter, float value) {
    if (!KnownEffect(effect))
        return;
    // Switch and parameter are both written on each call, so turning an effect off still stores
    // the value given with it.
    FX::ScreenEffects::SetSwitch(static_cast<std::uint32_t>(effect), on != 0 ? 1 : 0);
    FX::ScreenEffects::SetParameter(static_cast<std::uint32_t>(effect), static_cast<std::uint32_t>(parameter),
                                    value);
}

std::int32_t GetSlotFlags(std::int32_t id, std::int32_t slot) {
    const Slot* s = SlotOf(id, slot);
    // A result of 0 can mean a slot without flags as well as a missing slot.
    return s ? static_cast<std::int32_t>(Node::SlotFlags(*s)) : 0;
}

void SetSlotFlags(std::int32_t id, std::int32_t slot, std::int32_t bits, std::int32_t clearMask) {
    if (Slot* s = SlotOf(id, slot))
        Node::SetSlotFlags(*s, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(clearMask));
}

float GetSlotValue(std::int32_t id, std::int32_t slot) {
    const Slot* s = SlotOf(id, slot);
    return s ? s->value : 0.0f;
}

void SetSlotValue(std::int32_t id, std::int32_t slot, float value) {
    if (Slot* s = SlotOf(id, slot))
        s->value = value;
}

// One body serves five script numbers, the kind being fixed by the row that names it. Only a type
// 24 node has its slot panel written.
template <vur::ziz::SlotKind Kind>
void SetKindSlot(std::int32_t id, std::int32_t slot, std::int32_t flags, float x, float y, float w, float h,
                 std::int32_t imageA, std::int32_t imageB) {
    Node* node = NodeById(id);
    if (node && node->type == 24)
        Node::SetSlot(node->slotPanel, slot, static_cast<std::uint32_t>(Kind),
                      static_cast<std::uint32_t>(flags), x, y, w, h, LowByte(imageA), LowByte(imageB));
}

// The numbers arrive as floats. The two images are cut to a byte, so 300 becomes 44, while the
// glow factor is clamped, so 300 becomes 255 and -3 becomes 0.
void SetSlotLayers(std::int32_t id, std::int32_t slot, float imageD, float glowFactor, float imageC) {
    Slot* s = SlotOf(id, slot);
    if (!s)
        return;
    s->imageD = static_cast<std::int8_t>(static_cast<std::uint8_t>(TruncToInt64OrZero(imageD)));
    s->glowFactor =
        static_cast<std::uint8_t>(std::clamp<std::int64_t>(TruncToInt64OrZero(glowFactor), 0, 255));
    s->imageC = static_cast<std::int8_t>(static_cast<std::uint8_t>(TruncToInt64OrZero(imageC)));
}

void StartSlotFlash(std::int32_t id, std::int32_t slot) {
    Slot* s = SlotOf(id, slot);
    if (!s)
        return;
    // The first game (number 0) starts the flash without touching this flag.
    if (Core::CurrentGame() != 0)
        s->flagBit1 = 1;
    // The level at this moment is kept as the base of the flash; a call during a running flash
    // takes the level anew and restarts the progress from 0.
    s->flashBase = s->level;
    s->flashActive = 1;
    s->flashProgress = 0.0;
}

namespace {
// The auxiliary value lives in a different field for each kind. GetSlotAux and SetSlotAux both
// choose it here, so they agree as long as the slot's kind stays the same; after a change of kind
// the same call reaches another field.
float* AuxField(Slot& s) {
    if (s.kind == static_cast<std::uint32_t>(vur::ziz::SlotKind::MeterBar))
        return &s.extent;
    if (s.kind == static_cast<std::uint32_t>(vur::ziz::SlotKind::FrameIcon))
        return &s.state;
    return &s.spareValue;
}
} // namespace

float GetSlotAux(std::int32_t id, std::int32_t slot) {
    Slot* s = SlotOf(id, slot);
    if (!s)
        return 0.0f;
    return *AuxField(*s);
}

void SetSlotAux(std::int32_t id, std::int32_t slot, float value) {
    if (Slot* s = SlotOf(id, slot))
        *AuxField(*s) = value;
}

void SetSlotUv(std::int32_t id, std::int32_t slot, float uMin, float vMin, float uMax, float vMax) {
    Slot* s = SlotOf(id, slot);
    // The UV window is written for Image slots alone; other kinds keep theirs.
    if (!s || s->kind != static_cast<std::uint32_t>(vur::ziz::SlotKind::Image))
        return;
    s->uMin = uMin;
    s->vMin = vMin;
    s->uMax = uMax;
    s->vMax = vMax;
}

// Moves the slot and replaces its first two images whatever its kind; kind, flags and the images
// set by SetSlotLayers stay as they were.
void SetSlotRect(std::int32_t id, std::int32_t slot, float x, float y, float w, float h, std::int32_t imageA,
                 std::int32_t imageB) {
    Slot* s = SlotOf(id, slot);
    if (!s)
        return;
    s->x = x;
    s->y = y;
    s->w = w;
    s->h = h;
    s->imageA = LowByte(imageA);
    s->imageB = LowByte(imageB);
}

// Needs no node id: the fade is started through the node class itself.
void ScreenFade(std::int32_t colour, float fadeIn, float hold, float fadeOut) {
    Node::ShowScreenFade(static_cast<std::uint32_t>(colour), fadeIn, hold, fadeOut);
}

} // namespace Engine::AI::Natives

namespace Engine::Render::Nodes {

AI::Natives::NativeRows Rows() {
    namespace N = AI::Natives;
    using N::Row;
    using N::Selection;
    using vur::ziz::SlotKind;
    // Static storage keeps the table alive after the function returns. The rows stand in ascending
    // order of number, and each SetKindSlot row is a separate instance of the template.
    static constexpr N::NativeRow rows[] = {
        Row<N::CreateRenderNode, Selection::Reset>(15400),
        Row<N::RemoveRenderNode, Selection::Reset>(15401),
        Row<N::CreateRenderNodeWithId, Selection::Reset>(15403),
        Row<N::SetRenderNodeFlag, Selection::Reset>(15410),
        Row<N::SetRenderNodeVisual, Selection::Reset>(15412),
        Row<N::GetRenderNodeFloat, Selection::Reset>(15415),
        Row<N::SetRenderNodeFloat, Selection::Reset>(15416),
        Row<N::SetRenderNodeInt, Selection::Reset>(15418),
        Row<N::SetRenderNodeVector, Selection::Reset>(15420),
        Row<N::CreateRenderNodeHigh, Selection::Reset>(15423),
        Row<N::SetRenderNodeScreenEffect, Selection::Reset>(15424),
        Row<N::SetScreenEffectOverride, Selection::Untouched>(15426),
        Row<N::GetSlotFlags, Selection::Reset>(15444),
        Row<N::SetSlotFlags, Selection::Reset>(15445),
        Row<N::GetSlotValue, Selection::Reset>(15446),
        Row<N::SetSlotValue, Selection::Reset>(15447),
        Row<N::SetKindSlot<SlotKind::WedgeSweep>, Selection::Reset>(15453),
        Row<N::SetKindSlot<SlotKind::MeterBar>, Selection::Reset>(15454),
        Row<N::SetKindSlot<SlotKind::FrameIcon>, Selection::Reset>(15455),
        Row<N::SetKindSlot<SlotKind::Image>, Selection::Reset>(15456),
        Row<N::SetSlotLayers, Selection::Reset>(15459),
        Row<N::StartSlotFlash, Selection::Reset>(15461),
        Row<N::GetSlotAux, Selection::Reset>(15462),
        Row<N::SetSlotAux, Selection::Reset>(15463),
        Row<N::SetSlotUv, Selection::Reset>(15464),
        Row<N::SetSlotRect, Selection::Reset>(15465),
        Row<N::SetKindSlot<SlotKind::PlanarSweep>, Selection::Reset>(15466),
        Row<N::ScreenFade, Selection::Untouched>(15516),
        Row<N::SetScreenEffect, Selection::Untouched>(15600),
    };
    return rows;
}

} // namespace Engine::Render::Nodes
