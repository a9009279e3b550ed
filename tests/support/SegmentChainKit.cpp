/*
 * Serialises a chain description into section bytes, then feeds them through the engine's own
 * reader into a modifier on a newly built owner, so a test's chain comes from the loading path
 * instead of being filled in by hand. The constructor keeps a fixed order: child objects, payload,
 * section, Bind, and then entry into the world. Later calls reach the controller through the
 * modifier's payload, so what a test changes there is what Step works on.
 */
#include "support/SegmentChainKit.h"

#include "core/AppState.h"
#include "support/ByteWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {

namespace C = Engine::World::Components;
namespace S = Engine::World::SegmentChain;

std::vector<std::pair<std::uint32_t, float>> SegmentEntries(std::uint32_t count) {
    std::vector<std::pair<std::uint32_t, float>> entries;
    for (std::uint32_t i = 0; i < count; ++i)
        entries.emplace_back(i, 0.0f);
    return entries;
}

// The header is 24 four-byte words with the count last, and each entry adds three more, so four
// entries give 96 + 48 = 144 bytes.
std::vector<std::uint8_t> SegmentChainSectionBytes(const SegmentChainSection& s) {
    ByteWriter w;
    w.U32(s.version).F32(s.dragScale).F32(s.damping).F32(s.restLength).F32(s.minimumLength).F32(s.progress);
    w.U32(s.uniformBlend).I32(s.splitIndex).U32(s.lengthWindow).U32(s.iterations).U32(s.rings);
    w.U32(s.graphicKey).F32(s.ringSpacing).U32(s.trailFlag).F32(s.headForceScale).F32(s.fadeRate).U32(0);
    w.F32(s.gravity[0]).F32(s.gravity[1]).F32(s.gravity[2]).U32(s.textureOrientation).U32(0).U32(0);
    // Zero is an override too; a negative value falls back to the number of entries. With four
    // entries and an override of 9, the header claims 9 while 48 entry bytes follow.
    w.U32(s.countOverride >= 0 ? static_cast<std::uint32_t>(s.countOverride)
                               : static_cast<std::uint32_t>(s.entries.size()));
    for (const auto& [child, weight] : s.entries)
        w.U32(0).U32(child).F32(weight);
    return w.Take();
}

SegmentChainKit::SegmentChainKit(WorldBuilder& world, const SegmentChainSection& section,
                                 std::array<float, 3> at) {
    namespace F = vur::ziz::ObjectFlags;
    owner_ =
        &world.Object(F::Animated | F::Behaviour | F::Visual | F::Hierarchy).At(at[0], at[1], at[2]).Get();
    owner_->state.active = 1;
    owner_->segmentChain = 1;
    std::size_t objects = 0;
    // Sized by the highest child index, not the number of entries: entries on children 0 and 5
    // give six objects, and repeated indices share one.
    for (const auto& entry : section.entries)
        objects = std::max<std::size_t>(objects, entry.first + 1);
    owner_->SetChildTransformCount(static_cast<std::uint32_t>(objects), true);
    owner_->childObjects.resize(objects);
    // Child 0 sits at the owner's position; with z 10 and rest length 1.5 the next ones are at
    // 8.5, 7 and 5.5.
    for (std::size_t i = 0; i < objects; ++i) {
        vur::ziz::GameObject& child =
            world.Object(F::Hierarchy)
                .At(at[0], at[1], at[2] - section.restLength * static_cast<float>(i))
                .Get();
        child.state.active = 1;
        owner_->childObjects[i] = &child;
        children_.push_back(&child);
    }
    modifier_ = C::NewModifier();
    modifier_->kind = S::Kind;
    modifier_->owner = owner_;
    owner_->modifiers.push_back(modifier_);
    if (!C::CreatePayload(owner_, modifier_))
        throw std::logic_error("kind 48 refused for this owner");
    const std::vector<std::uint8_t> bytes = SegmentChainSectionBytes(section);
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    const C::SectionContext context{true, false, Engine::Core::CurrentGame(), owner_,
                                    bytes.data() + bytes.size()};
    if (C::ReadSection(in, *modifier_, context) < 0)
        throw std::logic_error("kind-48 section refused");
    Chain().Bind(*modifier_);
    ObjectBuilder(world.World(), *owner_).Enter();
    for (vur::ziz::GameObject* child : children_)
        ObjectBuilder(world.World(), *child).Enter();
}

S::Controller& SegmentChainKit::Chain() {
    return *C::PayloadAs<S::Controller>(*modifier_);
}

void SegmentChainKit::ShowRibbon(std::uint32_t rings, Engine::Resource::GraphicObject* graphic) {
    S::Controller& c = Chain();
    // Set before EnsureTrail, which takes no arguments and so can find the ring count only in the
    // controller.
    c.trailWanted = 1;
    c.trailRings = rings;
    c.EnsureTrail();
    c.mode = S::ModeHold;
    c.state.trailOn = 1;
    c.graphic = graphic;
    c.UpdateTrail(false);
}

void SegmentChainKit::ForgetRibbonGraphic() {
    Chain().graphicHeld = 0;
    Chain().graphic = nullptr;
}

// A segment without an object reads as the zero vector, the same as one at the origin.
Engine::Math::Vec3 SegmentChainKit::Position(std::size_t segment) {
    const S::Segment& s = Chain().segments.at(segment);
    return s.object ? s.object->worldTransform.matrix.Translation() : Engine::Math::Vec3{};
}

void SegmentChainKit::Place(std::size_t segment, const Engine::Math::Vec3& p) {
    S::Segment& s = Chain().segments.at(segment);
    if (s.object)
        s.object->worldTransform.matrix.SetTranslation(p);
}

void SegmentChainKit::Step(float dt, bool replaying) {
    S::UpdateObject(*owner_, dt, replaying);
}

} // namespace Karnwick::Testing
