// Small reads of the selected object's state: its animation rate and step, flag and state words, local
// axes, parent, alternate facing, resource key as text, collision form, requested animation, the last
// value its value channels hold, the wind on it, the swing rate of the chain it rides, and the steps on
// which an object takes its turn.
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ValueProgram.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "resources/GameResourceLoader.h"
#include "world/components/hangingchain/ConstraintScript.h"
#include "world/components/wind/Wind.h"
#include "world/update/WorldAI.h"

#include <cstdio>
#include <cstring>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using Objects::Live;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// The rate the object's animation plays at: its time scale while that is switched on, else 1.
float AnimationRateOf(const GameObject& o) {
    return o.timeScaleOn ? o.scaleFactor : 1.0f;
}

// The first game hands scripts the rate truncated toward zero.
float GetAnimationRate(Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return 0.0f;
    const float rate = AnimationRateOf(*o);
    return Core::CurrentGame() == 0 ? static_cast<float>(TruncToInt64OrZero(rate)) : rate;
}

float AnimationStepOf(const GameObject* o) {
    return o ? AnimationRateOf(*o) * Core::Clock::Data().gameFrameDelta : 0.0f;
}
// The earlier games ask about the running object and keep the selection.
float GetRunningAnimationStep() {
    return AnimationStepOf(World::Objects::LivePointer(Regs.currentObject));
}
float GetSelectedAnimationStep(Selected selected) {
    return AnimationStepOf(Live(selected));
}

Vec3 GetWindForce(Selected selected) {
    Vec3 force;
    if (const GameObject* o = Live(selected))
        FX::Wind::ForceAt(*o, force);
    return force;
}

std::int32_t GetObjectFlags(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? static_cast<std::int32_t>(o->flagWord) : 0;
}

// The packed 13-bit value with the three single bytes as bits 13, 14 and 15.
std::int32_t GetObjectStateWord(Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return 0;
    std::uint32_t word = o->behaviour.packed & 0x1FFFu;
    for (int i = 0; i < 3; ++i)
        if (o->behaviour.single[i])
            word |= 0x2000u << i;
    return static_cast<std::int32_t>(word);
}

Vec3 LocalAxis(const Selected& selected, int row, float sign, bool normalise) {
    const GameObject* o = Live(selected);
    if (!o)
        return {};
    const Vec3 axis = o->localTransform.matrix.Axis(row) * sign;
    return normalise ? Math::Normalize3(axis) : axis;
}
Vec3 GetLocalPosition(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? o->localTransform.matrix.Translation() : Vec3{};
}
Vec3 GetLocalFacing(Selected selected) {
    return LocalAxis(selected, 1, -1.0f, false);
}
Vec3 GetLocalAxisX(Selected selected) {
    return LocalAxis(selected, 0, 1.0f, true);
}
Vec3 GetLocalAxisZ(Selected selected) {
    return LocalAxis(selected, 2, 1.0f, true);
}

// Only a registered object token names the other object here, not a resource key.
std::int32_t IsInSameWorld(ObjectArg other, Selected selected) {
    const GameObject* o = Live(selected);
    const GameObject* p = World::Objects::LiveFromToken(other.token);
    return o && p && o->homeWorld == p->homeWorld ? 1 : 0;
}

ObjectRef GetParent(Selected selected) {
    const GameObject* o = Live(selected);
    return o && Objects::IsAttached(*o) ? Objects::RefOf(o->parent) : ObjectRef{};
}

Vec3 GetAlternateFacing(Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return {};
    if (Objects::IsAttached(*o))
        o->UpdateAttachedTransform();
    if (!(o->flagWord & Flags::InitialTransform))
        return {};
    return -o->initialTransform.matrix.Axis(1);
}

// One buffer: the text stays valid until the native runs again.
char KeyText[256];

Text GetObjectKeyText(Selected selected) {
    const GameObject* o = Live(selected);
    if (!o) {
        std::snprintf(KeyText, sizeof KeyText, "None");
        return {KeyText};
    }
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    const std::optional<std::uint32_t> key = loader ? loader->KeyOfObject(o) : std::nullopt;
    if (key)
        std::snprintf(KeyText, sizeof KeyText, "(%x)", *key);
    else
        std::snprintf(KeyText, sizeof KeyText, "Invalid Key");
    return {KeyText};
}

// The two round collision forms mark the working box's sixth value with -1 or -2.
std::int32_t GetCollisionForm(Selected selected) {
    const GameObject* o = Live(selected);
    if (!o)
        return 0;
    std::int32_t marker;
    std::memcpy(&marker, &o->bounds.working[5], sizeof marker);
    return marker == -1 ? 2 : marker == -2 ? 3 : 1;
}

std::int32_t GetRequestedAnimation(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? o->animation.playback.queuedAnimation : 0xFFFF;
}

// From the last channel of the value channels to the first: an active channel whose first key runs a
// value program that found its leading argument gives that argument's float; -1 when none does.
float GetLastChannelValue(Selected selected) {
    const GameObject* o = Live(selected);
    const Animation::TrackState* record = o ? o->animationValues : nullptr;
    if (!(o && (o->flagWord & Flags::AnimationValues)) || !Animation::TrackState::IsLive(record))
        return -1.0f;
    const auto& channels = record->set->channels;
    const std::size_t count = std::min(channels.size(), record->channelStates.size());
    for (std::size_t i = count; i-- > 0;) {
        if (!(record->channelStates[i].flags & Animation::ChannelStateFlags::Active) ||
            channels[i].keys.empty())
            continue;
        const Animation::KeyRecord& first = channels[i].keys.front();
        if ((first.flags & Animation::KeyFlags::KindMask) != Animation::KeyKind::ValueProgram ||
            !first.program)
            continue;
        if (first.program->found)
            return AsFloat(first.program->leadingArgument);
    }
    return -1.0f;
}

float GetConstraintRate(ObjectArg object) {
    return World::Components::ChainScript::SwingSpeed(World::Objects::LiveFromToken(object.token));
}

std::int32_t StepCounter() {
    return World::AIPassState().passCounter;
}
std::int32_t IsEvenStep() {
    return StepCounter() % 2 == 0 ? 1 : 0;
}
std::int32_t TurnOf(const Selected& selected, std::uint32_t period) {
    const std::uint32_t token = World::Objects::TokenOf(selected.object);
    return (token / 4 + static_cast<std::uint32_t>(StepCounter())) % period == 0 ? 1 : 0;
}
std::int32_t IsObjectTurnOfFive(Selected selected) {
    return TurnOf(selected, 5);
}
std::int32_t IsObjectTurnOfEleven(Selected selected) {
    return TurnOf(selected, 11);
}

constexpr NativeRow ObjectReadTable[] = {
    Row<GetAnimationRate, Selection::Reset>(8471),
    Row<GetRunningAnimationStep, Selection::Untouched>(7103, Game0 | Game1),
    Row<GetSelectedAnimationStep, Selection::Reset>(7103, Game2),
    Row<GetWindForce, Selection::Reset>(8480),
    Row<GetObjectFlags, Selection::Reset>(8130, LaterGames),
    Row<GetObjectStateWord, Selection::Reset>(8134, LaterGames),
    Row<GetLocalPosition, Selection::Reset>(8182, LaterGames),
    Row<GetLocalFacing, Selection::Reset>(8183, LaterGames),
    Row<GetLocalAxisX, Selection::Reset>(8184, LaterGames),
    Row<GetLocalAxisZ, Selection::Reset>(8185, LaterGames),
    Row<IsInSameWorld, Selection::Reset>(8476),
    Row<GetParent, Selection::Reset>(8150),
    Row<GetAlternateFacing, Selection::Reset>(8166),
    Row<GetObjectKeyText, Selection::Reset>(8197, LaterGames),
    Row<GetCollisionForm, Selection::Reset>(11212, Game2),
    Row<GetRequestedAnimation, Selection::Reset>(13207, LaterGames),
    Row<GetLastChannelValue, Selection::Reset>(18050, Game2),
    Row<GetConstraintRate, Selection::Untouched>(15708),
    Row<IsEvenStep, Selection::Reset>(6016),
    Row<IsObjectTurnOfFive, Selection::Reset>(6017),
    Row<IsObjectTurnOfEleven, Selection::Reset>(6018),
};

} // namespace

NativeRows ObjectReadRows() {
    return ObjectReadTable;
}

} // namespace Engine::AI::Natives
