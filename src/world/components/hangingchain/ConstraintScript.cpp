/*
 * Lets a rider of a hanging chain read the chain's state and change its settings. A call first
 * resolves the rider to a controller through its attach parent, which must be live, active and
 * carry a chain modifier; nothing is remembered between calls, so a rider that has let go gets the
 * neutral result. The getters mostly report what the last step left in the controller, while
 * GrabbedPointAhead makes the controller place its grabbed point first. The setters ignore numbers
 * that are not finite, so these cannot spread into the simulated positions.
 */
#include "world/components/hangingchain/ConstraintScript.h"

#include "core/Clock.h"
#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ChainPoints.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {
namespace {

using Chain::Live;
using Math::Vec3;
using vur::ziz::GameObject;

bool Registered(GameObject* object) {
    return object && Objects::TokenOf(object) != 0 && Objects::LivePointer(object);
}

// The first object point bound to the rider, or the point count.
std::size_t RiderPoint(const ConstraintController& c, const GameObject* rider) {
    // Stored points are skipped before boundObject is compared. A null rider matches nothing and
    // so gives the point count.
    for (std::size_t i = 0; i < c.points.size(); ++i)
        if (!IsStoredPointType(c.points[i].type) && rider && c.points[i].boundObject.get() == rider)
            return i;
    return c.points.size();
}

// Minus one when exactly one of the two flags is set, plus one when both or neither are. This
// compares the bytes themselves, so both must hold 0 or 1, as SetPackedFlags writes them.
float SwingDirection(const ConstraintController& c) {
    return c.swingSign != c.swingAboutY ? -1.0f : 1.0f;
}

// The rewind clock while a rewind plays back, else the game clock; seconds.
float ClockTime() {
    // The scaling is done in double because a float cannot hold every microsecond count above
    // 16,777,216, which is under 17 seconds.
    if (const std::int64_t* rewind = Rewind::PlaybackClockMicros())
        return static_cast<float>(static_cast<double>(*rewind) * 1e-6);
    const Core::Clock::State& clock = Core::Clock::Data();
    return clock.musicSync.value ? static_cast<float>(static_cast<double>(clock.now) * 1e-6) : clock.gameSeconds;
}

} // namespace

ConstraintController* FindConstraintController(GameObject* object) {
    if (!Registered(object) || !object->state.active ||
        !(object->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return nullptr;
    // The first chain modifier in the list wins; later ones on the same object are not reached
    // from here.
    for (Modifier* modifier : object->modifiers)
        if (modifier && modifier->kind == HangingChainKind)
            return PayloadAs<ConstraintController>(*modifier);
    return nullptr;
}

ConstraintController* ConstraintControllerOf(GameObject* rider) {
    if (!Registered(rider) || !vur::ziz::IsAttached(*rider))
        return nullptr;
    return FindConstraintController(Objects::LivePointer(rider->attachParent));
}

namespace ChainScript {

float MaximumSwingAngle(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c ? c->swing.maximumAngle : 0.0f;
}

float SwingAmplitude(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c ? c->swing.amplitude : 0.0f;
}

bool IsTwisting(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c && c->twisting;
}

float TwistSpeed(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c ? c->twistSpeed : 0.0f;
}

float SwingPosition(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    if (!c)
        return 0.0f;
    // An amplitude that is not a number counts as the full swing.
    const float amplitude = std::isnan(c->swing.amplitude) ? 1.0f : std::min(c->swing.amplitude, 1.0f);
    // With amplitude 0.5 and a maximum angle of 0.8 the divisor is 0.4, so an angle of 0.2 gives
    // 0.5 before the sign. Amplitudes above 1 are capped at 1, and a zero divisor gives 0 instead
    // of dividing.
    const float divisor = amplitude * c->swing.maximumAngle;
    return divisor != 0.0f ? c->swing.angle / divisor * SwingDirection(*c) : 0.0f;
}

float SwingSpeed(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    const float step = Core::Clock::Data().gameFrameDelta;
    // A frame delta of zero would divide by zero below, so such a frame reports no speed.
    if (!c || step == 0.0f || !std::isfinite(step))
        return 0.0f;
    // Going from 0.10 to 0.13 in a thirtieth of a second gives 0.9, with the sign SwingPosition
    // uses.
    return (c->swing.angle - c->swing.previousAngle) / step * SwingDirection(*c);
}

bool SwingTurned(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c && c->swing.turned;
}

bool IsGrabbedPointStill(GameObject* rider, float distance) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c && c->IsGrabbedPointStill(distance);
}

float ChainLength(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    if (!c)
        c = FindConstraintController(rider);
    // The first link runs from the owner to point 0, so there are as many links as points: 12
    // points with segments of 0.25 give 3.
    return c ? static_cast<float>(c->points.size()) * c->segmentLength : 0.0f;
}

std::uint32_t HolderOfRiderPoint(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    if (!c)
        return 0;
    const std::size_t i = RiderPoint(*c, rider);
    // An index equal to the count means no point is bound to the rider, so this must come before
    // the indexing below.
    if (i == c->points.size())
        return 0;
    GameObject* holder = Live(c->points[i].holder);
    return holder ? Objects::TokenOf(holder) : 0;
}

int PinnedBelow(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    if (!c)
        return 0;
    // If the rider has no bound point the loop starts at the end, and the result is 1, as for a
    // chain without a pin.
    for (std::size_t i = RiderPoint(*c, rider); i < c->points.size(); ++i)
        if (c->points[i].type == ChainPinnedPoint)
            return 3;
    return 1;
}

float GrabDistance(GameObject* rider) {
    const ConstraintController* c = ConstraintControllerOf(rider);
    return c ? c->grabDistance : 0.0f;
}

Vec3 GrabbedPointAhead(GameObject* rider, float dt) {
    ConstraintController* c = ConstraintControllerOf(rider);
    if (!c)
        return {};
    // Placement has to come before PositionOf, which would otherwise read where the point was
    // before this call.
    c->PlaceGrabbedPoint(dt, ClockTime());
    GameObject* owner = Live(c->owner);
    const std::size_t g = c->GrabbedIndex();
    Vec3 grabbed;
    if (!owner || g == c->points.size() || !Chain::PositionOf(c->points[g], grabbed))
        return {};
    const Vec3 t = Chain::TranslationOf(*owner);
    // With the owner at the origin, the point at (0, 0, -4) and a grab distance of 3, the result
    // is (0, 0, -3).
    return t + Chain::SafeNormalize(grabbed - t) * c->grabDistance;
}

void SetTwistScale(GameObject* rider, float scale) {
    if (ConstraintController* c = ConstraintControllerOf(rider); c && std::isfinite(scale))
        c->twistScale = scale;
}

void SetMaximumSwingAngle(GameObject* rider, float angle) {
    if (ConstraintController* c = ConstraintControllerOf(rider); c && std::isfinite(angle))
        c->swing.maximumAngle = angle;
}

void SetSwingPeriod(GameObject* rider, float period) {
    // ReadConstraintSection also refuses a period that is not above zero, so both ways of setting
    // it keep the same rule.
    if (ConstraintController* c = ConstraintControllerOf(rider); c && std::isfinite(period) && period > 0.0f)
        c->swing.period = period;
}

void SetPivotBack(GameObject* rider, float distance) {
    ConstraintController* c = ConstraintControllerOf(rider);
    GameObject* owner = c ? Live(c->owner) : nullptr;
    if (!owner || !std::isfinite(distance))
        return;
    const Vec3 y = Chain::SafeNormalize(Chain::RowOf(*owner, 1));
    const Vec3 t = Chain::TranslationOf(*owner);
    // With the owner at (2, 5, 7), a Y axis of (0, 1, 0) and a distance of 3, pivot x becomes 2
    // and y becomes 2. A tilted axis shifts the pivot by less than the distance, as its z part is
    // left out.
    c->pivot.x = t.x - y.x * distance;
    c->pivot.y = t.y - y.y * distance;
}

void PushRiderPoint(GameObject* rider, const Vec3& force) {
    ConstraintController* c = ConstraintControllerOf(rider);
    if (!c || !Chain::Finite(force))
        return;
    const std::size_t i = RiderPoint(*c, rider);
    if (i < c->points.size())
        c->points[i].force = c->points[i].force + force;
}

} // namespace ChainScript
} // namespace Engine::World::Components
