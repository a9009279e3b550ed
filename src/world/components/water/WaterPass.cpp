// Floaters and the water pass: every surface of the live worlds is built and stepped once per fixed
// step, and every floater samples, disturbs and rides the water.
#include "core/AppState.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/water/Water.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Engine::FX::Water {
namespace {

using World::Components::Modifier;

// No bit of the state group may be set, so a single one of them is enough to switch the modifier
// off.
bool SwitchedOn(const Modifier& m) {
    return !(m.flags & World::Components::ModifierStateGroup);
}

// The surfaces the pass built in the step, per world; the floaters sample them.
struct SurfaceEntry {
    // A token and a weak pointer are kept instead of owning references, so an entry keeps neither
    // the object nor the surface alive. SampleSurface resolves both again and skips the entry if
    // either is gone.
    std::uint32_t ownerToken = 0;
    std::weak_ptr<Surface> surface;
};

// One world's surfaces; a list that names no world (null) is free, its room kept for the next pass.
struct SurfaceList {
    const vur::ziz::WorldContainer* world = nullptr;
    std::vector<SurfaceEntry> entries;
};

// The lists are one static shared by the whole pass: UpdatePass fills them, SampleSurface reads
// them, and there is no lock, so both must run on the same thread.
std::vector<SurfaceList>& SurfaceLists() {
    static std::vector<SurfaceList> lists;
    return lists;
}

// The world's list for this pass, emptied: a free list when the world has none yet.
std::vector<SurfaceEntry>& SurfaceListFor(const vur::ziz::WorldContainer* world) {
    // The returned reference points into an element of this vector, and a later call can grow the
    // vector and move its elements. Use it before asking for another world's list, as UpdatePass
    // does within one turn of its world loop.
    std::vector<SurfaceList>& lists = SurfaceLists();
    SurfaceList* free = nullptr;
    for (SurfaceList& list : lists) {
        if (list.world == world)
            return list.entries;
        if (!list.world && !free)
            free = &list;
    }
    if (!free)
        free = &lists.emplace_back();
    free->world = world;
    free->entries.clear();
    return free->entries;
}

// The lists live for one pass only: afterwards none names a world (which may then go away) or holds a
// surface, but each keeps its room.
void ReleaseSurfaceLists() {
    for (SurfaceList& list : SurfaceLists()) {
        list.world = nullptr;
        list.entries.clear();
    }
}

// The type-1 mesh the owner shows, directly or as the first entry of a level set.
const Resource::MeshRecord* OwnerMesh(const vur::ziz::GameObject& object) {
    if (!object.visual || !object.visual->graphicTree)
        return nullptr;
    const Resource::GraphicObject* graphic = object.visual->graphicTree;
    // Only one level is opened: an empty level set, or one whose first entry is itself a level
    // set, gives null, and UpdatePass then clears the surface's patches.
    if (graphic->type == Resource::GraphicLevels) {
        const auto* levels = static_cast<const Resource::LevelNode*>(graphic);
        graphic = levels->childCount > 0 ? levels->children[0] : nullptr;
    }
    if (!graphic || graphic->type != Resource::GraphicMesh)
        return nullptr;
    return static_cast<const Resource::MeshRecord*>(graphic);
}

// Matches by the payload's address, so it answers whether this very surface is still held and
// switched on. UpdatePass asks before building and SampleSurface asks again, because modifiers can
// change between the two.
const Modifier* HoldingModifier(const vur::ziz::GameObject& object, const Surface* surface) {
    for (const Modifier* m : object.modifiers)
        if (m && m->kind == SurfaceKind && m->payload.get() == surface && SwitchedOn(*m))
            return m;
    return nullptr;
}

// Copies the bytes because a section gives no alignment guarantee. There is no bounds check here;
// the caller must have checked that offset + 4 bytes are there.
float ReadF(const std::uint8_t* at, std::size_t offset) {
    float v = 0.0f;
    std::memcpy(&v, at + offset, 4);
    return v;
}

std::uint32_t ReadU(const std::uint8_t* at, std::size_t offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, at + offset, 4);
    return v;
}

} // namespace

// The points, pushes, bob timer and rest transform are not copied and start at their defaults. The
// empty point list is what makes UpdateFloater size the points for the copy on its first step.
Floater::Floater(const Floater& o)
    : pushScale(o.pushScale), bobMode(o.bobMode), bobAmplitude(o.bobAmplitude), bobPeriod(o.bobPeriod),
      threePoint(o.threePoint), heightOffset(o.heightOffset), spinSpeed(o.spinSpeed), tiltRate(o.tiltRate),
      heightRetention(o.heightRetention), slopeFactor(o.slopeFactor), slopeRate(o.slopeRate),
      driftRate(o.driftRate), velocityRetention(o.velocityRetention), spread(o.spread),
      clampToBox(o.clampToBox), splashRecords(o.splashRecords), pendingSplash(o.pendingSplash),
      spinPhase(o.spinPhase) {
    std::copy(o.drift, o.drift + 3, drift);
    std::copy(o.splashParameters, o.splashParameters + 7, splashParameters);
    std::copy(o.velocity, o.velocity + 3, velocity);
    std::copy(o.tiltNormal, o.tiltNormal + 3, tiltNormal);
}

// The full size is worked out and checked before a field is written, so a section that is too
// short leaves both the floater and the cursor as they were.
bool ReadFloaterSection(Floater& f, const std::uint8_t*& cursor, const std::uint8_t* end) {
    // The comparison comes first because a cursor past the end would wrap to a huge unsigned size.
    const std::size_t left = cursor < end ? static_cast<std::size_t>(end - cursor) : 0;
    if (left < 4)
        return false;
    const std::uint32_t version = ReadU(cursor, 0);
    // Versions 3 to 7 share the 72-byte layout. Version 2 has 60 bytes, of which only the first 20
    // are used; the rest is stepped over with the cursor.
    std::size_t size = version <= 1 ? 8 : version == 2 ? 60 : 72;
    bool splash = false;
    // From version 8 the length depends on a flag inside the section, so the bytes up to and
    // including that flag are checked first. Version 9 with splash parameters takes 76 + 28 + 4 =
    // 108 bytes, without them 80.
    if (version >= 8) {
        if (left < 76)
            return false;
        splash = ReadU(cursor, 72) != 0;
        size = 76 + (splash ? 28 : 0) + (version >= 9 ? 4 : 0);
    }
    if (left < size)
        return false;
    const std::uint8_t* b = cursor;
    f.pushScale = ReadF(b, 4);
    if (version >= 2) {
        f.bobMode = ReadU(b, 8) != 0;
        f.bobAmplitude = ReadF(b, 12);
        f.bobPeriod = ReadF(b, 16);
    }
    if (version >= 3) {
        f.threePoint = ReadU(b, 20) != 0;
        for (int k = 0; k < 3; ++k)
            f.drift[k] = ReadF(b, 24 + 4 * k);
        f.spinSpeed = ReadF(b, 36);
        f.heightOffset = ReadF(b, 40);
        f.tiltRate = ReadF(b, 44);
        f.heightRetention = ReadF(b, 48);
        f.slopeFactor = ReadF(b, 52);
        f.spread = ReadF(b, 56);
        f.driftRate = ReadF(b, 60);
        f.slopeRate = ReadF(b, 64);
        f.velocityRetention = ReadF(b, 68);
    }
    if (version >= 8) {
        f.splashRecords = splash;
        if (splash)
            std::memcpy(f.splashParameters, b + 76, 28);
        // The box flag comes after the optional splash parameters, at byte 104 when they are
        // present and at 76 when not.
        if (version >= 9)
            f.clampToBox = ReadU(b, 76 + (splash ? 28 : 0)) != 0;
    }
    cursor += size;
    return true;
}

// Works on the lists UpdatePass has filled, so outside a pass they are empty and nothing is
// sampled. The same points, pushes and box go through each surface in turn, which makes the order
// of the surfaces part of the result.
void SampleSurface(float* points, float* pushes, std::uint32_t count, bool sample, float* boxMin,
                   float* boxMax) {
    struct Found {
        std::shared_ptr<Surface> surface;
        vur::ziz::GameObject* owner;
    };
    // Kept between calls so that sampling allocates nothing once it has seen its most surfaces; emptied
    // again before it returns, so that it holds no surface alive.
    static std::vector<Found> found;
    found.clear();
    for (const auto& [world, entries] : SurfaceLists()) {
        if (!World::Containers::IsLive(world))
            continue;
        for (const SurfaceEntry& entry : entries) {
            vur::ziz::GameObject* owner = World::Objects::LiveFromToken(entry.ownerToken);
            // The lock holds the surface until sampling is over, even if its modifier is removed
            // meanwhile.
            std::shared_ptr<Surface> surface = entry.surface.lock();
            if (!owner || !surface || !surface->built || !HoldingModifier(*owner, surface.get()))
                continue;
            // Several modifiers can share one surface. It is sampled once, with the first owner
            // met, or its effect on the points would be applied twice.
            if (std::any_of(found.begin(), found.end(),
                            [&](const Found& f) { return f.surface.get() == surface.get(); }))
                continue;
            // Highest id first; equal ids keep the order they were met in.
            const auto at =
                std::upper_bound(found.begin(), found.end(), surface->id,
                                 [](const auto& id, const Found& f) { return id > f.surface->id; });
            // With ids 9 and 3 in the list and 5 to insert, 5 > 9 fails and 5 > 3 holds, so the
            // new one goes between them.
            found.insert(at, {std::move(surface), owner});
        }
    }
    for (const Found& f : found)
        SampleGrid(*f.surface, *f.owner, points, pushes, count, sample, boxMin, boxMax);
    found.clear();
}

namespace {

constexpr std::size_t MaxPushersPerInstance = 6;
constexpr std::uint8_t ReceivesSplashes = 0x80;

// Strictly inside the object's working box placed at its position (a sphere by its bounding cube).
bool InsideBox(const vur::ziz::GameObject& object, const float (&p)[3]) {
    // Only the translation is used: the box is neither turned nor scaled with the object.
    const Math::Vec3 at = object.worldTransform.matrix.Translation();
    const float origin[3] = {at.x, at.y, at.z};
    const float* w = object.bounds.working;
    const bool sphere = vur::ziz::BoundsAreSphere(object.bounds);
    for (int i = 0; i < 3; ++i) {
        // For a sphere the first three values are the centre and the fourth the radius; for a box
        // they are three minima followed by three maxima.
        const float low = sphere ? w[i] - w[3] : w[i];
        const float high = sphere ? w[i] + w[3] : w[3 + i];
        // Written as a negated "inside" test so that a NaN coordinate, for which both comparisons
        // fail, counts as outside.
        if (!(p[i] > origin[i] + low && p[i] < origin[i] + high))
            return false;
    }
    return true;
}

} // namespace

void DeliverSplash(vur::ziz::WorldContainer& world, const SplashRecord& record) {
    if (Core::CurrentGame() == 0)
        return;
    for (const vur::ziz::ObjectEntry& entry : world.particleDrawList) {
        if (!entry.IsValid() || !World::Objects::IsLive(entry.object))
            continue;
        FX::Particles::Definition* definition = FX::Particles::DefinitionOf(entry.object);
        if (!definition || !(definition->flagByte & ReceivesSplashes))
            continue;
        const std::shared_ptr<FX::Particles::Runtime> runtime = FX::Particles::GetRuntime(entry.object);
        if (!runtime || !InsideBox(*entry.object, record.position))
            continue;
        FX::Particles::EmitterSet::SyncCount(*runtime, *definition);
        // An instance that already has six pushers drops the record; older ones are not replaced.
        for (const std::unique_ptr<FX::Particles::Instance>& instance : runtime->instances)
            if (instance->pushers.size() < MaxPushersPerInstance)
                instance->pushers.push_back(record);
    }
}

namespace {

// Must run after SampleSurface, because the direction and the gain come from the sampled points
// and pushes. The argument old is point 0 as the previous step left it.
void SendSplash(Floater& f, vur::ziz::GameObject& object, vur::ziz::WorldContainer& world,
                const Math::Vec3& old) {
    SplashRecord record;
    const Math::Vec3 at = object.worldTransform.matrix.Translation();
    record.position[0] = at.x;
    record.position[1] = at.y;
    record.position[2] = at.z;
    record.direction[0] = old.x - f.points[0];
    record.direction[1] = old.y - f.points[1];
    record.strength = static_cast<float>(f.pendingSplash);
    record.gain = f.pushes.empty() ? 0.0f : f.pushes[0];
    // The copy below writes seven consecutive floats starting at radius. Six float widths between
    // the first and the last member prove that none was added or taken out between them. The
    // parameters are held as raw 32-bit words, so their bits pass over without conversion.
    static_assert(offsetof(SplashRecord, wakeMaximum) - offsetof(SplashRecord, radius) == 6 * sizeof(float));
    std::memcpy(&record.radius, f.splashParameters, sizeof f.splashParameters);
    // Cleared once the record holds it, so a pending value is handed over in one record only.
    f.pendingSplash = 0;
    DeliverSplash(world, record);
}

} // namespace

// The distance from point 0 of the last step to the object's position gives the push, the points
// are set to the new position, and the water is sampled. A one-point floater stops there; a
// three-point one then takes its tilt, drift and height from the sampled points.
void UpdateFloater(Floater& f, vur::ziz::GameObject& object, vur::ziz::WorldContainer& world, float dt) {
    if (dt == 0.0f || !std::isfinite(dt))
        return;
    World::TransformValue& t = object.worldTransform;
    const Math::Vec3 P = t.matrix.Translation();
    if (f.points.empty()) {
        const std::size_t n = f.threePoint ? 3 : 1;
        f.points.assign(n * 3, 0.0f);
        f.pushes.assign(n, 0.0f);
    }
    // The count comes from the lists sized on the first step, not from threePoint, so changing
    // that setting later does not make the code index past the points.
    const std::uint32_t count = static_cast<std::uint32_t>(f.pushes.size());
    const Math::Vec3 Q{f.points[0], f.points[1], f.points[2]};
    const float m = f.pushScale;
    float push = 0.0f;
    if (count == 3) {
        const Math::Vec3 d = Q - P;
        push = m * Math::Length3(d);
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        // Mostly vertical motion gives a much stronger push. With m = 1 and a move of 0.5 straight
        // down, push goes from 0.5 to (0.5 + 1) * 50 + 0.5 = 75.5. The 1e-4 floor keeps tiny
        // height jitter from adding the constant 50.
        if (az > 2 * ax && az > 2 * ay && az > 1e-4f)
            push = (m * az + 1.0f) * 50.0f + push;
        const float s = f.threePoint ? f.spread : 0.05f;
        // A triangle around the object: point 0 at its position, the other two s back along y and
        // s to either side along x. Their order makes the cross product below point up on flat
        // water.
        const float at[9] = {P.x, P.y, P.z, P.x - s, P.y - s, P.z, P.x + s, P.y - s, P.z};
        std::copy(at, at + 9, f.points.begin());
    } else if (f.bobMode) {
        f.bobTimer += dt;
        // Until the period has passed the water is neither sampled nor disturbed, and no splash is
        // sent. The remainder is carried over: with a period of 0.1 and steps of 0.04, the third
        // step reaches 0.12, goes on and leaves 0.02.
        if (f.bobTimer <= f.bobPeriod)
            return;
        f.bobTimer -= f.bobPeriod;
        // Maps the generator's 0 to 32767 onto -bobAmplitude to +bobAmplitude: an amplitude of 2
        // gives -2 for 0 and 2 for 32767.
        push = -f.bobAmplitude + 2.0f * f.bobAmplitude * static_cast<float>(NextRandom()) / 32767.0f;
        f.points[0] = P.x, f.points[1] = P.y, f.points[2] = P.z;
    } else {
        const Math::Vec3 d = Q - P;
        push = m * Math::Length3(d);
        const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        // The one-point form of the vertical boost: a move of 0.5 along z with m = 1 gives 0.5 +
        // 0.5 * 5 = 3.
        if (az > 2 * ax && az > 2 * ay)
            push += m * az * 5.0f;
        f.points[0] = P.x, f.points[1] = P.y, f.points[2] = P.z;
    }
    std::fill(f.pushes.begin(), f.pushes.end(), push);
    // The box starts as the single point P. If no surface fills it in, clampToBox therefore holds
    // the object at its present x and y.
    float boxMin[3] = {P.x, P.y, P.z}, boxMax[3] = {P.x, P.y, P.z};
    SampleSurface(f.points.data(), f.pushes.data(), count, f.threePoint != 0, boxMin, boxMax);
    if (!f.threePoint) {
        if (f.splashRecords)
            SendSplash(f, object, world, Q);
        return;
    }
    const Math::Vec3 p0{f.points[0], f.points[1], f.points[2]};
    // On flat water this is (0, 0, 2s²), or 0.125 for a spread of 0.25. If the left point is 0.1
    // lower than point 0 and the right one 0.1 higher, x becomes 0.25 * (-0.1 - 0.1) = -0.05: the
    // vector leans downhill, which is why its x and y can drive the velocity below. Its length
    // grows with the spread, so changing the spread also changes the slope force.
    const Math::Vec3 A = Math::Cross(Math::Vec3{f.points[3], f.points[4], f.points[5]} - p0,
                                     Math::Vec3{f.points[6], f.points[7], f.points[8]} - p0);
    const float a[3] = {A.x, A.y, A.z};
    // Closes a fixed share of the gap per call, 0.5 % at the default rate, whatever dt is. The
    // same holds for the slope, drift and height rates below, so a different step length changes
    // how quickly the floater settles.
    for (int k = 0; k < 3; ++k)
        f.tiltNormal[k] += (a[k] - f.tiltNormal[k]) * f.tiltRate;
    World::TransformValue R;
    const Math::Vec3 normal{f.tiltNormal[0], f.tiltNormal[1], f.tiltNormal[2]};
    const float length2 = Math::Dot(normal, normal);
    // A zero or non-finite normal gives no direction to look along; R then keeps its default
    // value.
    if (length2 > 0.0f && std::isfinite(length2)) {
        const Math::Vec3 up{0.0f, 1.0f, 0.0f};
        Math::Transform::LookAt(R.matrix, normal, &up);
        Math::Transform::Classify(R.flags, R.matrix);
    }
    // Built from the rest transform each time, not from the current one, so tilt and spin do not
    // pile up from step to step.
    World::TransformValue placed = World::Compose(R, f.restTransform);
    if (f.spinSpeed != 0.0f) {
        World::TransformValue spin;
        // A turn about z by the phase before this step's advance. The factor 60 makes spinSpeed
        // radians per 1/60 s: 0.01 over a step of 1/30 s adds 0.02.
        const float c = std::cos(f.spinPhase), s = std::sin(f.spinPhase);
        spin.matrix.SetAxis(0, {c, s, 0.0f});
        spin.matrix.SetAxis(1, {-s, c, 0.0f});
        Math::Transform::Classify(spin.flags, spin.matrix);
        placed = World::Compose(spin, placed);
        f.spinPhase += dt * 60.0f * f.spinSpeed;
        if (f.spinPhase > 6.2831853f)
            f.spinPhase -= 6.2831853f;
    }
    // First a pull towards the slope with damping, then a pull towards the constant drift. From
    // rest, with a slope term of -0.05 and the default rates, the first gives 0.98 * (-0.05 *
    // 0.025) = -0.001225; a zero drift then takes a tenth of it away, leaving -0.0011025.
    f.velocity[0] =
        f.velocityRetention * (f.velocity[0] + (A.x * f.slopeFactor - f.velocity[0]) * f.slopeRate);
    f.velocity[0] += (f.drift[0] - f.velocity[0]) * f.driftRate;
    f.velocity[1] =
        f.velocityRetention * (f.velocity[1] + (A.y * f.slopeFactor - f.velocity[1]) * f.slopeRate);
    f.velocity[1] += (f.drift[1] - f.velocity[1]) * f.driftRate;
    f.velocity[2] = f.velocityRetention * (f.velocity[2] - f.velocity[2] * f.slopeRate);
    f.velocity[2] += (f.drift[2] - f.velocity[2]) * f.driftRate;
    // Velocities are distances per 1/60 s, hence the factor 60.
    float x = P.x + f.velocity[0] * dt * 60.0f;
    float y = P.y + f.velocity[1] * dt * 60.0f;
    if (f.clampToBox) {
        // The upper bound is raised to the lower one if needed, because std::clamp is undefined
        // when its bounds are reversed.
        x = std::clamp(x, boxMin[0], std::max(boxMin[0], boxMax[0]));
        y = std::clamp(y, boxMin[1], std::max(boxMin[1], boxMax[1]));
    }
    // Follows the water with a lag: at the default 0.8, an object at 0 on water at 1 with no
    // offset goes to 0.2, then to 0.36.
    const float z = (f.points[2] + f.heightOffset) * (1.0f - f.heightRetention) + f.heightRetention * P.z;
    // This overwrites the whole matrix, so the new position has to be set after it. The
    // translation flag is set by hand because the flags came from the composed transform, not from
    // the new position.
    World::SetMatrixAndFlags(t, placed);
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        t.matrix.SetTranslation({x, y, z});
        t.flags.hasTranslation = 1;
    }
    // Sent after the move, so the record carries the object's new position.
    if (f.splashRecords)
        SendSplash(f, object, world, Q);
}

namespace {

struct Node {
    // Holds the object for the length of the pass, so the liveness tests can still read it after a
    // world has let it go.
    std::shared_ptr<vur::ziz::GameObject> object;
    vur::ziz::WorldContainer* world = nullptr;
    // 0 is not visited, 1 in progress and 2 done.
    int state = 0;
    bool moved = false;
};

// FNV-1a over the token's four bytes, lowest first.
struct TokenHash {
    std::size_t operator()(std::uint32_t token) const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < 4; ++i) {
            h ^= (token >> (8 * i)) & 0xFFu;
            h *= 0x100000001b3ull;
        }
        return static_cast<std::size_t>(h);
    }
};

using TokenMap = std::pmr::unordered_map<std::uint32_t, Node, TokenHash>;
using TokenSet = std::pmr::unordered_set<std::uint32_t>;

// Switched-off modifiers count too: their objects must still reach UpdatePass, which clears the
// patches of a surface that is off.
bool CarriesWater(const vur::ziz::GameObject& object) {
    for (const Modifier* m : object.modifiers)
        if (m && (m->kind == SurfaceKind || m->kind == FloaterKind) && m->payload)
            return true;
    return false;
}

void Gather(vur::ziz::GameObject* object, std::pmr::vector<vur::ziz::GameObject*>& out, TokenSet& tokens) {
    if (!object || !World::Objects::IsLive(object) || object->state.excluded)
        return;
    const bool children = (object->flagWord & 0x4002u) == 0x2u && object->ActiveBoneCount() > 0;
    // An attached object is kept even without water of its own, because it may have to follow a
    // floating parent and pass that motion on to objects attached to it.
    if (!children && !CarriesWater(*object) && !object->attachParent)
        return;
    // Inserting before going down into the parts keeps an object reached by two routes from being
    // listed twice, and ends the recursion if the parts form a loop.
    if (!tokens.insert(World::Objects::TokenOf(object)).second)
        return;
    // An object without this flag is left out itself, but its parts are still visited.
    if (object->flagWord & vur::ziz::ObjectFlags::Behaviour)
        out.push_back(object);
    if (children) {
        const std::uint32_t n = object->ActiveBoneCount();
        for (std::uint32_t i = 0; i < n && i < object->animation.partList.parts.size(); ++i)
            Gather(object->animation.partList.parts[i], out, tokens);
    }
}

// Updates the parent before the object, whatever order they were gathered in. The token must be in
// the map, and nothing may be added to the map during the recursion.
void UpdateFloaters(std::uint32_t token, TokenMap& map, float dt) {
    Node& node = map.at(token);
    if (node.state != 0)
        return;
    // Marked before the parent is visited, so a ring of attachments ends at the node already in
    // progress.
    node.state = 1;
    vur::ziz::GameObject* object = node.object.get();
    if (object && World::Objects::IsLive(object) && World::Containers::IsLive(node.world)) {
        // Taken before the parent's transform is copied, so a move inherited from the parent also
        // counts as moved and reaches the next object in the chain.
        const World::TransformValue before = object->worldTransform;
        if (vur::ziz::GameObject* parent = object->attachParent) {
            const std::uint32_t parentToken = World::Objects::TokenOf(parent);
            if (parentToken != token && map.count(parentToken)) {
                UpdateFloaters(parentToken, map, dt);
                const Node& up = map.at(parentToken);
                // When the parent stayed still, the object keeps its own transform.
                if (up.moved && World::Objects::IsLive(up.object.get()))
                    object->CopyTransformFrom(up.object.get());
            }
        }
        for (Modifier* m : object->modifiers) {
            if (!m || m->kind != FloaterKind || !m->payload)
                continue;
            if ((m->flags & World::Components::ModifierActive) &&
                !(m->flags & World::Components::ModifierSuspended))
                UpdateFloater(*static_cast<Floater*>(m->payload.get()), *object, *node.world, dt);
        }
        const World::TransformValue& after = object->worldTransform;
        bool moved = !(before.flags == after.flags);
        // An exact comparison with no tolerance; a NaN is unequal to itself and so counts as a
        // move.
        for (int r = 0; r < 4 && !moved; ++r)
            for (int c = 0; c < 4 && !moved; ++c)
                moved = !(before.matrix.m[r][c] == after.matrix.m[r][c]);
        node.moved = moved;
    }
    node.state = 2;
}

} // namespace

// Three stages in a fixed order: the surfaces of all worlds are built and listed, the floaters
// sample and disturb them, and then the waves are stepped. Floaters need the lists from the first
// stage, and the disturbances they leave are in place before the third.
void UpdatePass(Core::WaterPass& pass) {
    if (pass.done)
        return;
    pass.done = true;
    const World::Rewind::Clock* rewind = World::Rewind::Current();
    const bool reversed = rewind && rewind->state >= 3 && rewind->state <= 5;
    struct Candidate {
        vur::ziz::GameObject* object;
        std::shared_ptr<Surface> surface;
        vur::ziz::WorldContainer* world;
    };
    // The surface lists live for this pass only.
    ReleaseSurfaceLists();
    // The pass's own lists come from the memory its world list uses (the world step's scratch arena).
    std::pmr::memory_resource* memory = pass.worlds.worlds.get_allocator().resource();
    TokenMap map(memory);
    std::pmr::vector<std::uint32_t> order(memory);
    std::pmr::vector<Candidate> simulate(memory);
    std::pmr::vector<vur::ziz::GameObject*> gathered(memory);
    TokenSet tokens(memory);
    std::pmr::vector<Candidate> candidates(memory);
    for (const auto& shared : pass.worlds.worlds) {
        vur::ziz::WorldContainer* world = shared.get();
        if (!world || !World::Containers::IsLive(world))
            continue;
        gathered.clear();
        // Cleared per world while the map spans them all: an object met in two worlds gets one
        // node, tied to the first world, and its floaters run once.
        tokens.clear();
        for (const vur::ziz::ObjectEntry& entry : world->objects)
            if (entry.IsValid() && entry.object->state.listed)
                Gather(entry.object, gathered, tokens);
        candidates.clear();
        for (vur::ziz::GameObject* object : gathered) {
            const std::uint32_t token = World::Objects::TokenOf(object);
            auto [at, fresh] = map.try_emplace(token);
            if (fresh) {
                at->second.object = World::Objects::SharedFromPointer(object);
                at->second.world = world;
                // The map has no dependable iteration order, so the order of gathering is kept
                // separately for the floater loop.
                order.push_back(token);
            }
            // The candidate's pointer shares ownership with the payload, so the surface outlives
            // its modifier if that is removed during the pass.
            for (Modifier* m : object->modifiers)
                if (m && m->kind == SurfaceKind && m->payload)
                    candidates.push_back(
                        {object,
                         std::shared_ptr<Surface>(m->payload, static_cast<Surface*>(m->payload.get())),
                         world});
        }
        std::vector<SurfaceEntry>& list = SurfaceListFor(world);
        list.clear();
        for (const Candidate& c : candidates) {
            if (!World::Objects::IsLive(c.object))
                continue;
            const Resource::MeshRecord* mesh =
                HoldingModifier(*c.object, c.surface.get()) ? OwnerMesh(*c.object) : nullptr;
            if (!mesh) {
                ClearPatches(*c.surface);
                continue;
            }
            GridGeometry g;
            // A negative count is raised to 0 before the cast; -1 would otherwise become
            // 4294967295.
            g.vertexCount = static_cast<std::uint32_t>(std::max(mesh->vertexCount, 0));
            g.positions = mesh->positions.data();
            g.positionFloats = mesh->positions.size();
            g.colours = mesh->colours.data();
            g.colourCount = mesh->colours.size();
            // The mesh's address serves as the identity, so the patches and their waves are kept
            // while the owner shows the same mesh.
            g.identity = mesh;
            const World::TransformValue& t = c.object->worldTransform;
            // The last matrix column is read as scale only when the flags say it holds one;
            // otherwise the factor is 1.
            const float sx = t.flags.hasScale ? t.matrix.m[0][3] : 1.0f;
            const float sy = t.flags.hasScale ? t.matrix.m[1][3] : 1.0f;
            if (BuildSurface(*c.surface, g, sx, sy)) {
                list.push_back({World::Objects::TokenOf(c.object), c.surface});
                simulate.push_back(c);
            }
        }
        // SampleSurface keeps equal ids in list order, so after the reversal the surface built
        // last is sampled first among them.
        std::reverse(list.begin(), list.end());
    }
    // Floaters run once per pass with the whole step; only the waves below are divided into ticks.
    if (pass.stepSeconds != 0.0 && std::isfinite(pass.stepSeconds))
        for (std::uint32_t token : order)
            UpdateFloaters(token, map, static_cast<float>(pass.stepSeconds));
    std::pmr::unordered_set<const Surface*> stepped(memory);
    for (const Candidate& c : simulate) {
        // The liveness tests come before the insertion, so a dead owner does not use up a surface
        // that a later candidate also holds. A shared surface is stepped once, with the first live
        // owner's transform.
        if (!World::Objects::IsLive(c.object) || !World::Containers::IsLive(c.world) ||
            !stepped.insert(c.surface.get()).second)
            continue;
        Surface& s = *c.surface;
        if (!s.built || pass.stepSeconds == 0.0 || !std::isfinite(pass.stepSeconds))
            continue;
        Math::Vec3 camera;
        const Math::Vec3* cameraAt = nullptr;
        if (vur::ziz::GameObject* cam = c.world->view.cameraObject) {
            camera = cam->worldTransform.matrix.Translation();
            cameraAt = &camera;
        }
        s.accumulator += pass.stepSeconds;
        bool ran = false;
        // A step of 0.05 s runs one tick and leaves about 0.0167 s for the next pass. A negative
        // step runs ticks of -1/30 s, since the sign is taken from the accumulator. The small
        // tolerance keeps rounding from delaying a tick that is due, and the reset below removes
        // the tiny remainder.
        while (std::fabs(s.accumulator) + 1e-10 >= TickSeconds) {
            const double step = std::copysign(TickSeconds, s.accumulator);
            SimulateGrid(s, static_cast<float>(step), c.object->worldTransform, cameraAt, reversed);
            s.accumulator -= step;
            if (std::fabs(s.accumulator) < 1e-10)
                s.accumulator = 0.0;
            ran = true;
        }
        // The meshes are refreshed once after the last tick, as the states between ticks are not
        // shown.
        if (ran)
            for (auto& p : s.patches)
                if (p)
                    RefreshPatchMesh(*p);
    }
    ReleaseSurfaceLists();
}

} // namespace Engine::FX::Water
