#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeState.h"
#include "core/AppState.h"
#include "world/objects/GameObject.h"
#include "world/objects/MotionRecord.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <memory>

namespace Engine::Audio {
namespace {

std::unique_ptr<std::array<Session::CategoryVolume, 4>>& VolumeTable() {
    static std::unique_ptr<std::array<Session::CategoryVolume, 4>> table;
    return table;
}

// dB as 16.16: truncated toward zero, 0 when the product is not finite or outside 64 bits; the low 32
// bits are kept.
std::int32_t FixedLevel(float decibels) {
    const double product = static_cast<double>(decibels) * 65536.0;
    if (!std::isfinite(product) || product >= 9223372036854775808.0 || product < -9223372036854775808.0)
        return 0;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(product))));
}

Math::Vec3 Negated(const Math::Vec3& v) {
    return {-v.x, -v.y, -v.z};
}

} // namespace

bool Session::CreateCategoryVolumes() {
    if (!VolumeTable())
        VolumeTable() = std::make_unique<std::array<CategoryVolume, 4>>();
    return true;
}

void Session::DestroyCategoryVolumes() {
    VolumeTable().reset();
}

const std::array<Session::CategoryVolume, 4>* Session::CategoryVolumes() {
    return VolumeTable().get();
}

float Session::CategoryVolumeDb(std::int32_t category) {
    const auto& table = VolumeTable();
    if (!SessionDetail::Usable() || !table || category < 0 || category >= 4)
        return 0.0f;
    return static_cast<float>((*table)[static_cast<std::size_t>(category)].level) / 65536.0f;
}

void Session::SetCategoryVolumeDb(std::int32_t category, float decibels, bool alsoFloat) {
    auto& table = VolumeTable();
    if (!table || category < 0 || category >= 4)
        return;
    CategoryVolume& entry = (*table)[static_cast<std::size_t>(category)];
    entry.level = FixedLevel(decibels);
    if (alsoFloat)
        entry.decibels = decibels;
}

std::int32_t Session::ScriptCategoryToVolumeIndex(std::int32_t category) {
    if (Core::CurrentGame() == 2)
        return category == 0 ? 1 : category == 1 ? 0 : category == 3 ? 3 : 2;
    return category == 0 ? 0 : category == 1 ? 1 : 2;
}

std::array<Session::AttachmentPoint, 4>& Session::AttachmentPoints() {
    static std::array<AttachmentPoint, 4> points;
    return points;
}

Session::ListenerBinding& Session::ListenerBinding::Current() {
    static ListenerBinding binding;
    return binding;
}

void Session::ListenerBinding::Forget(std::uint32_t token) {
    if (token == 0 || anchorToken != token)
        return;
    anchorToken = 0;
    minimumSquared = maximumSquared = 0.0f;
}

std::optional<Math::Vec3> SessionDetail::MotionVelocity(const vur::ziz::GameObject* object) {
    const std::optional<World::Objects::Motion> motion = World::Objects::MotionRecord(object);
    if (!motion)
        return std::nullopt;
    const Math::Vec3 v = motion->Velocity();
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return std::nullopt;
    return v;
}

std::optional<Math::Vec3> Session::ListenerPosition() {
    if (!SessionDetail::Usable())
        return std::nullopt;
    const ListenerBinding& binding = ListenerBinding::Current();
    Math::Vec3 position{};
    if (const vur::ziz::GameObject* object = World::Objects::LiveFromToken(binding.positionToken))
        position = object->worldTransform.matrix.Translation();
    const vur::ziz::GameObject* anchor =
        binding.anchorSwitch ? World::Objects::LiveFromToken(binding.anchorToken) : nullptr;
    if (!anchor)
        return position;
    const Math::Vec3 a = anchor->worldTransform.matrix.Translation();
    Math::Vec3 v{position.x - a.x, position.y - a.y, position.z - a.z};
    const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
    float target = d2;
    if (binding.minimumSquared > d2)
        target = binding.minimumSquared;
    else if (d2 > binding.maximumSquared)
        target = binding.maximumSquared;
    if (d2 > 0.0f && target != d2) {
        const float scale = std::sqrt(target / d2);
        v = {v.x * scale, v.y * scale, v.z * scale};
    }
    return Math::Vec3{a.x + v.x, a.y + v.y, a.z + v.z};
}

// The listener moves with its position object: that object's motion velocity, zero without a motion
// record or when it is not finite (the output refuses a listener with a non-finite value).
Session::ListenerFrame Session::BuildListenerFrame() {
    ListenerFrame frame;
    frame.position = ListenerPosition().value_or(Math::Vec3{});
    frame.velocity =
        SessionDetail::MotionVelocity(World::Objects::LiveFromToken(ListenerBinding::Current().positionToken))
            .value_or(Math::Vec3{});
    if (const vur::ziz::GameObject* object =
            World::Objects::LiveFromToken(ListenerBinding::Current().orientationToken)) {
        frame.forward = Negated(object->worldTransform.matrix.Axis(1));
        frame.side = Negated(object->worldTransform.matrix.Axis(0));
    }
    return frame;
}

// The switch values that scripts set: kind 1 an object's sound switch value (kept in the value of its
// flag-0x20000000 block, objects with AI only); the third game's kind 3 the first global value for a sound
// of no object, for the player's 1 when that value has a bit other than 0x2 set (else 0) and 2 for any
// other object; kind 4 the second global value; kind 5 the object's entry in the switch table. Every other
// kind answers 0.
std::int32_t Session::QueryObjectValue(const vur::ziz::GameObject* object, std::int32_t kind) {
    const AI::Natives::ObjectSoundValues& values = AI::Natives::ObjectSoundValues::Current();
    if (kind == 1)
        return object && object->animation.aiEnabled && (object->flagWord & vur::ziz::ObjectFlags::AttachmentBlock)
                   ? static_cast<std::int32_t>(object->attachment.value)
                   : 0;
    if (Core::CurrentGame() != 2)
        return 0;
    switch (kind) {
    case 3:
        if (!object)
            return values.first;
        if (World::Objects::FromToken(AI::Designated.slot[0]) != object)
            return 2;
        return (static_cast<std::uint32_t>(values.first) & ~0x2u) != 0 ? 1 : 0;
    case 4:
        return values.second;
    case 5:
        return values.Find(World::Objects::TokenOf(object)).value_or(0);
    default:
        return 0;
    }
}

} // namespace Engine::Audio
