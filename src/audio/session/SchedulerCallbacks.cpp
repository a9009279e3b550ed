/*
 * Builds the callbacks through which the sound scheduler asks the game for values. The scheduler
 * names a sound by an Identity; FindOwner turns its key into a live object through the owners
 * table that is filled when a sound starts, and LayerValue or Session::QueryObjectValue reads the
 * answer. The lambdas capture nothing and look up the session and the owner on each call, so a
 * sound may outlive its object without leaving a stale pointer here.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "ai/natives/NativeState.h"
#include "core/AppState.h"
#include "core/Random.h"
#include "world/components/framework/Modifier.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/tether/Tether.h"
#include "world/objects/GameObject.h"
#include "world/objects/MotionRecord.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::SessionDetail {
namespace {

// A known key can still have a null object, either because the sound was never bound to one or
// because the object is gone. LayerValue relies on that difference.
struct Owner {
    bool known = false; // the identity's key was met by PlayEvent
    vur::ziz::GameObject* object = nullptr;
};

Owner FindOwner(const Requests::Identity& identity) {
    const Record* session = Global().get();
    if (!session)
        return {};
    const auto it = session->owners.find(identity.objectKey);
    if (it == session->owners.end())
        return {};
    const Session::SoundKey key = Session::SoundKey::FromStorage(it->second);
    return {true, key.kind == 1 ? World::Objects::LiveFromToken(key.value) : nullptr};
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so those give 0.
// The upper bound is 2^63 and is itself excluded, while -2^63 still fits.
std::int64_t TruncateToInt64(double value) {
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return 0;
    return static_cast<std::int64_t>(value);
}

std::int32_t Clamped(std::int64_t value, std::int64_t high) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, high));
}

// The owner's speed: its motion record's speed rounded to the nearest integer (ties to even) within
// 0..20; 0 without a record or for a speed that is not finite (read as no motion, as the sound's
// velocity is).
std::int32_t SpeedValue(const vur::ziz::GameObject& object) {
    const std::optional<World::Objects::Motion> motion = World::Objects::MotionRecord(&object);
    if (!motion)
        return 0;
    const double speed = static_cast<double>(motion->Speed());
    if (!std::isfinite(speed))
        return 0;
    // Under the default rounding mode 2.5 gives 2, 3.5 gives 4 and 27 gives 20.
    return static_cast<std::int32_t>(std::clamp(std::nearbyint(speed), 0.0, 20.0));
}

// The share of live entries of the owner's first model-instance modifier (kind 31), count x 100 / total;
// 0 when its modifiers are not enabled, it has no such modifier, or that one has no payload or no entries.
std::int32_t ModelInstanceShare(const vur::ziz::GameObject& object) {
    if (!(object.flagWord & vur::ziz::ObjectFlags::Behaviour))
        return 0;
    for (const World::Components::Modifier* modifier : object.modifiers) {
        if (!modifier || modifier->kind != World::ModelInstances::Kind)
            continue;
        const auto* state = static_cast<const World::ModelInstances::State*>(modifier->payload.get());
        // Answering here also keeps the division below from having a zero total.
        if (!state || state->instances.empty())
            return 0;
        const auto total = static_cast<std::uint32_t>(state->instances.size());
        std::uint32_t live = 0;
        for (const World::ModelInstances::Entry& entry : state->instances)
            live += entry.enabled != 0 ? 1u : 0u;
        // Integer division rounds down: 2 live entries of 3 give 200 / 3 = 66.
        return static_cast<std::int32_t>(live * 100u / total);
    }
    return 0;
}

// The value of a layer input of the owner: 0 tether stretch, 1 speed, 2 the game's time scale, 3 the
// share of live model instances.
std::optional<std::int32_t> LayerValue(const Owner& owner, std::uint32_t index) {
    const bool thirdGame = Core::CurrentGame() == 2;
    // The time scale does not depend on an object, so in game 2 a known owner is enough for index
    // 2. The other inputs read the object and need it alive.
    if (!owner.object && !(index == 2 && thirdGame && owner.known))
        return std::nullopt;
    switch (index) {
    case 0: {
        const World::Components::Tether* tether = World::Components::FindTether(owner.object);
        const float stretch = tether ? World::Components::TetherStretch(*tether) : 0.0f;
        return Clamped(TruncateToInt64(stretch), 20);
    }
    case 2: {
        // A time scale of 1.0 gives 50 in game 0 and 100 in the others, where the cap is then
        // already reached.
        const double scale =
            static_cast<double>(Core::App().timeScale) * (Core::CurrentGame() == 0 ? 50.0 : 100.0);
        return Clamped(TruncateToInt64(scale), 100);
    }
    case 1:
        return SpeedValue(*owner.object);
    case 3:
        return ModelInstanceShare(*owner.object);
    default:
        return 0;
    }
}

} // namespace

Requests::SchedulerCallbacks MakeSchedulerCallbacks() {
    Requests::SchedulerCallbacks callbacks;
    callbacks.random = [] { return static_cast<std::uint32_t>(Core::Random()); };
    callbacks.extraValues = [](const Requests::Identity&, const Vusk::Event&,
                               const Requests::ExtraSelection&) {
        const AI::Natives::BlendValue& blend = AI::Natives::BlendValue::Current();
        Requests::ExtraValues values;
        // A linear blend: from 1.0 to 2.0 at progress 0.25 it gives 0.75 + 0.5 = 1.25. From
        // progress 1 on the target is used as it is, so the pitch cannot overshoot.
        values.pitch = blend.progress >= 1.0f
                           ? blend.target
                           : static_cast<float>(static_cast<double>(blend.value) * (1.0 - blend.progress) +
                                                static_cast<double>(blend.target) * blend.progress);
        values.volume = 1.0f;
        values.pan = 1.0f;
        return values;
    };
    callbacks.gameValue = [](const Requests::Identity& identity, std::int32_t id) -> std::int32_t {
        if (identity.category == 0 && Core::CurrentGame() != 2)
            return 0;
        // A null object is passed on, since in game 2 kinds 3 and 4 have an answer without one.
        return Session::QueryObjectValue(FindOwner(identity).object, id);
    };
    callbacks.eventLookup = [](std::uint32_t id) -> std::optional<Requests::EventReference> {
        const Record* session = Global().get();
        if (!session || !session->catalog)
            return std::nullopt;
        return session->catalog->FindEvent(id);
    };
    callbacks.layerInput = [](const Requests::Identity& identity, std::uint32_t index,
                              Requests::LayerInput input) -> std::int32_t {
        if (index >= 32)
            return 0;
        const std::optional<std::int32_t> value = LayerValue(FindOwner(identity), index);
        if (!value)
            return 0;
        // Any input other than Value only asks whether there is something: a speed of 7 answers 7
        // as Value and 1 otherwise.
        return input == Requests::LayerInput::Value ? *value : (*value != 0 ? 1 : 0);
    };
    callbacks.text = [](const Requests::Identity& identity, const std::string& text) {
        Session::MarkerBatches* batches = Session::MarkerBatches::Current();
        // The range is tested before the cast, because a negative category would become a huge
        // index.
        if (batches && identity.category >= 0 && identity.category < 4)
            batches->current[static_cast<std::size_t>(identity.category)].push_back(text);
    };
    return callbacks;
}

} // namespace Engine::Audio::SessionDetail
