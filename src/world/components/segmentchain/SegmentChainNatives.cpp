/*
 * Carries script calls over to a segment chain's controller and hands its values back to the
 * script. A handler first pops its arguments, then calls Enter to find the chain, and only then
 * checks the values, so the value stack and the selection end up the same whether or not a chain
 * is there. Plain parameters are written straight into the controller through two templates, while
 * a mode change goes to SelectMode. Handlers return the node after their own, and the table at the
 * end ties each one to its number for Rows to hand out.
 */
#include "world/components/segmentchain/SegmentChainNatives.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/components/framework/Modifier.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentChainModes.h"
#include "world/components/segmentchain/SegmentObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace Engine::World::SegmentChain {
namespace {

using AI::Node;
using Math::Vec3;
using vur::ziz::GameObject;

// The chain a handler acts on, held for the call.
struct Found {
    // The controller is shared, so it outlives the call even if the modifier lets go of it; the
    // modifier itself is a plain pointer with no such hold.
    Components::Modifier* modifier = nullptr;
    std::shared_ptr<Controller> controller;
    explicit operator bool() const { return controller != nullptr; }
};

// Resets the selection to the running instance and object and finds the first kind-48 chain of the
// object selected on entry.
Found Enter() {
    // The selection must be read before the next two lines overwrite it, as it names the object to
    // act on. The reset comes ahead of the checks, so it holds even when no chain is found.
    GameObject* object = AI::Regs.selectedObject;
    AI::Regs.worldB = AI::Regs.worldA;
    AI::Regs.selectedObject = AI::Regs.currentObject;
    if (!object || !World::Objects::IsLive(object) || !(object->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return {};
    for (Components::Modifier* modifier : object->modifiers)
        if (modifier && modifier->kind == Kind) {
            // The first modifier of this kind settles the search: if it has no payload the result
            // is empty and later ones are not tried.
            if (!modifier->payload)
                return {};
            return {modifier, std::static_pointer_cast<Controller>(modifier->payload)};
        }
    return {};
}

Node* Next(Node* node) {
    return node + 1;
}

Vec3 TakeVector() {
    const AI::StackOps::Taken taken = AI::StackOps::Take();
    Vec3 v;
    std::memcpy(&v, taken.slot, sizeof v);
    return v;
}

std::uint32_t TakeToken() {
    return static_cast<std::uint32_t>(AI::TakeInt());
}

void PushVector(const Vec3& v) {
    AI::PushValue(&v, AI::Type::Vec3);
}

// The segment of a script index; null outside the chain.
Segment* SegmentAt(Controller& c, std::int32_t index) {
    // A negative index is caught before the cast, which would turn -1 into a huge unsigned value.
    // The pointer returned goes stale once segments is resized or replaced, as ReadSection does,
    // so it is for use within the call.
    if (index < 0 || static_cast<std::size_t>(index) >= c.segments.size())
        return nullptr;
    return &c.segments[static_cast<std::size_t>(index)];
}

// A shared reference to the object of a token when it is registered and live, else empty.
ObjectRef LiveReference(std::uint32_t token) {
    GameObject* object = World::Objects::LiveFromToken(token);
    return object ? World::Objects::SharedFromPointer(object) : ObjectRef{};
}

// A float parameter: set when the chain exists and the value is finite.
template <float Controller::*Field> Node* SetFloat(Node* node) {
    const float value = AI::TakeFloat();
    if (Found found = Enter(); found && std::isfinite(value))
        (*found.controller).*Field = value;
    return Next(node);
}

// An object the chain follows: the live object of the token, or none.
template <ObjectRef Controller::*Field> Node* SetReference(Node* node) {
    const std::uint32_t token = TakeToken();
    // A token without a live object empties the field and does not leave the old reference in
    // place, so a script can drop the target or anchor this way.
    if (Found found = Enter())
        (*found.controller).*Field = LiveReference(token);
    return Next(node);
}

} // namespace

Node* SelectModeNative(Node* node) {
    const auto options = static_cast<std::uint32_t>(AI::TakeInt());
    const auto mode = static_cast<std::uint32_t>(AI::TakeInt());
    if (Found found = Enter())
        SelectMode(*found.controller, *found.modifier, mode, options, Core::Clock::Data().gameFrameDelta);
    return Next(node);
}

Node* SetStateFlagsNative(Node* node) {
    const auto clear = static_cast<std::uint32_t>(AI::TakeInt());
    const auto set = static_cast<std::uint32_t>(AI::TakeInt());
    if (Found found = Enter()) {
        Controller& c = *found.controller;
        // Remembered before the word changes, so that the trail is updated only on the turn from
        // off to on; setting the flag again while it is on does not update it.
        const bool trailWasOn = c.state.trailOn != 0;
        // Bits are set first and cleared second, so a bit in both masks ends up off. With the word
        // at 1, set 6 and clear 4, the result is (1 | 6) & ~4 = 3, as far as WordMask lets those
        // bits through.
        c.state.SetWord(((c.state.Word() | set) & ~clear) & StateFlags::WordMask);
        if (!trailWasOn && c.state.trailOn && c.AllObjectsLive())
            c.UpdateTrail(false);
    }
    return Next(node);
}

Node* GetModeNative(Node* node) {
    const Found found = Enter();
    AI::PushInt(found ? static_cast<std::int32_t>(found.controller->mode) : 0);
    return Next(node);
}

Node* GetProgressNative(Node* node) {
    const Found found = Enter();
    AI::PushFloat(found ? found.controller->progress : 0.0f);
    return Next(node);
}

// StepAnimated and StepRetract multiply this rate by the step's time: in the first it is progress
// per unit of time, in the second the distance a segment is drawn in.
Node* SetProgressRateNative(Node* node) {
    return SetFloat<&Controller::progressRate>(node);
}

Node* SetProgressAccelerationNative(Node* node) {
    return SetFloat<&Controller::progressAcceleration>(node);
}

Node* SetTargetNative(Node* node) {
    return SetReference<&Controller::target>(node);
}

Node* SetLeadIndexNative(Node* node) {
    const std::int32_t index = AI::TakeInt();
    if (Found found = Enter())
        found.controller->leadIndex = index;
    return Next(node);
}

Node* SetLengthNative(Node* node) {
    const float value = AI::TakeFloat();
    const std::int32_t selector = AI::TakeInt();
    Found found = Enter();
    if (!found || !std::isfinite(value))
        return Next(node);
    if (selector == -1)
        found.controller->minimumLength = value;
    else if (selector == 1)
        found.controller->restLength = value;
    return Next(node);
}

Node* SetSegmentFlagsNative(Node* node) {
    const std::int32_t on = AI::TakeInt();
    const auto mask = static_cast<std::uint32_t>(AI::TakeInt());
    const std::int32_t index = AI::TakeInt();
    Found found = Enter();
    Segment* segment = found ? SegmentAt(*found.controller, index) : nullptr;
    if (!segment)
        return Next(node);
    std::uint8_t* bytes = segment->FlagBytes();
    // The position in the table, not in the mask, picks the byte: mask 0x12 holds bits 1 and 4,
    // the first two entries, and so writes bytes 0 and 1. Mask bits missing from the table have no
    // effect.
    for (std::size_t i = 0; i < Segment::FlagCount; ++i)
        if (mask & SegmentFlagBits[i])
            bytes[i] = on != 0 ? 1 : 0;
    return Next(node);
}

Node* SetSegmentPositionNative(Node* node) {
    const Vec3 position = TakeVector();
    const std::int32_t what = AI::TakeInt();
    const std::int32_t index = AI::TakeInt();
    Found found = Enter();
    Segment* segment = found ? SegmentAt(*found.controller, index) : nullptr;
    if (!segment || !Objects::Finite(position))
        return Next(node);
    // 0 writes the remembered position, 1 moves the object and 2 does both, which leaves the two
    // equal. A dead object does not stop the write to previous.
    if (what == 0 || what == 2)
        segment->previous = position;
    if (what == 1 || what == 2)
        if (GameObject* object = Objects::Live(segment->object))
            Objects::Put(*object, position);
    return Next(node);
}

Node* SetSubModeNative(Node* node) {
    const std::int32_t subMode = AI::TakeInt();
    if (Found found = Enter())
        found.controller->subMode = static_cast<std::uint32_t>(subMode);
    return Next(node);
}

Node* SetStraightenNative(Node* node) {
    const std::int32_t stops = AI::TakeInt();
    const float step = AI::TakeFloat();
    const float amount = AI::TakeFloat();
    Found found = Enter();
    if (!found || !std::isfinite(amount) || !std::isfinite(step))
        return Next(node);
    Controller& c = *found.controller;
    c.straightenAmount = amount;
    c.straightenStep = step;
    // One argument feeds both fields: anchorOffset makes StepPose push the root 0.1 along the
    // anchor's first axis. state.straighten is left as it is, so storing these values does not
    // switch it on.
    c.straightenStops = c.anchorOffset = stops != 0 ? 1 : 0;
    return Next(node);
}

Node* StopStraightenNative(Node* node) {
    // Clears the flag only; the amount, step and anchor offset keep their values.
    if (Found found = Enter())
        found.controller->state.straighten = 0;
    return Next(node);
}

Node* SetDragScaleNative(Node* node) {
    return SetFloat<&Controller::dragScale>(node);
}

Node* SetDampingNative(Node* node) {
    return SetFloat<&Controller::damping>(node);
}

Node* GetSegmentPositionNative(Node* node) {
    const std::int32_t what = AI::TakeInt();
    const std::int32_t index = AI::TakeInt();
    Found found = Enter();
    const Segment* segment = found ? SegmentAt(*found.controller, index) : nullptr;
    Vec3 result;
    if (segment && what == 0)
        result = segment->previous;
    else if (segment && what == 1)
        if (const GameObject* object = Objects::Live(segment->object))
            result = object->worldTransform.matrix.Translation();
    PushVector(result);
    return Next(node);
}

Node* SetBendOffsetNative(Node* node) {
    return SetFloat<&Controller::bendOffset>(node);
}

Node* SetAnchorNative(Node* node) {
    return SetReference<&Controller::anchor>(node);
}

Node* GetSegmentHitNative(Node* node) {
    const std::int32_t what = AI::TakeInt();
    const std::int32_t index = AI::TakeInt();
    Found found = Enter();
    const Segment* segment = found ? SegmentAt(*found.controller, index) : nullptr;
    Vec3 result;
    if (segment && what == 0)
        result = segment->hitPoint;
    else if (segment && what == 1)
        result = segment->hitNormal;
    PushVector(result);
    return Next(node);
}

Node* GetHitMaskNative(Node* node) {
    const Found found = Enter();
    AI::PushInt(found ? static_cast<std::int32_t>(found.controller->hitMask) : 0);
    return Next(node);
}

Node* GetSegmentHitObjectNative(Node* node) {
    const std::int32_t index = AI::TakeInt();
    Found found = Enter();
    const Segment* segment = found ? SegmentAt(*found.controller, index) : nullptr;
    // The stored hit object may have died since the hit, so it is checked again here, and token 0
    // is pushed in that case.
    const GameObject* hit = segment ? Objects::Live(segment->hitObject) : nullptr;
    AI::StackOps::PushWord(AI::Type::ObjectRef, hit ? World::Objects::TokenOf(hit) : 0u);
    return Next(node);
}

namespace {

constexpr std::uint8_t ThirdGame = AI::Natives::Game2;
// A new handler needs a row here besides its declaration, as Rows hands out nothing but this
// table.
constexpr AI::Natives::NativeRow SegmentChainTable[] = {
    {18100, ThirdGame, SelectModeNative},
    {18101, ThirdGame, SetStateFlagsNative},
    {18102, ThirdGame, GetModeNative},
    {18105, ThirdGame, GetProgressNative},
    {18107, ThirdGame, SetProgressRateNative},
    {18108, ThirdGame, SetProgressAccelerationNative},
    {18109, ThirdGame, SetTargetNative},
    {18111, ThirdGame, SetLeadIndexNative},
    {18112, ThirdGame, SetLengthNative},
    {18120, ThirdGame, SetSegmentFlagsNative},
    {18121, ThirdGame, SetSegmentPositionNative},
    {18123, ThirdGame, SetSubModeNative},
    {18124, ThirdGame, SetStraightenNative},
    {18125, ThirdGame, StopStraightenNative},
    {18127, ThirdGame, SetDragScaleNative},
    {18128, ThirdGame, SetDampingNative},
    {18129, ThirdGame, GetSegmentPositionNative},
    {18133, ThirdGame, SetBendOffsetNative},
    {18134, ThirdGame, SetAnchorNative},
    {18136, ThirdGame, GetSegmentHitNative},
    {18137, ThirdGame, GetHitMaskNative},
    {18139, ThirdGame, GetSegmentHitObjectNative},
};

} // namespace

AI::Natives::NativeRows Rows() {
    return SegmentChainTable;
}

} // namespace Engine::World::SegmentChain
