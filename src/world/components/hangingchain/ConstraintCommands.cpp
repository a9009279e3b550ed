// What scripts do with a hanging chain: grab it, swing on it, hold and let go, twist it and slide along
// it, with the grab and release sounds; and the state record that the rewind recorder keeps.
#include "audio/session/Session.h"
#include "world/components/hangingchain/ChainPoints.h"
#include "world/components/hangingchain/ConstraintScript.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace Engine::World::Components {
namespace {

using Chain::HalfPi;
using Chain::Live;
using Chain::ObjectAttachment;
using Chain::Pi;
using Chain::PositionOf;
using Chain::WritePosition;
using Math::Vec3;
using vur::ziz::GameObject;

// A grabbed point goes back to a free one, with the link above it, or else the link below it.
void FreeGrab(std::vector<ConstraintPoint>& points, std::size_t i) {
    // Just one neighbour is freed: types 18, 18, 2 with i = 2 become 18, 0, 0. Links further up
    // keep their type until the caller sets them.
    points[i].type = ChainFreePoint;
    if (i > 0 && points[i - 1].type == ChainLinkPoint)
        points[i - 1].type = ChainFreePoint;
    else if (i + 1 < points.size() && points[i + 1].type == ChainLinkPoint)
        points[i + 1].type = ChainFreePoint;
}

// The null test keeps a null object from matching a point whose bound object is empty.
bool BoundTo(const ConstraintPoint& point, const GameObject* object) {
    return !IsStoredPointType(point.type) && object && point.boundObject.get() == object;
}

// Record fields are copied as bytes because the pointer promises no alignment for T, which must be
// trivially copyable.
template <class T> void Put(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof(T));
}
template <class T> T Get(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

bool ValidType(std::uint32_t type) {
    return type == ChainFreePoint || type == ChainPinnedPoint || type == ChainGrabbedPoint ||
           type == ChainReadStoredPoint || type == ChainStoredPoint || type == ChainLinkPoint;
}

// The grab and release sounds at the owner: the sound-instance id, or -1. Nothing starts while the game
// sound holds sounds back (a rewind plays). The later games play a streamed event on the sound slots 29 and
// 28, unless a channel entry is being started, and take the id the slots leave; any other event plays at
// the owner.
std::int32_t PlayChainSound(GameObject& owner, std::uint32_t event) {
    Audio::Session::GameSoundState* state = Audio::Session::GameSoundState::Current();
    // With no current state the sound is not held back; it falls through to the plain call at the
    // end.
    if (state && !state->soundsEnabled)
        return -1;
    if (state && Chain::LaterGame() && !state->startingChannel && Audio::Session::IsStreamedEvent(event)) {
        // Cleared first, so that an id left by an earlier sound is not taken for this one when
        // neither slot starts anything.
        state->lastStarted = -1;
        Audio::Session::PlayOnSlot(29, static_cast<std::int32_t>(event), -1, &owner);
        Audio::Session::PlayOnSlot(28, static_cast<std::int32_t>(event), -1, &owner);
        return state->lastStarted < 0 ? -1 : state->lastStarted;
    }
    const std::int32_t sound = Audio::Session::PlayEventAt(&owner, ObjectAttachment, event, false);
    // Every negative result becomes -1, since the callers test for exactly that value.
    return sound < 0 ? -1 : sound;
}

} // namespace

// One flag shared by all chains, handed out by reference to be read and written. In the third game
// StartSwinging sets it and LetGo clears it.
std::uint8_t& ChainGrabSoundPending() {
    static std::uint8_t pending = 0;
    return pending;
}

// Chooses the swing axis from the direction, turns the rider's point into the grab with links
// above it, then derives the phase from two angles. With b = -0.8 and c = 0.3 it swings about Y
// with swingSign 1; a tie goes to X. The axis is already changed when a later step returns early.
void ConstraintController::ApplyCommand(GameObject* rider, const Vec3& direction) {
    GameObject* liveOwner = Live(owner);
    if (!liveOwner || !Chain::Finite(direction))
        return;
    const float b = Math::Dot(direction, Chain::RowOf(*liveOwner, 0));
    const float c = Math::Dot(direction, Chain::RowOf(*liveOwner, 1));
    swingAboutY = std::fabs(b) > std::fabs(c);
    swingAboutX = !swingAboutY;
    twistScale = 1.0f;
    swingSign = (swingAboutY ? b : c) < 0.0f;
    // The point count stands for "not found". A point the rider already holds is neither freed nor
    // chosen, so in that case the types and the pivot stay as they are. If several points match,
    // the last one wins.
    std::size_t k = points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        ConstraintPoint& point = points[i];
        if (point.type == ChainGrabbedPoint && point.boundObject.get() != rider)
            FreeGrab(points, i);
        if ((point.type == ChainFreePoint || point.type == ChainLinkPoint) && BoundTo(point, rider)) {
            point.type = ChainFreePoint;
            k = i;
        }
    }
    if (k == points.size())
        return;
    GameObject* holder = Live(points[k].holder);
    if (!holder)
        return;
    const Vec3 h = Chain::TranslationOf(*holder);
    pivot = h;
    points[k].type = ChainGrabbedPoint;
    for (std::size_t i = 0; i < k; ++i)
        points[i].type = ChainLinkPoint;
    GameObject* bound = Live(points[k].boundObject);
    if (!bound)
        return;
    // The angle is measured against the row that was not picked as the swing axis. Both angles
    // have to be set before SyncPhase, which reads the direction of travel from their difference.
    const Vec3 row = Chain::RowOf(*liveOwner, swingAboutY ? 1 : 0);
    swing.previousAngle = SwingAngleOf(points[k].previousPosition, h, row);
    swing.angle = SwingAngleOf(Chain::TranslationOf(*bound), h, row);
    swing.SyncPhase();
}

void ConstraintController::GrabAt(GameObject* rider, const Vec3& direction, const Vec3& position) {
    (void)rider; // the grab goes to the object bound to the point under the position
    GameObject* liveOwner = Live(owner);
    if (!liveOwner || !(segmentLength > 0.0f) || !Chain::Finite(direction) || !Chain::Finite(position))
        return;
    const Vec3 t = Chain::TranslationOf(*liveOwner);
    const Vec3 v = position - t;
    const float g = Math::Length3(v);
    // Point m belongs (m + 1) segments from the owner: with segmentLength 0.5 and g = 1.2, steps
    // is 2 and the point is put at 1.5. The range is checked as a float because converting an
    // out-of-range float to an integer is undefined, and the negated tests also turn away NaN.
    const float steps = std::trunc(g / segmentLength);
    if (!(g > 0.0f) || !(steps < static_cast<float>(points.size())))
        return;
    const std::size_t m = static_cast<std::size_t>(steps);
    ConstraintPoint& point = points[m];
    const Vec3 p = t + v * ((static_cast<float>(m) + 1.0f) * segmentLength / g);
    // Setting the previous position to the same place means the jump adds no velocity. The point
    // must be moved before ApplyCommand, which measures the swing angle from these positions.
    point.previousPosition = p;
    WritePosition(point, p);
    ApplyCommand(IsStoredPointType(point.type) ? nullptr : Live(point.boundObject), direction);
    // Only x and y are replaced, which puts the pivot on the vertical through the grabbed point; z
    // keeps the value it had after ApplyCommand.
    pivot.x = p.x;
    pivot.y = p.y;
    grabDistance = g;
    // Comes after ApplyCommand because the decay takes its starting amplitude from the swing angle
    // set there.
    StartDecay(1.0f);
}

void ConstraintController::StartSwinging(float period, float amplitude, float rampTime,
                                         float directionValue) {
    if (!std::isfinite(period) || !std::isfinite(amplitude) || !std::isfinite(rampTime) || !(period > 0.0f))
        return;
    const bool thirdGame = Chain::ThirdGame();
    // Set before the audio check below, so a later LetGo may play its release sound even if the
    // grab sound never started.
    if (thirdGame)
        ChainGrabSoundPending() = 1;
    // Has to run before stopped is cleared, since that flag is part of the test.
    if (freeHanging || (Chain::LaterGame() && swing.stopped))
        ResyncSwing();
    swing.stopped = 0;
    swing.period = period;
    // Without a positive ramp time the swing starts at full amplitude and the given amplitude is
    // ignored.
    swing.rampTime = rampTime > 0.0f ? rampTime : 0.0f;
    swing.amplitude = rampTime > 0.0f ? amplitude : 1.0f;
    // The phase starts at 0 or half a cycle later. If swingSign equals swingAboutY, a positive
    // value gives 0 and a negative one Pi; if they differ, the two swap. Zero always gives 0. The
    // comparison relies on both flags being 0 or 1.
    const bool reversed = directionValue != 0.0f && swingSign != swingAboutY;
    swing.phase = (directionValue < 0.0f) == reversed ? 0.0f : Pi;
    if (thirdGame && !Audio::Session::IsReady())
        return;
    GameObject* liveOwner = Live(owner);
    swingSound =
        liveOwner ? PlayChainSound(*liveOwner, thirdGame ? ChainGrabEventThirdGame : ChainGrabEvent) : -1;
    swingSoundMayFade = 0;
}

void ConstraintController::HoldSwing(bool hold) {
    if (!hold) {
        swingHeld = 0;
        return;
    }
    const std::size_t g = GrabbedIndex();
    if (g == points.size())
        return;
    // Previous position and angle are made equal to the current ones, so the held point carries no
    // motion. If the point has no live object, its previous position is left alone.
    PositionOf(points[g], points[g].previousPosition);
    swing.previousAngle = swing.angle;
    swingHeld = 1;
    // Mirrors the phase about the end of its quarter cycle: 2.0 gives ceil(1.27) = 2, so 2 Pi -
    // 2.0 = 4.28, as far past Pi as 2.0 was before it. A phase exactly on a quarter boundary stays
    // put. Each further hold mirrors it again.
    swing.phase = std::ceil(swing.phase / HalfPi) * Pi - swing.phase;
}

// Pinned and stored points keep their types. The swing's angle and phase and any playing sound are
// not touched.
void ConstraintController::ReleaseAll() {
    for (ConstraintPoint& point : points)
        if (point.type == ChainGrabbedPoint || point.type == ChainLinkPoint)
            point.type = ChainFreePoint;
    swingAboutY = 0;
    swingAboutX = 0;
    swingSign = 0;
    twisting = 0;
    if (Chain::LaterGame()) {
        freeHanging = 1;
        grabDistance = 0.0f;
    }
}

// Changes no point types; ReleaseAll does that. Each game has its own condition for the release
// sound.
void ConstraintController::LetGo() {
    freeHanging = 1;
    bool started = false;
    const int game = Core::CurrentGame();
    GameObject* liveOwner = Live(owner);
    if (game == 1) {
        started = PlayReleaseSound();
    } else if (game == 2) {
        // The flag is used up even if the sound cannot play, so one StartSwinging allows at most
        // one release sound here.
        if (ChainGrabSoundPending()) {
            ChainGrabSoundPending() = 0;
            if (liveOwner && Audio::Session::IsReady()) {
                swingSound = PlayChainSound(*liveOwner, ChainReleaseEventThirdGame);
                swingSoundMayFade = 0;
                started = swingSound != -1;
            }
        }
    } else if (liveOwner && Audio::Session::IsReady()) {
        swingSound = PlayChainSound(*liveOwner, ChainReleaseEvent);
        swingSoundMayFade = 0;
        started = swingSound != -1;
    }
    // With no new sound, the id of the earlier one is forgotten, which lets PlayReleaseSound start
    // one later.
    if (!started) {
        swingSoundMayFade = 0;
        swingSound = -1;
    }
}

void ConstraintController::StartDecay(float x) {
    if (!std::isfinite(x))
        return;
    freeHanging = 0;
    swingForced = 1;
    // A positive x becomes a negative ramp time, which marks a decay. The amplitude is the current
    // share of the maximum angle, sign included: 0.39 of 0.785 is about 0.5.
    swing.rampTime = -x;
    swing.amplitude = swing.maximumAngle != 0.0f ? swing.angle / swing.maximumAngle : 0.0f;
    PlayReleaseSound();
}

bool ConstraintController::PlayReleaseSound() {
    GameObject* liveOwner = Live(owner);
    // Any remembered sound id blocks a new sound, so false can also mean that one was already
    // noted.
    if (!liveOwner || swingSound != -1)
        return false;
    const std::uint32_t event = Chain::ThirdGame() ? ChainReleaseEventThirdGame : ChainReleaseEvent;
    // An instance numbered like the release event counts as that sound still playing.
    if (Audio::Session::IsSoundActive(static_cast<std::int32_t>(event)))
        return false;
    swingSound = PlayChainSound(*liveOwner, event);
    swingSoundMayFade = 0;
    return swingSound != -1;
}

void ConstraintController::StartTwist(float a, float b, const Vec3& direction) {
    twistScale = 1.0f;
    GameObject* liveOwner = Live(owner);
    if (!liveOwner)
        return;
    const float l = Math::Dot(direction, Chain::RowOf(*liveOwner, 0));
    const float m = Math::Dot(direction, Chain::RowOf(*liveOwner, 1));
    if (!swingAboutX && !swingAboutY) {
        swingAboutY = std::fabs(l) > std::fabs(m);
        swingAboutX = !swingAboutY;
        swingSign = (swingAboutY ? l : m) < 0.0f;
    } else {
        // An axis already in use is kept. Its sign follows the new direction only if that
        // direction lies strictly more along the same axis.
        const bool agrees = swingAboutY ? std::fabs(l) >= std::fabs(m) : std::fabs(l) <= std::fabs(m);
        if (agrees && std::fabs(l) != std::fabs(m))
            swingSign = (swingAboutY ? l : m) < 0.0f;
    }
    // Speeding up for a, coasting, then slowing for a until b covers acceleration * a * (b - a),
    // solved here for a quarter turn. With a = 0.5 and b = 2 the span is 0.75, the acceleration
    // 2.09 and the threshold 0.26, the angle covered while speeding up.
    const float span = (b - a) * a;
    if (span == 0.0f || !std::isfinite(span) || !std::isfinite(b))
        return;
    const float n = swingAboutY ? m : l;
    // The component along the other axis picks the turning direction, and zero counts as reverse.
    // The sign is applied twice in the threshold, so it comes out positive for 0 < a < b.
    const bool reverse = (swingSign ? n > 0.0f : n < 0.0f) || n == 0.0f;
    twistAcceleration = (reverse ? -HalfPi : HalfPi) / span;
    twistThreshold = twistAcceleration * a * a * (reverse ? -0.5f : 0.5f);
    if (!std::isfinite(twistThreshold))
        return;
    twistSpeed = 0.0f;
    twistAngle = 0.0f;
    twisting = 1;
}

void ConstraintController::SlideGrab(float distance) {
    const std::size_t g = GrabbedIndex();
    GameObject* liveOwner = Live(owner);
    if (!liveOwner || !(segmentLength > 0.0f) || !std::isfinite(distance) || distance == grabDistance ||
        g == points.size())
        return;
    // Same point numbering as in GrabAt. A distance just under zero truncates to -0, passes the
    // test and selects point 0.
    const float steps = std::trunc(distance / segmentLength);
    if (!(steps >= 0.0f) || !(steps < static_cast<float>(points.size())))
        return;
    const std::size_t m = static_cast<std::size_t>(steps);
    const Vec3 t = Chain::TranslationOf(*liveOwner);
    Vec3 grabbed;
    if (!PositionOf(points[g], grabbed))
        grabbed = t;
    // The new point lies on the line from the owner through the old grab. If the old grab has no
    // position, the direction is zero and the point lands on the owner.
    const Vec3 p = t + Chain::SafeNormalize(grabbed - t) * ((static_cast<float>(m) + 1.0f) * segmentLength);
    points[m].previousPosition = p;
    WritePosition(points[m], p);
    // Stores the exact distance, not the rounded one, so small slides within one segment still
    // count as changes.
    grabDistance = distance;
    if (m == g)
        return;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].type == ChainGrabbedPoint)
            FreeGrab(points, i);
    if (points[m].type == ChainFreePoint || points[m].type == ChainLinkPoint)
        points[m].type = ChainFreePoint;
    points[m].type = ChainGrabbedPoint;
    const std::size_t links = std::min(g, m);
    for (std::size_t j = 1; j <= links; ++j)
        points[m - j].type = ChainLinkPoint;
}

void ConstraintController::WriteStateRecord(std::uint8_t* record, std::size_t size) const {
    if (!record || size < StateRecordHeader)
        return;
    // The offsets must match ApplyStateRecord, which reads eleven floats in this order from byte 8
    // up to the header's end at 52.
    Put(record + 4, PackedFlags());
    Put(record + 8, twistSpeed);
    Put(record + 12, twistScale);
    Put(record + 16, twistAngle);
    Put(record + 20, twistAcceleration);
    Put(record + 24, twistThreshold);
    Put(record + 28, swing.amplitude);
    Put(record + 32, swing.rampTime);
    Put(record + 36, pivot.x);
    Put(record + 40, pivot.y);
    Put(record + 44, pivot.z);
    Put(record + 48, grabDistance);
    // The size check above keeps this subtraction from wrapping. A 60-byte record has room for two
    // types; further points are dropped.
    const std::size_t room = (size - StateRecordHeader) / 4;
    for (std::size_t i = 0; i < points.size() && i < room; ++i)
        Put(record + StateRecordHeader + 4 * i, points[i].type);
}

bool ConstraintController::ApplyStateRecord(const std::uint8_t* record, std::uint64_t size) {
    const std::uint64_t n = points.size();
    // Dividing the size, not multiplying the count, rules out overflow. Types beyond the current
    // point count are ignored.
    if (!record || size < StateRecordHeader || (size - StateRecordHeader) / 4 < n)
        return false;
    float values[11];
    for (int i = 0; i < 11; ++i) {
        values[i] = Get<float>(record + 8 + 4 * i);
        if (!std::isfinite(values[i]))
            return false;
    }
    // All types are checked in a pass of their own, because nothing may be written until the whole
    // record is known to be valid.
    for (std::uint64_t i = 0; i < n; ++i)
        if (!ValidType(Get<std::uint32_t>(record + StateRecordHeader + 4 * i)))
            return false;
    SetPackedFlags(Get<std::uint32_t>(record + 4));
    twistSpeed = values[0];
    twistScale = values[1];
    twistAngle = values[2];
    twistAcceleration = values[3];
    twistThreshold = values[4];
    swing.amplitude = values[5];
    swing.rampTime = values[6];
    pivot = {values[7], values[8], values[9]};
    grabDistance = values[10];
    // Only the types come back here; point positions and the swing's angle and phase are not part
    // of the record.
    for (std::uint64_t i = 0; i < n; ++i)
        points[i].type = Get<std::uint32_t>(record + StateRecordHeader + 4 * i);
    return true;
}

} // namespace Engine::World::Components
