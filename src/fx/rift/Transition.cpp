/*
 * Drives the rift transition one step at a time: the player's position and the scripts' trigger
 * variables go through ChooseRequest and StepStates, and the resulting state decides whether four
 * springs own the rendered world's camera. UpdateTransition is the entry point and the order
 * inside it matters: validate table, player and world, advance the state, read the base camera,
 * then capture or correct the springs, step them and write the view. All of it works on one static
 * TransitionState and one static RendererParameters, which the accessors expose by reference.
 * ScanTriggerObjects also writes that state, since its cache of last seen values lives there.
 */
#include "fx/rift/Transition.h"

#include "ai/code/LoadedResources.h"
#include "ai/hooks/HookTerms.h"
#include "ai/machine/ValueTypes.h"
#include "fx/rift/CameraMath.h"
#include "fx/rift/TransitionTable.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::Rift {
namespace {

using Math::Vec3;
using vur::ziz::GameObject;
using vur::ziz::WorldContainer;

// State 2 holds 1.2 s before state 3, and state 5 holds 0.7 s before idle. The camera's blend-out
// takes 1.6 s from the moment the player is out, so it normally runs on for about 0.9 s after the
// state is back at 0.
constexpr float EnterSeconds = 1.2f;
constexpr float LeaveSeconds = 0.7f;
constexpr float BlendOutSeconds = 1.6f;
constexpr float ApproachRadius = 40.0f;
// Added to the table's radius for the exit scan: a shaft of radius 100 accepts exit triggers up to
// 500 units from the player.
constexpr float ExitRadiusMargin = 400.0f;
constexpr float HeightMargin = 400.0f;
constexpr float VortexRadius = 8.0f;
constexpr float InsideStiffness = 25.0f;
constexpr float OutsideStiffness = 8.0f;
constexpr float CameraStiffness = 2.2f;
constexpr Vec3 Up = {0.0f, 0.0f, 1.0f};

TransitionState& Driver() {
    static TransitionState driver;
    return driver;
}

RendererParameters& Parameters() {
    static RendererParameters parameters;
    return parameters;
}

bool InsideStates(int state) {
    return state >= 2 && state <= 4;
}

// State 1 is in neither this group nor InsideStates: the camera is already captured while
// approaching, but the time inside does not run yet.
bool OutStates(int state) {
    return state == 0 || state == 5;
}

// A listed key's live object: the loaded object of the key when it is a registered, live object.
GameObject* LiveObjectOfKey(std::uint32_t key) {
    auto* loaded = static_cast<GameObject*>(AI::LoadedResource(key));
    return loaded ? World::Objects::LiveFromToken(World::Objects::TokenOf(loaded)) : nullptr;
}

// Null when the object runs no script instance, so callers test the pointer before loading a value
// from it.
const std::uint8_t* ObjectVariable(GameObject& object, std::uint32_t key, std::uint16_t type) {
    return object.aiInstance ? AI::Hooks::InstanceVariable(*object.aiInstance, key, type) : nullptr;
}

Vec3 PositionOf(const GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

float Distance2(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return Math::Dot(d, d);
}

// Some state object's script holds a non-zero state flag.
bool AnyStateFlag(const std::vector<std::uint32_t>& keys) {
    for (const std::uint32_t key : keys)
        if (GameObject* object = LiveObjectOfKey(key))
            if (const std::uint8_t* at = ObjectVariable(*object, StateFlagVariable, AI::Hooks::IntCode))
                if (AI::Hooks::LoadInt(at) != 0)
                    return true;
    return false;
}

// Every state change goes through here so that the time in the state restarts at 0. Entering state
// 2 also drops the latch, so a pull flag seen before the player was in does not count as a pull
// that has ended.
void SetState(TransitionState& d, int state) {
    d.state = state;
    d.stateTime = 0.0f;
    if (state == 2) {
        d.latch = 0;
        d.latchTimer = 0.0f;
    }
}

// The driver without a player, world or table, or with a new one: idle, nothing remembered of the
// player's position, the camera given back.
void Restart(TransitionState& d) {
    d.state = 0;
    d.stateTime = 0.0f;
    // With no valid previous position the next step cannot be taken for a jump. The scan cache is
    // left alone, so trigger values already seen do not fire again after a restart.
    d.positionValid = 0;
    ReleaseCamera();
}

// All four springs start at rest at the given pose. The pose's offsets must be relative to the
// same anchor that is passed here, or the rebuilt eye would be displaced.
void ResetSprings(TransitionState& d, const CameraPose& pose, const Vec3& anchor) {
    d.anchor = {anchor, {}};
    d.cameraOffset = {pose.cameraOffset, {}};
    d.lookOffset = {pose.lookOffset, {}};
    d.facingSpring = {pose.up, {}};
}

struct FadeRequest {
    float duration = 0.0f;
    bool present = false;
};

// Picks this step's fade, if one is due: idle listens to the approach scan only, states 3 and 4 to
// everything else, and the remaining states ask for nothing. In states 3 and 4 the order is a
// priority, with a fired exit trigger before the fall and pull rules.
FadeRequest ChooseRequest(const TransitionState& d, const TransitionTable& table, const Vec3& p,
                          ScanResult approach, ScanResult exit, bool stateFlag) {
    if (d.state == 0)
        return {approach.value, approach.found};
    if (d.state != 3 && d.state != 4)
        return {};
    if (exit.found)
        return {exit.value, true};
    // A pull that was seen and has stopped, or a player more than 2 units under the fall limit,
    // gets a short fixed fade.
    if ((d.latch && !stateFlag) || p.z < table.fallLimit - 2.0f)
        return {0.3f, true};
    // Times the fade to end 0.15 s before the pull time. With a pull time of 5 s the request
    // starts once the latch timer reaches 4.15 s, with 0.7 s left; at 4.5 s it asks for 0.35 s,
    // and past 4.85 s for 0.
    const float remaining = table.pullTime - 0.15f - d.latchTimer;
    if (stateFlag && remaining <= 0.7f)
        return {std::max(0.0f, remaining), true};
    return {};
}

// Makes at most one state change per call. Being inside wins over requests and timeouts, so idle
// can go straight to state 2 without an approach.
void StepStates(TransitionState& d, bool inside, const FadeRequest& request, float dt) {
    d.stateTime += dt;
    switch (d.state) {
    case 0:
        if (inside) {
            SetState(d, 2);
        } else if (request.present) {
            SetState(d, 1);
            BeginFade(d.fade, request.duration);
            // The approach is given up 2 s after its fade should have ended: a request of 1.5 s
            // returns to idle after 3.5 s if the player never enters.
            d.exitTime = std::max(0.0f, request.duration) + 2.0f;
        }
        break;
    case 1:
        if (inside)
            SetState(d, 2);
        else if (d.stateTime > d.exitTime)
            SetState(d, 0);
        else
            AdvanceFade(d.fade, dt);
        break;
    case 2:
        if (!inside)
            SetState(d, 5);
        else if (d.stateTime >= EnterSeconds)
            SetState(d, 3);
        break;
    case 3:
        if (!inside) {
            SetState(d, 5);
        } else if (request.present) {
            SetState(d, 4);
            BeginFade(d.fade, request.duration);
        }
        break;
    case 4:
        if (!inside) {
            SetState(d, 5);
        } else {
            // Requests keep arriving while pulled, so the running fade is extended rather than
            // begun again, and this happens before it advances by this step.
            if (request.present)
                ExtendFade(d.fade, request.duration);
            AdvanceFade(d.fade, dt);
        }
        break;
    case 5:
        if (inside)
            SetState(d, 2);
        else if (d.stateTime >= LeaveSeconds)
            SetState(d, 0);
        break;
    default:
        break;
    }
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * t;
}

Vec3 ViewRow(const Math::Matrix4& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

// The springs' view, blended toward the base camera by the blend-out weight, into the world.
void WriteCamera(TransitionState& d, WorldContainer& world) {
    const Vec3 eye = d.anchor.position + d.cameraOffset.position;
    const Math::Matrix4 own =
        LookAt(eye, d.lookOffset.position - d.cameraOffset.position, d.facingSpring.position);
    const float y = BlendWeight(d.blendOut);
    const Math::Matrix4& base = d.baseCamera;
    d.lastOutput =
        LookAt(Lerp(ViewRow(own, 3), ViewRow(base, 3), y), Lerp(-ViewRow(own, 1), -ViewRow(base, 1), y),
               Lerp(-ViewRow(own, 2), -ViewRow(base, 2), y));
    // Setting the field of view takes the camera object's view again, so the matrix is written after it.
    world.SetFov(d.captureFov + (d.baseFov - d.captureFov) * y);
    world.view.viewMatrix = d.lastOutput;
    world.view.viewOverride = 1;
}

void WriteParameters(const TransitionState& d, const TransitionTable* table, float fadeBefore,
                     float extraBefore, bool changed) {
    RendererParameters& out = Parameters();
    out = RendererParameters{};
    if (!table)
        return;
    const int s = d.state;
    out.inside = InsideStates(s);
    out.centreX = table->centreX;
    out.centreY = table->centreY;
    out.radius = VortexRadius;
    out.lowerBound = table->lowerHeight - HeightMargin;
    out.upperBound = table->upperHeight + HeightMargin;
    out.anchorHeight = d.anchor.position.z;
    out.visible = s == 1 || s == 2 || s == 4 || s == 5;
    out.fadeAfter = FadeValue(s, d.stateTime, d.fade);
    out.extraAfter = d.fade.extraTime;
    // On a state change the earlier values are replaced by the new ones, so a before/after pair
    // never spans two states.
    out.fadeBefore = changed ? out.fadeAfter : fadeBefore;
    out.extraBefore = changed ? out.extraAfter : extraBefore;
    out.fading = s == 1 || s == 4;
    out.drawn = s == 1 || s == 3 || s == 4;
}

} // namespace

const RendererParameters& CurrentRendererParameters() {
    return Parameters();
}

const TransitionState& CurrentTransition() {
    return Driver();
}

// Each scan updates the cache for all listed keys, even after a result is found or when the object
// is out of range. A change is therefore used up by the scan that sees it and cannot fire later
// when the player comes closer.
ScanResult ScanTriggerObjects(const std::vector<std::uint32_t>& keys, const Vec3& player, float radius) {
    auto& cache = Driver().scanCache;
    ScanResult result;
    for (const std::uint32_t key : keys) {
        GameObject* object = LiveObjectOfKey(key);
        const std::uint8_t* at =
            object ? ObjectVariable(*object, TriggerValueVariable, AI::Hooks::FloatCode) : nullptr;
        if (!at) {
            cache.erase(key);
            continue;
        }
        const float value = AI::Hooks::LoadFloat(at);
        const std::uint32_t token = World::Objects::TokenOf(object);
        auto [entry, added] = cache.try_emplace(key);
        if (!added && entry->second.token == token && entry->second.value == value)
            continue;
        // A new key, or a key whose object was replaced, has no earlier value to compare with.
        // Zero is just remembered, while a non-zero value counts as a change at once.
        if (added || entry->second.token != token) {
            entry->second = {token, value};
            if (value == 0.0f)
                continue;
        }
        entry->second.value = value;
        if (result.found || Distance2(PositionOf(*object), player) > radius * radius)
            continue;
        if (const std::uint8_t* fade = ObjectVariable(*object, FadeTimeVariable, AI::Hooks::FloatCode)) {
            result.value = std::max(0.0f, AI::Hooks::LoadFloat(fade));
            result.found = true;
        }
    }
    return result;
}

SpringTargets CameraTarget(const TransitionState& driver, const TransitionTable& table, const Vec3& player) {
    if (OutStates(driver.state))
        return {driver.cameraOffset.position, driver.lookOffset.position, driver.facingSpring.position};
    Vec3 n = Up;
    // The fixed height of 300 keeps n steep: 40 units off the axis gives about (0.13, 0, 0.99).
    if (driver.state != 1)
        n = Math::Normalize3({player.x - table.centreX, player.y - table.centreY, 300.0f});
    // Starts at 3 units and reaches the limit of 7 after 5 s inside.
    const float rise = std::min(7.0f, 3.0f + 0.8f * driver.timeInside);
    return {n * rise, n * -30.0f, driver.facing};
}

void ReleaseCamera() {
    TransitionState& d = Driver();
    if (d.capturedWorld != 0)
        if (WorldContainer* world = World::Containers::FromToken(d.capturedWorld))
            world->view.viewOverride = 0;
    d.capturedWorld = 0;
}

void ResetTransition() {
    // Must come before the state is replaced, because the captured world's token is stored in it.
    ReleaseCamera();
    ForgetTable();
    Driver() = TransitionState{};
    Parameters() = RendererParameters{};
}

void UpdateTransition(bool advancing, float dt) {
    TransitionState& d = Driver();
    const TransitionTable* table = LoadTable();
    const std::uint32_t playerToken = AI::Designated.slot[0];
    GameObject* player = World::Objects::LiveFromToken(playerToken);
    WorldContainer* world = World::RenderedWorld();
    if (!table || !player || !world) {
        Restart(d);
        // Token 0 makes the next step with a live player restart the driver as for a new player.
        d.playerToken = 0;
        d.tableGeneration = TableGeneration();
        Parameters() = RendererParameters{};
        return;
    }
    // LoadTable has already run in this call, so the generation compared here includes a table
    // replaced this very step.
    if (playerToken != d.playerToken || d.tableGeneration != TableGeneration()) {
        Restart(d);
        d.playerToken = playerToken;
        d.tableGeneration = TableGeneration();
    }
    if (d.capturedWorld != 0 && d.capturedWorld != World::Containers::TokenOf(world))
        ReleaseCamera();

    const Math::Transform::Value& transform = player->worldTransform.matrix;
    const Vec3 forward = -transform.Axis(1);
    const float horizontal = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    // When the player faces almost straight up or down the horizontal part is too short to give a
    // direction, so the last facing is kept.
    if (horizontal > 0.1f)
        d.facing = {forward.x / horizontal, forward.y / horizontal, 0.0f};
    const Vec3 p = transform.Translation();
    const Vec3 target = p + Up;

    const int stateBefore = d.state;
    // Taken before the state machine runs, so WriteParameters can give the values on both sides of
    // the step.
    const float fadeBefore = FadeValue(d.state, d.stateTime, d.fade);
    const float extraBefore = d.fade.extraTime;
    bool jump = false;
    Vec3 displacement;
    if (advancing) {
        // A move longer than this in one step counts as a jump. At 1/60 s, 40 units per second
        // gives only 0.67, so the floor of 1.5 units applies; the speed term takes over above
        // 0.0375 s.
        const float limit = std::max(40.0f * dt, 1.5f);
        if (d.positionValid && Distance2(p, d.previousPosition) > limit * limit) {
            jump = true;
            displacement = p - d.previousPosition;
        }
        d.positionValid = 1;
        d.previousPosition = p;
        const bool stateFlag = AnyStateFlag(table->stateKeys);
        // Uses the latch from the previous step, so the timer is 0 on the step the flag first
        // appears and counts only while it stays set.
        d.latchTimer = d.latch && stateFlag ? d.latchTimer + dt : 0.0f;
        d.latch = d.latch || stateFlag;

        const float dx = p.x - table->centreX;
        const float dy = p.y - table->centreY;
        const bool inside = std::sqrt(dx * dx + dy * dy) <= table->radius && table->lowerHeight <= p.z &&
                            p.z <= table->upperHeight;
        const ScanResult approach = ScanTriggerObjects(table->approachKeys, p, ApproachRadius);
        const ScanResult exit = ScanTriggerObjects(table->exitKeys, p, table->radius + ExitRadiusMargin);
        // Both scans have run by now whatever the state is, which keeps the cache current even
        // when ChooseRequest ignores their results.
        StepStates(d, inside, ChooseRequest(d, *table, p, approach, exit, stateFlag), dt);
    }

    bool captured = d.capturedWorld != 0;
    // While the clock is held, a captured camera keeps its earlier base, since WriteCamera puts
    // its own output into the same matrix. The override cleared here is set again by WriteCamera
    // as long as the capture lasts.
    if (advancing || !captured) {
        d.previousBaseCamera = d.baseCamera;
        d.previousBaseFov = d.baseFov;
        d.baseCamera = world->view.viewMatrix;
        world->view.viewOverride = 0;
        d.baseFov = world->EffectiveFov();
    }
    if (captured) {
        // The player came back during the blend-out. The springs restart from the last blended
        // view, so dropping the blend to 0 does not make the camera's pose snap. The time inside
        // is not reset, as this is still the same capture.
        if (d.blendOut > 0.0f && !OutStates(d.state)) {
            ResetSprings(d, CameraPoseFromView(d.lastOutput, d.anchor.position), d.anchor.position);
            d.blendOut = 0.0f;
        }
        if (jump)
            d.anchor.position = d.anchor.position + displacement;
    } else if (!OutStates(d.state)) {
        // On a jump the pose is measured from where the player stood before it, using the base
        // camera of that moment, and the anchor is then moved along. Jumping from (0, 0, 10) to
        // (100, 0, 10) measures from (0, 0, 11) and sets the anchor to (100, 0, 11), so the
        // camera's offset from the player survives.
        const Vec3 from = target - displacement;
        ResetSprings(d, CameraPoseFromView(jump ? d.previousBaseCamera : d.baseCamera, from), from);
        d.anchor.position = d.anchor.position + displacement;
        d.captureFov = jump ? d.previousBaseFov : d.baseFov;
        d.blendOut = 0.0f;
        d.timeInside = 0.0f;
        d.capturedWorld = World::Containers::TokenOf(world);
        captured = true;
    }

    if (captured) {
        if (advancing) {
            if (InsideStates(d.state))
                d.timeInside += dt;
            if (OutStates(d.state))
                d.blendOut += dt / BlendOutSeconds;
        }
        const SpringTargets targets = CameraTarget(d, *table, p);
        d.anchor.Step(target, dt, InsideStates(d.state) ? InsideStiffness : OutsideStiffness);
        d.cameraOffset.Step(targets.cameraOffset, dt, CameraStiffness);
        d.lookOffset.Step(targets.lookOffset, dt, CameraStiffness);
        d.facingSpring.Step(targets.facing, dt, CameraStiffness);
        // A finished blend releases the camera instead of writing it, which leaves the override
        // off.
        if (d.blendOut >= 1.0f)
            ReleaseCamera();
        else
            WriteCamera(d, *world);
    }
    WriteParameters(d, table, fadeBefore, extraBefore, d.state != stateBefore);
}

} // namespace Engine::FX::Rift
