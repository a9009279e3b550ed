/*
 * Computes the wind that acts on objects. Controllers are payloads of an owner's modifiers and are
 * listed by raw pointer in one shared registry, either as area or as field sources. Once per pass
 * UpdatePass gathers the objects concerned, refreshes the strength, force and motion of their
 * sources, and then lets each receiver test one area source for its two slots. ForceAt later
 * averages the forces held in those slots and adds the field sources within range. The registry
 * must exist before a source is bound, and a source counts only while its owner is live and still
 * carries it.
 */
#include "world/components/wind/Wind.h"

#include "collision/queries/WorldCasts.h"
#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "core/math/HashNoise.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <cstring>
#include <memory_resource>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace Engine::FX::Wind {
namespace {

using Math::Vec3;

std::unique_ptr<Registry>& Slot() {
    static std::unique_ptr<Registry> registry;
    return registry;
}

constexpr std::uint32_t WindKind = 27;

// Cuts the entry off the list's end, or leaves a hole in its place. The live count drops only when the
// list held the source.
void RemoveFrom(std::vector<Controller*>& list, std::size_t& live, const Controller* controller) {
    // A hole keeps the entries behind it at their indices, which receivers remember between
    // passes; walkers of the list therefore have to skip nulls.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != controller)
            continue;
        if (i + 1 == list.size())
            list.pop_back();
        else
            list[i] = nullptr;
        if (live > 0)
            --live;
        return;
    }
}

bool Finite(float v) {
    return std::isfinite(v);
}

// Row i of a transform as a direction basis: scaled by its scale slot when the transform is scaled.
Vec3 BasisRow(const World::TransformValue& t, int row) {
    Vec3 axis = t.matrix.Axis(row);
    if (t.flags.hasScale)
        axis = axis * t.matrix.m[row][3];
    return axis;
}

// The unsigned products wrap around, so every cell number is valid input, including those made
// from negative positions.
double HashUnit(std::uint32_t c, std::uint32_t a, std::uint32_t b) {
    return static_cast<double>(Math::NoiseHash((c * a) ^ (c * b))) / 2147483648.0;
}

double H(std::uint32_t c) {
    return HashUnit(c, 17u, 0x22000u);
}

// Other multipliers than in H, so a cell's peak and trough heights don't follow its border jitter.
double G(std::uint32_t c) {
    return HashUnit(c, 97u, 0xC2000u);
}

// The modifier of the owner whose payload is this controller.
World::Components::Modifier* HoldingModifier(vur::ziz::GameObject& owner, const Controller* controller) {
    // Matching the payload address is what ties a controller to its owner; the modifier is
    // returned so that callers can share the payload's ownership.
    for (World::Components::Modifier* m : owner.modifiers)
        if (m && m->kind == WindKind && m->payload.get() == controller)
            return m;
    return nullptr;
}

std::shared_ptr<Controller> ShareOf(const World::Components::Modifier& m) {
    // The result shares the payload's ownership count and only changes the pointer type. The
    // modifier must be of the wind kind, which callers check first.
    return std::shared_ptr<Controller>(m.payload, static_cast<Controller*>(m.payload.get()));
}

bool LiveObject(const vur::ziz::GameObject* object) {
    return object && World::Objects::IsLive(object);
}

} // namespace

// The registry lists hold plain pointers, so a controller has to leave them before its memory
// goes.
Controller::~Controller() {
    RemoveSource(*this);
}

std::shared_ptr<Controller> CreateController() {
    return std::make_shared<Controller>();
}

bool ReadSection(Controller& c, const std::uint8_t*& cursor, const std::uint8_t* end) {
    const std::size_t left = cursor < end ? static_cast<std::size_t>(end - cursor) : 0;
    auto word = [&](std::size_t offset) {
        std::uint32_t v = 0;
        std::memcpy(&v, cursor + offset, 4);
        return v;
    };
    auto real = [&](std::size_t offset) {
        float v = 0.0f;
        std::memcpy(&v, cursor + offset, 4);
        return v;
    };
    if (left < 4)
        return false;
    // A nonzero first word means there is no body: four bytes are consumed, the controller keeps
    // its values, and the read still succeeds.
    if (word(0) != 0) {
        cursor += 4;
        return true;
    }
    if (left < 8)
        return false;
    // Game 0 has only the 48-byte layout, so the word at offset 4 isn't taken as a version there.
    const std::uint32_t version = Core::CurrentGame() == 0 ? 0 : word(4);
    // Each size ends right after the last field of its version, for example 60 + 4 = 64 for
    // version 1. This one check covers all the reads below, and versions above 3 are read as
    // version 3.
    const std::size_t size = version == 0 ? 48 : version == 1 ? 64 : version == 2 ? 68 : 76;
    if (left < size)
        return false;
    c.minimumStrength = real(8);
    c.maximumStrength = real(12);
    c.gustVariance = real(16);
    c.gustBias = real(20);
    c.gustJitter = real(24);
    c.gustFrequency = real(28);
    c.areaHalfWidth = real(32);
    c.areaHalfDepth = real(36);
    c.wobbleAmplitude = real(40);
    c.wobbleFrequency = real(44);
    // The version test comes first so that no word beyond the checked size is read. Fields the
    // version lacks are set to false or zero instead of keeping earlier values.
    c.fieldSource = version >= 1 && word(48) != 0;
    c.radial = version >= 1 && word(52) != 0;
    c.innerRadius = version >= 1 ? real(56) : 0.0f;
    c.outerRadius = version >= 1 ? real(60) : 0.0f;
    c.twoSided = version >= 2 && word(64) != 0;
    c.inheritMotion = version >= 3 && word(68) != 0;
    c.motionFactor = version >= 3 ? real(72) : 0.0f;
    cursor += size;
    return true;
}

// A repeated call keeps the existing registry along with the sources bound to it.
void Init() {
    if (!Slot())
        Slot() = std::make_unique<Registry>();
}

// The slot takes ownership of the argument and destroys the registry it held. With null there is
// no registry afterwards: RemoveSource then does nothing, ForceAt returns false and BindSource
// throws.
void Shutdown(Registry* registry) {
    Slot().reset(registry);
}

Registry* CurrentRegistry() {
    return Slot().get();
}

bool IsInitialized() {
    return Slot() != nullptr;
}

void BindSource(Controller& c, vur::ziz::GameObject& owner) {
    Registry* registry = CurrentRegistry();
    if (!registry)
        throw std::logic_error("Wind source bound before Wind::Init");
    // The owner is kept as a token and not as a pointer, so its death shows up when the token is
    // looked up.
    c.ownerToken = World::Objects::TokenOf(&owner);
    c.ownerTransform = owner.worldTransform;
    World::TransformValue unscaled = owner.worldTransform;
    // The fourth column holds the scale. Clearing it before inverting keeps the local coordinates
    // in world units, so the area's half sizes don't grow with the owner's scale.
    unscaled.matrix.m[0][3] = unscaled.matrix.m[1][3] = unscaled.matrix.m[2][3] = 0.0f;
    unscaled.flags.hasScale = 0;
    Math::Transform::Invert(unscaled.matrix, unscaled.flags, c.ownerToLocal.matrix, c.ownerToLocal.flags);
    // Without a valid previous position the first update gives zero motion, not a jump from
    // wherever the source was before.
    c.positionValid = false;
    c.motion = {};
    // The source kind may have changed since an earlier bind, so the controller is taken off the
    // other list first. It then appears once in its own list; a second entry would make the live
    // count wrong.
    auto& own = c.fieldSource ? registry->field : registry->area;
    auto& ownLive = c.fieldSource ? registry->fieldLive : registry->areaLive;
    if (c.fieldSource)
        RemoveFrom(registry->area, registry->areaLive, &c);
    else
        RemoveFrom(registry->field, registry->fieldLive, &c);
    for (const Controller* at : own)
        if (at == &c)
            return;
    own.push_back(&c);
    ++ownLive;
}

// Both lists are tried, because fieldSource may have changed since the controller was bound.
void RemoveSource(Controller& c) {
    if (Registry* registry = CurrentRegistry()) {
        RemoveFrom(registry->area, registry->areaLive, &c);
        RemoveFrom(registry->field, registry->fieldLive, &c);
    }
}

// The modifier's active and suspended flags play no part here, so a paused source still counts and
// keeps its last strength and force.
bool IsSourceActive(const Controller& c) {
    vur::ziz::GameObject* owner = World::Objects::LiveFromToken(c.ownerToken);
    return c.ownerToken != 0 && owner && HoldingModifier(*owner, &c) != nullptr;
}

// A gust wave with one cell per unit of x: it rises through even cells and falls through odd ones.
// With jitter, bias and variance at zero, x = 2.25 gives 0.156 and x = 3.25 gives 0.844.
float GustCurve(float x, float bias, float jitter, float variance) {
    if (!Finite(x) || !Finite(bias) || !Finite(jitter) || !Finite(variance))
        return 0.0f;
    const double floor = std::floor(static_cast<double>(x));
    // Going through a signed integer keeps negative positions defined: cell -1 wraps to
    // 0xFFFFFFFF, which is still odd and so still falls.
    auto c = static_cast<std::uint32_t>(static_cast<std::int64_t>(floor));
    double u = static_cast<double>(x) - floor;
    // Each border shifts by its own hash, and a point past a shifted border moves to the
    // neighbouring cell. With jitter 0.4 and H(c) = 0.75 the cell starts at 0.1, so u = 0.05
    // belongs to the previous cell as 1.05 of an end at 1.1. Both cells compute the shared border
    // from the same hash, so the curve doesn't jump there.
    if (jitter != 0.0f) {
        double s = (H(c) - 0.5) * jitter;
        double e = (H(c + 1) - 0.5) * jitter + 1.0;
        if (u < s) {
            c -= 1;
            u += 1.0;
            e = s + 1.0;
            s = (H(c) - 0.5) * jitter;
        } else if (u > e) {
            c += 1;
            u -= 1.0;
            s = e - 1.0;
            e = (H(c + 1) - 0.5) * jitter + 1.0;
        }
        u = (u - s) / (e - s);
    }
    double m = (c & 1u) ? 1.0 - u : u;
    // Bends the ramp while leaving its ends at 0 and 1, for a bias strictly between -1 and 1. At m
    // = 0.5 a bias of 0.5 gives 0.667 and -0.5 gives 0.333.
    if (bias > 0.0f)
        m = m / (1.0 - bias + m * bias);
    else if (bias < 0.0f)
        m = (bias + 1.0) * m / (m * bias + 1.0);
    // Flattens the slope at both ends, so rising and falling cells meet without a kink.
    m = (3.0 - 2.0 * m) * m * m;
    if (variance == 0.0f)
        return static_cast<float>(m);
    // Troughs are hashed by the even border and peaks by the odd one: cell 4 uses 4 and 5, cell 5
    // uses 6 and 5. Neighbours therefore agree on the height where they meet. With lo = 0.2 and hi
    // = 0.1 the curve runs from 0.2 to 0.9.
    const double lo = G(c + (c & 1u)) * variance / 2.0;
    const double hi = G(c | 1u) * variance / 2.0;
    return static_cast<float>((1.0 - lo - hi) * m + lo);
}

void UpdateSource(Controller& c, vur::ziz::GameObject& owner, double t, bool advance) {
    if (c.ownerToken != World::Objects::TokenOf(&owner) || !IsSourceActive(c) || !std::isfinite(t))
        return;
    c.ownerTransform = owner.worldTransform;
    // When not advancing, strength and force freeze, while the transform and the motion below
    // still follow the owner.
    if (advance) {
        const float gust =
            GustCurve(static_cast<float>(t * c.gustFrequency), c.gustBias, c.gustJitter, c.gustVariance);
        // Minimum 2, maximum 10 and a gust of 0.25 give 4.
        c.currentStrength = c.minimumStrength + gust * (c.maximumStrength - c.minimumStrength);
        const int game = Core::CurrentGame();
        // Outside game 0 a radial source has no single direction; ForceAt derives one for each
        // object from currentStrength, so force isn't computed.
        if (game == 0 || !c.radial) {
            const auto phase = static_cast<float>(t * c.wobbleFrequency);
            const float w = Math::InterpolatedNoise1D(phase) * c.wobbleAmplitude;
            // In game 0 the wobble is a sideways offset on X and Z, the second sampled further
            // along the noise so the two differ. In the other games it is an angle that tilts the
            // local Y axis towards X.
            Vec3 local = game == 0
                             ? Vec3{w, 1.0f, Math::InterpolatedNoise1D(phase + 46.71f) * c.wobbleAmplitude}
                             : Vec3{Math::FastSin(w), Math::FastCos(w), 0.0f};
            const World::TransformValue& o = c.ownerTransform;
            Vec3 direction = local;
            if (o.flags.hasRotation || o.flags.hasScale)
                direction = BasisRow(o, 0) * local.x + BasisRow(o, 1) * local.y + BasisRow(o, 2) * local.z;
            const float length = Math::Length3(direction);
            // Wobble and scale change the vector's length, so it is normalized to make the force
            // exactly currentStrength long. A zero or non-finite length gives no force.
            c.force = (length > 0.0f && Finite(length)) ? direction * (c.currentStrength / length) : Vec3{};
        }
    }
    c.motion = {};
    const Vec3 position = owner.worldTransform.matrix.Translation();
    // The motion is the displacement since the previous update times the factor, not a velocity,
    // so it has to be taken before previousPosition is overwritten.
    if (c.inheritMotion && c.positionValid)
        c.motion = (position - c.previousPosition) * c.motionFactor;
    c.previousPosition = position;
    c.positionValid = true;
}

bool SourceReaches(const Controller& c, vur::ziz::GameObject& object, vur::ziz::WorldContainer& world) {
    if (!IsSourceActive(c))
        return false;
    const Vec3 axis = c.ownerTransform.matrix.Axis(1);
    const float* box = object.bounds.working;
    Vec3 centre;
    float size = 0.0f;
    // A sphere stores its centre and then its radius, a box its minimum corner and then its
    // maximum. The sphere's centre goes through the whole transform, the box's centre only through
    // the translation.
    if (vur::ziz::BoundsAreSphere(object.bounds)) {
        Math::Transform::TransformPoint(centre, object.worldTransform.matrix, object.worldTransform.flags,
                                        {box[0], box[1], box[2]});
        size = box[3];
    } else {
        centre = Vec3{(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2} +
                 object.worldTransform.matrix.Translation();
        // The box's extent is taken along the world axis closest to the wind's direction; on a tie
        // the later axis wins. Half of that extent then plays the role of the sphere's radius.
        const float a[3] = {std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z)};
        int largest = 0;
        for (int i = 1; i < 3; ++i)
            if (a[i] >= a[largest])
                largest = i;
        size = (box[largest + 3] - box[largest]) / 2;
    }
    Vec3 p;
    Math::Transform::TransformPoint(p, c.ownerToLocal.matrix, c.ownerToLocal.flags, centre);
    // The area is a column starting at the owner's plane and running along its Y axis without an
    // upper limit. Written as a negated test, so NaN coordinates are rejected too.
    if (!(p.y >= 0.0f && std::fabs(p.x) <= c.areaHalfWidth && std::fabs(p.z) <= c.areaHalfDepth))
        return false;
    const Vec3 d = -axis;
    Vec3 start = centre;
    float length = p.y;
    // The cast runs from the object back to the source's plane and starts half of size nearer to
    // it when there is room: p.y = 10 and size = 2 leave a length of 9.
    if (size / 2 <= p.y) {
        start = centre + d * (size / 2);
        length = p.y - size / 2;
    }
    const float dLength = Math::Length3(d);
    // With no distance left to cross, nothing can stand between the two.
    if (!(dLength > 0.0f) || !(length > 0.0f))
        return true;
    std::uint32_t clear = 1;
    // Every object with collision parts may stand in the way: the filter asks for none of the collision
    // option bits, which all objects pass.
    Collision::CastFilter query;
    query.k = 15;
    query.skipObject = &object;
    query.anyHit = &clear;
    // Direction and length are rescaled in opposite ways, so the cast gets a unit direction and
    // still ends on the source's plane.
    Collision::CastSegment(world, &object, start, d * (1.0f / dLength), length * dLength, query);
    return clear != 0;
}

void ResetReceiver(Receiver& r) {
    r.slots[0].reset();
    r.slots[1].reset();
    r.rotationIndex = 0;
    // Mode 0 doesn't search for sources: it takes the linked object's wind, and only if that is
    // the object's first modifier. In every other case both slots stay empty.
    if (r.mode != 0)
        return;
    vur::ziz::GameObject* linked = r.linkedObject;
    if (!LiveObject(linked) || linked->modifiers.empty() || !linked->modifiers.front())
        return;
    const World::Components::Modifier& first = *linked->modifiers.front();
    if (first.kind == WindKind && first.payload)
        r.slots[0] = ShareOf(first);
}

void ResetObjectState(vur::ziz::GameObject* object) {
    if (object && object->windReceiver)
        ResetReceiver(*object->windReceiver);
}

void UpdateReceiver(Receiver& r, vur::ziz::GameObject& object, vur::ziz::WorldContainer& world) {
    // The link is resolved again on each update, so a linked object that has died or lost its wind
    // empties the slot.
    if (r.mode == 0) {
        ResetReceiver(r);
        return;
    }
    Registry* registry = CurrentRegistry();
    // The live count is the divisor below, so zero must leave here.
    if (!registry || registry->areaLive == 0 || registry->area.empty())
        return;
    // Each entry is looked at once at most: a list whose count and entries disagree yields no source.
    const std::size_t length = registry->area.size();
    std::size_t index = (r.rotationIndex + 1) % registry->areaLive;
    if (index >= length)
        index %= length;
    Controller* source = nullptr;
    for (std::size_t tried = 0; tried < length; ++tried) {
        if ((source = registry->area[index]) != nullptr)
            break;
        index = (index + 1) % length;
    }
    if (!source)
        return;
    // Stored even when the source turns out not to reach the object, so the next update moves on
    // from this index instead of testing the same one again.
    r.rotationIndex = static_cast<std::uint32_t>(index);
    vur::ziz::GameObject* owner = World::Objects::LiveFromToken(source->ownerToken);
    World::Components::Modifier* holder = owner ? HoldingModifier(*owner, source) : nullptr;
    if (holder && SourceReaches(*source, object, world)) {
        // A source already held changes nothing. Otherwise it takes a slot that is empty or
        // inactive, the second if both are; when both hold active sources, slot 0 is replaced.
        int free = 0;
        for (int i = 0; i < 2; ++i) {
            std::shared_ptr<Controller> held = r.slots[i].lock();
            if (held.get() == source)
                return;
            if (!held || !IsSourceActive(*held))
                free = i;
        }
        r.slots[free] = ShareOf(*holder);
        return;
    }
    // A source that no longer reaches the object gives up its slot; the other slot is left as it
    // is.
    for (auto& slot : r.slots) {
        if (slot.lock().get() == source) {
            slot.reset();
            return;
        }
    }
}

bool ForceAt(const vur::ziz::GameObject& object, Vec3& out) {
    // Cleared first, so a false result always comes with a zero force.
    out = {};
    Registry* registry = CurrentRegistry();
    if (!LiveObject(&object) || !registry)
        return false;
    bool any = false;
    if (const Receiver* r = object.windReceiver.get()) {
        Vec3 sum;
        int k = 0;
        for (const auto& slot : r->slots) {
            // Locking keeps the controller alive while its force is read, even if its modifier
            // lets go of it.
            if (std::shared_ptr<Controller> held = slot.lock(); held && IsSourceActive(*held)) {
                sum = sum + held->force;
                ++k;
            }
        }
        if (k > 0) {
            // Held area sources are averaged, not summed: parallel forces of 4 and 6 give 5. The
            // field sources below are added in full.
            out = out + sum * (1.0f / static_cast<float>(k));
            any = true;
        }
    }
    if (Core::CurrentGame() == 0)
        return any;
    const std::uint32_t token = World::Objects::TokenOf(&object);
    const Vec3 position = object.worldTransform.matrix.Translation();
    for (const Controller* source : registry->field) {
        // An object isn't moved by a field source it carries itself.
        if (!source || !IsSourceActive(*source) || source->ownerToken == token)
            continue;
        const Vec3 D = position - source->ownerTransform.matrix.Translation();
        const float d2 = Math::Dot(D, D);
        const float outer2 = source->outerRadius * source->outerRadius;
        const float inner2 = source->innerRadius * source->innerRadius;
        if (!(d2 <= outer2))
            continue;
        float f = 1.0f;
        // Full strength inside the inner radius, then a falloff linear in the squared distance:
        // radii 1 and 3 at distance 2 give (9 - 4) / (9 - 1) = 0.625. Radii that leave no band
        // give 0 at the rim instead of a division by zero.
        if (d2 >= inner2)
            f = outer2 <= inner2 ? 0.0f : (outer2 - d2) / (outer2 - inner2);
        Vec3 vector;
        // A radial source pushes straight away from its centre, and exactly at the centre it adds
        // no push because there is no direction.
        if (source->radial) {
            const float length = std::sqrt(d2);
            if (length > 0.0f)
                vector = D * (source->currentStrength / length);
        } else {
            vector = source->force;
            // A one-sided source gives no force to objects behind it.
            if (!source->twoSided && Math::Dot(source->force, D) < 0.0f)
                f = 0.0f;
        }
        // The source's motion is added without the falloff, so it also acts where f is 0.
        out = out + vector * f + source->motion;
        any = true;
    }
    return any;
}

namespace {

// The shared pointer keeps the object's memory valid through the pass; whether the object is still
// live is checked again before each use.
struct Gathered {
    std::shared_ptr<vur::ziz::GameObject> object;
    vur::ziz::WorldContainer* world = nullptr;
    bool viaViewList = false;
};

bool CarriesWind(const vur::ziz::GameObject& object) {
    for (const World::Components::Modifier* m : object.modifiers)
        if (m && m->kind == WindKind && m->payload)
            return true;
    return false;
}

struct Gatherer {
    explicit Gatherer(std::pmr::memory_resource* memory) : entries(memory), tokens(memory) {}

    std::pmr::vector<Gathered> entries;
    std::pmr::unordered_set<std::uint32_t> tokens;

    void Gather(vur::ziz::GameObject* object, vur::ziz::WorldContainer* world) {
        if (!LiveObject(object) || object->state.excluded)
            return;
        const bool children =
            !(object->flagWord & 0x4000u) && (object->flagWord & 0x2u) && object->ActiveBoneCount() != 0;
        // Objects that neither carry nor receive wind and have no parts to visit are left out, so
        // the later loops stay short.
        if (!children && !CarriesWind(*object) && !object->windReceiver)
            return;
        // The token is recorded before the parts are visited, so an object reached twice is
        // entered once, with the first world, and a loop among parts ends.
        if (!tokens.insert(World::Objects::TokenOf(object)).second)
            return;
        entries.push_back({World::Objects::SharedFromPointer(object), world, false});
        if (children) {
            const std::uint32_t count = object->ActiveBoneCount();
            for (std::uint32_t i = 0; i < count && i < object->animation.partList.parts.size(); ++i)
                Gather(object->animation.partList.parts[i], world);
        }
    }
};

} // namespace

void UpdatePass(Core::WindPass& pass) {
    if (pass.done)
        return;
    // Set before the step is checked, so a pass with a zero or invalid step also counts as done.
    pass.done = true;
    if (pass.stepSeconds == 0.0 || !std::isfinite(pass.stepSeconds) || !std::isfinite(pass.gameSeconds))
        return;
    Registry* registry = CurrentRegistry();
    // Sources whose owner isn't updated in this pass would otherwise keep adding their last
    // displacement in ForceAt.
    if (registry) {
        for (auto* list : {&registry->area, &registry->field})
            for (Controller* c : *list)
                if (c)
                    c->motion = {};
    }
    // The pass's own lists come from the memory its world list uses (the world step's scratch arena).
    std::pmr::memory_resource* memory = pass.worlds.worlds.get_allocator().resource();
    Gatherer gatherer(memory);
    for (const auto& world : pass.worlds.worlds) {
        if (!world)
            continue;
        for (const vur::ziz::ObjectEntry& entry : world->objects)
            if (entry.IsValid() && entry.object->state.listed)
                gatherer.Gather(entry.object, world.get());
    }
    std::pmr::unordered_set<const Controller*> updated(memory);
    for (const Gathered& g : gatherer.entries) {
        vur::ziz::GameObject* object = g.object.get();
        if (!LiveObject(object) || !World::Containers::IsLive(g.world) ||
            !(object->flagWord & vur::ziz::ObjectFlags::Behaviour))
            continue;
        for (World::Components::Modifier* m : object->modifiers) {
            if (!m || m->kind != WindKind || !m->payload)
                continue;
            auto* c = static_cast<Controller*>(m->payload.get());
            // Modifiers may share one controller. A second update would find the owner at the
            // position just stored and wipe out the motion.
            if (!updated.insert(c).second)
                continue;
            const bool advance = (m->flags & World::Components::ModifierActive) &&
                                 !(m->flags & World::Components::ModifierSuspended);
            UpdateSource(*c, *object, pass.gameSeconds, advance);
        }
    }
    // Receivers run after all the sources, so their reach tests use this pass's owner transforms
    // whatever the order of the objects.
    for (const Gathered& g : gatherer.entries) {
        vur::ziz::GameObject* object = g.object.get();
        if (LiveObject(object) && World::Containers::IsLive(g.world) && object->windReceiver)
            UpdateReceiver(*object->windReceiver, *object, *g.world);
    }
}

} // namespace Engine::FX::Wind
