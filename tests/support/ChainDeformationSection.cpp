/*
 * Serialises a chain description and can load it into a live object. AddChainDeformation sends its
 * bytes through the section reader instead of filling the payload by hand, so a test gets a
 * payload as loading produces it. The order is fixed: create the payload, read the section into
 * it, then rebind.
 */
#include "support/ChainDeformationSection.h"

#include "core/AppState.h"
#include "support/ByteWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/GameObject.h"

#include <stdexcept>

namespace Karnwick::Testing {
namespace {

void WriteChainBindings(ByteWriter& w, const std::vector<ChainBindingRecord>& list,
                        std::optional<std::uint32_t> count) {
    // An override changes the announced count alone; the real entries still follow, 5 bytes each.
    w.U32(count.value_or(static_cast<std::uint32_t>(list.size())));
    for (const ChainBindingRecord& b : list)
        w.U8(b.point).F32(b.fraction);
}

} // namespace

std::vector<Engine::Math::Vec3> StraightChain(std::size_t n, float spacing, int axis) {
    std::vector<Engine::Math::Vec3> points(n);
    // Any axis other than 1 means X. Three points 0.5 apart lie at 0, 0.5 and 1.
    for (std::size_t i = 0; i < n; ++i)
        (axis == 1 ? points[i].y : points[i].x) = static_cast<float>(i) * spacing;
    return points;
}

namespace ModifierSections {

std::vector<std::uint8_t> ChainDeform(bool full, const ChainDeformationSection& s) {
    ByteWriter w;
    if (s.emptyMarker) {
        w.U32(*s.emptyMarker);
        return w.Take();
    }
    // The leading 0 sits where the marker word would be and says that contents follow.
    w.U32(0).U32(s.flags).U32(s.pointCount.value_or(static_cast<std::uint32_t>(s.points.size())));
    w.F32(s.segmentLength).F32(s.riderWeight).F32(s.windFactor);
    w.F32(s.gravity.x).F32(s.gravity.y).F32(s.gravity.z);
    for (const Engine::Math::Vec3& p : s.points)
        w.F32(p.x).F32(p.y).F32(p.z);
    // The full layout has one more word here: without points or bindings it takes 48 bytes, the
    // compact one 44.
    if (full)
        w.U32(0);
    WriteChainBindings(w, s.meshBinding, {});
    WriteChainBindings(w, s.collisionBinding, s.collisionCount);
    return w.Take();
}

} // namespace ModifierSections

Engine::World::ChainDeformation::Deformation& AddChainDeformation(vur::ziz::GameObject& owner,
                                                                  const ChainDeformationSection& section) {
    namespace C = Engine::World::Components;
    // An object that already has the flag skips the change.
    if (!(owner.flagWord & vur::ziz::ObjectFlags::Behaviour))
        owner.ApplyFlagChange(owner.flagWord | vur::ziz::ObjectFlags::Behaviour, 0xFFFFFFFFu);
    owner.animation.aiEnabled = 1;
    C::Modifier* m = C::NewModifier();
    m->kind = Engine::World::ChainDeformation::Kind;
    m->owner = &owner;
    owner.modifiers.push_back(m);
    if (!C::CreatePayload(&owner, m))
        throw std::logic_error("kind 29 refused in this game");
    // The cursor and the context point into this vector, so it has to stay alive until the read is
    // done.
    const std::vector<std::uint8_t> bytes = ModifierSections::ChainDeform(true, section);
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    const C::SectionContext context{true, false, Engine::Core::CurrentGame(), &owner,
                                    bytes.data() + bytes.size()};
    if (C::ReadSection(in, *m, context) < 0)
        throw std::logic_error("kind-29 section refused");
    // Comes last because it works on what the section has just filled in.
    C::RebindModifier(&owner, m);
    return *C::PayloadAs<Engine::World::ChainDeformation::Deformation>(*m);
}

} // namespace Karnwick::Testing
