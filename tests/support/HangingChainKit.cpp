/*
 * Writes a chain section as bytes and builds a working chain from it. The constructor makes the
 * owner and its children, reads the bytes back through the engine's section reader into a new
 * modifier, rebinds it and enters the objects into the world. After that, Step runs the constraint
 * driver on the owner, and Position reads where a point ended up.
 */
#include "support/HangingChainKit.h"

#include "core/AppState.h"
#include "support/ByteWriter.h"
#include "world/components/constraints/ConstraintDriver.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"
#include "world/frame/StepParameters.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {

namespace C = Engine::World::Components;

// The second number is the point's child index: three points give 0, 1, 2, for which ChainOwnerKit
// makes three children.
std::vector<std::pair<std::uint32_t, std::uint32_t>> FreePoints(std::uint32_t count) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> points;
    for (std::uint32_t i = 0; i < count; ++i)
        points.emplace_back(C::ChainFreePoint, i);
    return points;
}

// Newer fields mostly go in front of older ones, so the checks run downward, except that version
// 7's field precedes version 8's. Version 0 is the version word alone.
std::vector<std::uint8_t> HangingChainSection(const ChainSection& s, int game) {
    ByteWriter w;
    const std::uint32_t v = s.version;
    w.U32(v);
    if (game != 0 && v >= 7)
        w.F32(s.planeBias);
    if (game != 0 && v >= 8)
        w.F32(s.bobAmount);
    if (game != 0 && v >= 6)
        w.F32(s.windFactor);
    if (v >= 4)
        w.F32(s.maximumAngle).F32(s.period);
    if (v >= 3)
        w.F32(s.damping).F32(s.spring);
    if (v >= 2)
        w.Fill(8);
    if (v >= 1) {
        w.F32(s.segmentLength).F32(s.gravity[0]).F32(s.gravity[1]).F32(s.gravity[2]).Fill(8).U32(s.flags);
        w.U32(static_cast<std::uint32_t>(s.points.size()));
        for (const auto& [type, value] : s.points) {
            w.U32(type);
            // A ChainStoredPoint entry is its type word alone, with no value after it.
            if (type != C::ChainStoredPoint)
                w.U32(value);
        }
    }
    return w.Take();
}

ChainOwnerKit::ChainOwnerKit(WorldBuilder& world, const ChainSection& section, std::array<float, 3> at) {
    owner_ = &world.Object(0x2000 | 0x1000).At(at[0], at[1], at[2]).Get();
    owner_->state.active = 1;
    std::size_t objects = 0;
    // The child count is the highest index used plus one, so points 0 and 2 make three children.
    // Stored points need no object.
    for (const auto& [type, value] : section.points)
        if (!C::IsStoredPointType(type))
            objects = std::max<std::size_t>(objects, value + 1);
    owner_->SetChildTransformCount(static_cast<std::uint32_t>(objects), true);
    for (std::size_t i = 0; i < objects; ++i) {
        // Children hang straight down in z, one segment apart: from z 10 with length 2 they stand
        // at 8, 6 and 4.
        vur::ziz::GameObject& child =
            world.Object(0x1000)
                .At(at[0], at[1], at[2] - section.segmentLength * static_cast<float>(i + 1))
                .Get();
        child.state.active = 1;
        owner_->childObjects[i] = &child;
        children_.push_back(&child);
    }
    modifier_ = C::NewModifier();
    modifier_->kind = C::HangingChainKind;
    modifier_->owner = owner_;
    owner_->modifiers.push_back(modifier_);
    if (!C::CreatePayload(owner_, modifier_))
        throw std::logic_error("kind 20 refused in this game");
    // Written and read for the same game, because the game decides which fields the section has.
    const std::vector<std::uint8_t> bytes = HangingChainSection(section, Engine::Core::CurrentGame());
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    const C::SectionContext context{true, false, Engine::Core::CurrentGame(), owner_,
                                    bytes.data() + bytes.size()};
    if (C::ReadSection(in, *modifier_, context) < 0)
        throw std::logic_error("kind-20 section refused");
    // Comes after the section is read and the child slots are filled, so both are in place for the
    // rebinding.
    C::RebindModifier(owner_, modifier_);
    ObjectBuilder(world.World(), *owner_).Enter();
    for (vur::ziz::GameObject* child : children_)
        ObjectBuilder(world.World(), *child).Enter();
}

C::ConstraintController& ChainOwnerKit::Chain() {
    return *C::PayloadAs<C::ConstraintController>(*modifier_);
}

// A stored point returns its own position, a bound one its object's world translation, and an
// unbound one a default vector.
Engine::Math::Vec3 ChainOwnerKit::Position(std::size_t point) const {
    const C::ConstraintPoint& p = C::PayloadAs<C::ConstraintController>(*modifier_)->points.at(point);
    if (C::IsStoredPointType(p.type))
        return p.storedPoint;
    return p.boundObject ? p.boundObject->worldTransform.matrix.Translation() : Engine::Math::Vec3{};
}

// Marks child i as attached to the owner as well; its place in the owner's child list stays as it
// was.
vur::ziz::GameObject& ChainOwnerKit::AttachRider(std::size_t i) {
    vur::ziz::GameObject& rider = Child(i);
    rider.flagWord |= vur::ziz::ObjectFlags::Attached;
    rider.hierarchyFlag = 1;
    rider.parent = owner_;
    rider.attachParent = owner_;
    return rider;
}

// Holding only sets the rewinding flag; both deltas still get the full dt.
void ChainOwnerKit::Step(float dt, bool held, float time) {
    Engine::World::StepParameters step;
    step.delta = dt;
    step.time = time;
    step.rewinding = held ? 1 : 0;
    step.signedDelta = dt;
    Engine::World::ActivationGroup group(step);
    C::ConstraintDriver::Update(group, owner_);
}

} // namespace Karnwick::Testing
