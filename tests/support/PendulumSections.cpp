/*
 * Writes the binary sections of pendulum, swing and object-group modifiers from plain records, and
 * builds the objects such modifiers act on. The section writers share one pendulum layout and one
 * transform layout, with version, game and compact or full form deciding which fields appear.
 * Fields are written strictly in sequence, so a change of order or condition shifts everything
 * after it. The object helpers enter linked chains, bone owners and moving contacts into a
 * WorldBuilder's world.
 */
#include "support/PendulumSections.h"

#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

namespace Karnwick::Testing {
namespace {

// Each limit in the full form is followed by 20 filler bytes that the compact form leaves out, so
// two limits make it 40 bytes longer. The wind factor ends the record in version 1 alone.
void WritePendulum(ByteWriter& out, bool compact, const PendulumRecord& r) {
    out.U32(r.version).U32(r.flags).F32(r.inertia).F32(r.stepScale);
    for (float g : r.gravity)
        out.F32(g);
    out.U32(static_cast<std::uint32_t>(r.limits.size()));
    for (const auto& limit : r.limits) {
        for (float f : limit)
            out.F32(f);
        if (!compact)
            out.Fill(20);
    }
    if (r.version == 1)
        out.F32(r.windFactor);
}

} // namespace

void WriteTransformValue(ByteWriter& out, const Engine::World::TransformValue& value,
                         std::uint32_t classification) {
    for (const auto& row : value.matrix.m)
        for (float f : row)
            out.F32(f);
    // The value 0xFFFFFFFF asks for the word to be derived from the transform's flags: translation
    // and scale together give 0x2 | 0x8 = 0xA. Any other value is written as given, even if it
    // disagrees with the flags.
    if (classification == 0xFFFFFFFFu)
        classification = (value.flags.hasTranslation ? 0x2u : 0u) | (value.flags.hasRotation ? 0x4u : 0u) |
                         (value.flags.hasScale ? 0x8u : 0u);
    out.U32(classification);
}

namespace ModifierSections {

std::vector<std::uint8_t> PendulumAttachment(bool compact, const PendulumRecord& record) {
    ByteWriter out;
    WritePendulum(out, compact, record);
    return out.Take();
}

std::vector<std::uint8_t> BonePendulums(bool compact, const std::vector<BonePendulumRecord>& elements,
                                        std::uint32_t version) {
    ByteWriter out;
    out.U32(version);
    // For other versions the section is the version word alone, and the elements passed in are
    // ignored.
    if (version != 1)
        return out.Take();
    out.U32(static_cast<std::uint32_t>(elements.size())).U32(0);
    for (const BonePendulumRecord& e : elements) {
        out.U32(e.boneIndex);
        WriteTransformValue(out, e.rest);
        WritePendulum(out, compact, e.pendulum);
    }
    return out.Take();
}

// Version 1 has no sound fields, versions 2 and 3 put them before the push values, and from
// version 4 the section ends after them. Child key and flags belong to version 3 only.
std::vector<std::uint8_t> SwingSet(bool compact, const SwingSetRecord& r) {
    ByteWriter out;
    out.U32(r.version);
    if (r.version >= 2)
        out.U32(r.soundId).F32(r.soundThreshold);
    if (r.version >= 4)
        return out.Take();
    out.F32(r.pushRadiusSquared).F32(r.pushFactor).F32(r.verticalPush);
    out.U32(static_cast<std::uint32_t>(r.elements.size()));
    for (const SwingElementRecord& e : r.elements) {
        WriteTransformValue(out, e.rest);
        WriteTransformValue(out, e.anchor);
        if (r.version == 3)
            out.U32(e.childKey).U32(e.flags);
        WritePendulum(out, compact, e.pendulum);
    }
    return out.Take();
}

std::vector<std::uint8_t> ObjectGroup(bool full, int game, const ObjectGroupRecord& r) {
    ByteWriter out;
    if (full)
        out.U32(0);
    // The count comes from the record, not from the size of indices, so a test can make the two
    // differ.
    out.U32(r.count).F32(r.turnRate).F32(r.lengthRate).F32(r.turnRateStep);
    for (std::uint32_t index : r.indices)
        out.U32(index);
    if (game == 2)
        out.U32(r.flags);
    return out.Take();
}

} // namespace ModifierSections

// Positions are in world space, and each object becomes the child of the one before it. The local
// transform is the world one taken relative to the parent: with x = 1 and then x = 3, the second
// object's local x is 2.
std::vector<vur::ziz::GameObject*> AttachedChain(WorldBuilder& world,
                                                 std::initializer_list<Engine::Math::Vec3> positions) {
    std::vector<vur::ziz::GameObject*> chain;
    for (const Engine::Math::Vec3& p : positions) {
        ObjectBuilder b = world.Object(vur::ziz::ObjectFlags::Behaviour);
        b.At(p.x, p.y, p.z);
        // Marks the translation as present before the transform goes into Compose, and into
        // Inverse for the next link.
        b->worldTransform.flags.hasTranslation = 1;
        if (!chain.empty()) {
            b.Parent(*chain.back());
            b->localTransform = Engine::World::Compose(b->worldTransform,
                                                       Engine::World::Inverse(chain.back()->worldTransform));
        }
        chain.push_back(&b.Enter().Get());
    }
    return chain;
}

// Sets the child transform count and then fills the list to the same length with default
// transforms, so bone indices 0 to bones - 1 are valid.
vur::ziz::GameObject& BoneOwner(WorldBuilder& world, std::uint32_t bones) {
    vur::ziz::GameObject& owner = world.Object(vur::ziz::ObjectFlags::Behaviour).Enter().Get();
    owner.SetChildTransformCount(bones, false);
    owner.childTransforms.assign(bones, Engine::World::TransformValue{});
    return owner;
}

// The Dynamics flag is needed because the dynamics record is written through below without a null
// check. Mass is given inverted: 0.25 stands for a mass of 4, so a momentum of 8 means a speed of
// 2.
vur::ziz::GameObject& PushingContact(WorldBuilder& world, const Engine::Math::Vec3& at,
                                     const Engine::Math::Vec3& momentum, float inverseMass) {
    vur::ziz::GameObject& contact =
        world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Dynamics)
            .At(at.x, at.y, at.z)
            .Enter()
            .Get();
    contact.worldTransform.flags.hasTranslation = 1;
    contact.dynamics->momentum = momentum;
    contact.dynamics->inverseMass = inverseMass;
    return contact;
}

} // namespace Karnwick::Testing
