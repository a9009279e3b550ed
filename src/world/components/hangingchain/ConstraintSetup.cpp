// Making, reading, binding and copying hanging-chain controllers.
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/hangingchain/ChainPoints.h"

#include <bit>

namespace Engine::World::Components {
namespace {

using Chain::Live;
using vur::ziz::GameObject;

// The flag byte of a bit (0 to 10), const or not with the controller.
template <class Controller> auto* FlagByte(Controller& c, int bit) {
    using Byte = decltype(&c.resetVelocities);
    // The array order is the bit layout of the packed word: resetVelocities is bit 0 and
    // swingForced is bit 10. Moving an entry changes the meaning of flag words already stored in
    // sections. The index is not checked, so callers must stay within 0 to 10.
    const Byte bytes[11] = {&c.resetVelocities, &c.swingAboutY,    &c.swingAboutX, &c.swingSign,
                            &c.twisting,        &c.freeHanging,    &c.swingHeld,   &c.detachRiders,
                            &c.planeCollision,  &c.linksAtTargets, &c.swingForced};
    return bytes[bit];
}

// Bits 0 to 10, one for each entry in FlagByte; a new entry needs this mask and both loops over 11
// widened together.
constexpr std::uint32_t FlagByteBits = 0x7FF;

bool ValidPointType(std::uint32_t type) {
    return type == ChainFreePoint || type == ChainPinnedPoint || type == ChainGrabbedPoint ||
           type == ChainReadStoredPoint || type == ChainStoredPoint || type == ChainLinkPoint;
}

bool ReadPoints(SectionCursor& in, ConstraintController& c) {
    std::uint32_t count = 0;
    // The count is tested before the resize, so a bad one fails here and not in a huge allocation.
    // Four bytes is the smallest record, a stored point with only its type word.
    if (!in.U32(count) || !in.HasItems(count, 4))
        return false;
    c.points.resize(count);
    for (ConstraintPoint& point : c.points) {
        if (!in.U32(point.type) || !ValidPointType(point.type))
            return false;
        // Records differ in size: a stored point ends after its type, while the other kinds have a
        // value word as well.
        if (point.type == ChainStoredPoint)
            continue;
        if (!in.U32(point.value))
            return false;
        if (point.type == ChainReadStoredPoint) {
            // For this kind the value word holds the bits of a float, so 0x3F800000 becomes 1.0.
            // Only x comes from the section; y and z keep their defaults.
            point.storedPoint.x = std::bit_cast<float>(point.value);
            if (!Chain::Finite(point.storedPoint))
                return false;
        }
    }
    return true;
}

} // namespace

ConstraintController ConstraintController::For(GameObject* owner) {
    ConstraintController c;
    c.owner = Objects::SharedFromPointer(owner);
    // Starting from the owner's present position keeps the first step from seeing a jump from the
    // default position. A null owner is accepted and leaves the default.
    if (owner)
        c.previousOwnerPosition = Chain::TranslationOf(*owner);
    c.bobAmount = Chain::LaterGame() ? 0.0005f : 0.0f;
    return c;
}

std::uint32_t ConstraintController::PackedFlags() const {
    // Bits without a flag byte survive a round trip. Setting 0x1805 turns on bits 0 and 2 and
    // keeps 0x1800 in otherFlags, and packing joins them again.
    std::uint32_t word = otherFlags & ~FlagByteBits;
    for (int bit = 0; bit < 11; ++bit)
        if (*FlagByte(*this, bit))
            word |= 1u << bit;
    return word;
}

void ConstraintController::SetPackedFlags(std::uint32_t word) {
    for (int bit = 0; bit < 11; ++bit)
        *FlagByte(*this, bit) = (word >> bit) & 1u;
    otherFlags = word & ~FlagByteBits;
}

bool ReadConstraintSection(ConstraintController& controller, const std::uint8_t*& cursor,
                           const std::uint8_t* end) {
    SectionCursor in(cursor, end);
    GameObject* owner = Live(controller.owner);
    // Everything is read into a fresh controller that replaces the caller's only at the end. A
    // failed read therefore leaves the caller's controller as it was, and fields an older version
    // lacks keep their defaults.
    ConstraintController c = ConstraintController::For(owner);
    if (!owner)
        c.owner = controller.owner;
    const bool later = Chain::LaterGame();
    std::uint32_t version = 0;
    float planeBias = 0.0f;
    if (!in.U32(version))
        return false;
    // The order of these reads is the layout of the section, not the order of versions: a version
    // 6 section goes straight to the wind factor, while a version 8 one has two floats before it.
    if (later && version >= 7 && !in.F32(planeBias))
        return false;
    if (later && version >= 8 && !in.F32(c.bobAmount))
        return false;
    if (later && version >= 6 && !in.F32(c.windFactor))
        return false;
    if (version >= 4) {
        if (!in.F32(c.swing.maximumAngle) || !in.F32(c.swing.period))
            return false;
        // The period of a version 4 section is still read, to move past it, and then replaced.
        if (version == 4)
            c.swing.period = 0.75f;
    }
    // Written as a negation so that a period that is not a number fails too.
    if (!(c.swing.period > 0.0f))
        return false;
    if (version >= 3 && (!in.F32(c.damping) || !in.F32(c.spring)))
        return false;
    // These eight bytes are unused here but must be passed over, or the later reads would start
    // too early.
    if (version >= 2 && !in.Skip(8))
        return false;
    if (version >= 1) {
        float gravity[3];
        std::uint32_t flags = 0;
        if (!in.F32(c.segmentLength) || !in.Floats(gravity, 3) || !in.Skip(8) || !in.U32(flags))
            return false;
        c.gravity = {gravity[0], gravity[1], gravity[2]};
        c.SetPackedFlags(flags);
        if (!ReadPoints(in, c))
            return false;
    }
    if (owner) {
        // The plane faces against the owner's Y axis. With that axis at (0, 1, 0), the owner at y
        // 5 and a bias of 0.1, the normal is (0, -1, 0) and the offset -4.9, so the boundary lies
        // at y 4.9.
        c.planeNormal = Chain::SafeNormalize(-Chain::RowOf(*owner, 1));
        c.planeOffset = Math::Dot(c.planeNormal, Chain::TranslationOf(*owner)) + planeBias;
    } else {
        c.planeOffset = planeBias;
    }
    controller = std::move(c);
    cursor = in.At();
    return true;
}

void BindConstraintController(ConstraintController& c, Modifier& modifier) {
    // Set before the early returns, so the next integration starts from rest even if nothing could
    // be bound.
    c.resetVelocities = 1;
    GameObject* owner = Live(c.owner);
    if (!owner)
        return;
    const std::vector<GameObject*>* children = nullptr;
    if (modifier.context) {
        GameObject* context = Objects::LivePointer(modifier.context);
        if (!context) {
            for (ConstraintPoint& point : c.points)
                if (!IsStoredPointType(point.type))
                    point.boundObject.reset();
            return;
        }
        children = &context->animation.partList.parts;
    } else {
        if (!(owner->flagWord & vur::ziz::ObjectFlags::ChildObjects))
            return;
        children = &owner->childObjects;
    }
    for (ConstraintPoint& point : c.points) {
        // The first bind turns the read-only kind into a plain stored point, which later binds
        // skip.
        if (point.type == ChainReadStoredPoint) {
            point.type = ChainStoredPoint;
            continue;
        }
        if (point.type == ChainStoredPoint)
            continue;
        // The value is an index into the chosen child list; one past the end binds null instead of
        // reading outside the list.
        GameObject* child = point.value < children->size() ? (*children)[point.value] : nullptr;
        point.boundObject = Objects::SharedFromPointer(child);
        Chain::PositionOf(point, point.previousPosition);
    }
}

void ConstraintController::Rebind(Modifier& modifier) {
    BindConstraintController(*this, modifier);
    GameObject* liveOwner = Live(owner);
    // This loop also covers points the bind did not reach because it returned early.
    for (ConstraintPoint& point : points) {
        if (!IsStoredPointType(point.type))
            Chain::PositionOf(point, point.previousPosition);
        point.force = {};
        if (point.type == ChainPinnedPoint)
            point.holder.reset();
        else
            point.holder = owner;
        // Grabbed and link are states gained in play, so a rebound chain starts with neither.
        if (point.type == ChainGrabbedPoint || point.type == ChainLinkPoint)
            point.type = ChainFreePoint;
    }
    if (liveOwner)
        previousOwnerPosition = Chain::TranslationOf(*liveOwner);
    held = 0;
    twisting = 0;
    swingHeld = 0;
    // The next step that is not rewinding uses this to detach objects still attached, then clears
    // it.
    detachRiders = 1;
    swing.phase = 0.0f;
    swing.angle = 0.0f;
    swing.previousAngle = 0.0f;
    swing.rampTime = 1.0f;
    swing.amplitude = 1.0f;
    swing.turned = 0;
    swing.stopped = 1;
}

std::shared_ptr<ConstraintController> CreateConstraintController(GameObject* owner, Modifier& modifier) {
    auto c = std::make_shared<ConstraintController>(ConstraintController::For(owner));
    BindConstraintController(*c, modifier);
    return c;
}

std::shared_ptr<ConstraintController> CopyConstraintController(const ConstraintController& source,
                                                               GameObject* owner, Modifier& modifier) {
    auto c = std::make_shared<ConstraintController>(source);
    // The new owner must be in place before the bind below, which takes the children from
    // c->owner.
    c->owner = Objects::SharedFromPointer(owner);
    c->bobCounter = 0;
    if (owner)
        c->previousOwnerPosition = Chain::TranslationOf(*owner);
    for (ConstraintPoint& point : c->points) {
        // Link targets and holders belong to the source chain's situation and are not carried
        // over.
        point.linkTarget = {};
        point.holder.reset();
    }
    BindConstraintController(*c, modifier);
    return c;
}

} // namespace Engine::World::Components
