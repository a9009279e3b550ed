/*
 * Sorts a world's objects into the inspector's categories. Build takes one snapshot of the object
 * list, the lights and the pair links, and the category tests then answer from it, so it must run
 * before them and again once the world changes. The NPC and trigger tests also search an object's
 * family, sharing one visited set and one stack. Objects are held as plain pointers, which the
 * snapshot does not keep alive.
 */
#include "debug/inspector/Categories.h"

#include "ai/instances/Instance.h"
#include "collision/shapes/CollisionSet.h"
#include "debug/inspector/ObjectBits.h"
#include "debug/inspector/ObjectBounds.h"
#include "debug/inspector/ObjectGeometry.h"
#include "render/ObjectVisual.h"
#include "render/scene/WorldLights.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::Debug {
namespace {

using vur::ziz::GameObject;

namespace Bits = ObjectBits;

// Marks a candidate without a partner; 0 cannot serve, being a valid position.
constexpr std::uint32_t NoPartner = 0xFFFFFFFFu;
constexpr std::uint32_t HighestLightType = 2;

bool HasModel(const GameObject& object) {
    return object.aiInstance && object.aiInstance->model;
}

// A partner's flag bit 0x1, when there is a partner.
bool PartnerAllows(const GameObject* partner) {
    return !partner || (partner->flagWord & Bits::Part);
}

} // namespace

// The fill cursors and the family search's containers are left out because each is reset where it
// is used.
void CategoryScratch::Clear() {
    candidates_.clear();
    index_.Clear();
    lights_.Clear();
    pairStart_.clear();
    paired_.clear();
    partnerOf_.clear();
}

void CategoryScratch::Build(const vur::ziz::WorldContainer& world) {
    Clear();
    // The position passed to Insert is the size before the push, so it equals the object's index
    // in candidates_. An object listed twice is kept once, as a second Insert fails.
    for (const vur::ziz::ObjectEntry& entry : world.objects)
        if (entry.IsValid() && index_.Insert(entry.object, static_cast<std::uint32_t>(candidates_.size())))
            candidates_.push_back(entry.object);
    // Needs the index filled above, because a light that is not a candidate is left out.
    for (const vur::ziz::ObjectEntry& entry : world.lightList)
        if (entry.IsValid() && index_.Contains(entry.object) && PassesLightTest(*entry.object))
            lights_.Insert(entry.object, 0);

    // The pairs, grouped by partner: counted, then placed.
    const std::size_t count = candidates_.size();
    partnerOf_.assign(count, NoPartner);
    // Counts go one place to the right so that the running sum turns them into start offsets. With
    // four candidates, 1 and 3 paired to 0 and 2 paired to 1, the counts 0 2 1 0 0 become 0 2 3 3
    // 3; candidate 1's pairs then start at 2 and number 3 - 2 = 1.
    pairStart_.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const GameObject& object = *candidates_[i];
        if (!(object.flagWord & Bits::Paired) || !object.attachParent)
            continue;
        if (const std::uint32_t* partner = index_.Find(object.attachParent)) {
            partnerOf_[i] = *partner;
            ++pairStart_[*partner + 1];
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        pairStart_[i + 1] += pairStart_[i];
    paired_.assign(pairStart_[count], nullptr);
    std::vector<std::uint32_t>& next = partnerFill_;
    // The write cursors are a copy, because advancing pairStart_ itself would destroy the offsets
    // PairedTo reads.
    next.assign(pairStart_.begin(), pairStart_.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
        if (partnerOf_[i] != NoPartner)
            paired_[next[partnerOf_[i]]++] = candidates_[i];
}

GameObject* CategoryScratch::Partner(const GameObject& object) const {
    const std::uint32_t* at = index_.Find(&object);
    if (!at || partnerOf_[*at] == NoPartner)
        return nullptr;
    return candidates_[partnerOf_[*at]];
}

// The span points into paired_, so it is good only until the next Build or Clear.
std::span<GameObject* const> CategoryScratch::PairedTo(const GameObject& object) const {
    const std::uint32_t* at = index_.Find(&object);
    if (!at)
        return {};
    return std::span<GameObject* const>(paired_).subspan(pairStart_[*at],
                                                         pairStart_[*at + 1] - pairStart_[*at]);
}

// Depth-first search with an explicit stack. Since visited_ and pending_ are members, `test` must
// not start another family search: that would empty them under this one.
template <class Test> bool CategoryScratch::AnyInFamily(const GameObject& object, bool children, Test test) {
    visited_.Clear();
    pending_.clear();
    visited_.Insert(&object, 0);
    pending_.push_back(&object);
    const auto visit = [this](const GameObject* member) {
        // Marking on push rather than on pop keeps loops in the links from queueing a member
        // twice.
        if (member && visited_.Insert(member, 0))
            pending_.push_back(member);
    };
    while (!pending_.empty()) {
        const GameObject* member = pending_.back();
        pending_.pop_back();
        if (test(*member))
            return true;
        for (GameObject* pair : PairedTo(*member))
            visit(pair);
        if (!children)
            continue;
        // Children need not be candidates; for such a child PairedTo is empty, but its own child
        // lists are still followed.
        for (const GameObject* child : member->animation.partList.parts)
            visit(child);
        for (const GameObject* child : member->childObjects)
            visit(child);
    }
    return false;
}

bool CategoryScratch::IsNpc(const GameObject& object) {
    if ((object.flagWord & Bits::Part) || !PartnerAllows(Partner(object)))
        return false;
    // All bits of the mask are required, so 0x120 fails for lack of 0x2.
    if ((object.flagWord & Bits::Npc) != Bits::Npc || !HasModel(object))
        return false;
    // The skinned mesh may sit on a child or paired object; flag, bones and geometry test must
    // hold on the same member.
    return AnyInFamily(object, true, [](const GameObject& member) {
        if (!(member.flagWord & Bits::Skinned))
            return false;
        const Resource::MeshRecord* mesh = CurrentMesh(member);
        return mesh && HasBones(*mesh) && PassesGeometryTest(member);
    });
}

bool CategoryScratch::IsTrigger(const GameObject& object) {
    // One comparison requires the AI bit and forbids bit 0x1: 0x20 passes, 0x21 does not.
    if ((object.flagWord & (Bits::Ai | Bits::Part)) != Bits::Ai || !HasModel(object) ||
        (object.flagWord & Bits::Visual))
        return false;
    if (!UsableVolume(object))
        return false;
    // Only pairs are followed here, so a child that shows triangles does not disqualify the
    // object.
    const bool visualInFamily = AnyInFamily(object, false, [](const GameObject& member) {
        return (member.flagWord & Bits::Visual) && member.visual &&
               ShowsTriangles(member.visual->graphicTree);
    });
    if (visualInFamily)
        return false;
    // An unknown model gives 0, which matches neither special key and falls through to the last
    // rule.
    const std::uint32_t model = AiModelKey(object);
    if (model == NeverTriggerModel)
        return false;
    if (model == SectorVolumeModel)
        return true;
    return (object.stateWord & Bits::PreservedVolume) ||
           ((object.flagWord & Bits::Collision) && HasCollisionResource(object));
}

bool CategoryScratch::IsGeometry(const GameObject& object) const {
    return !(object.flagWord & Bits::Part) && PartnerAllows(Partner(object)) && PassesGeometryTest(object);
}

bool PassesLightTest(const GameObject& object) {
    if (!(object.PackedStateFlags() & Bits::WorldActive) || object.bytes.forcedHidden)
        return false;
    const Resource::LightNode* light = Render::LightDataOf(object);
    if (!light)
        return false;
    const std::uint32_t flags = light->lightFlags;
    if (!(flags & Bits::LightEnabled) || (flags & Bits::LightType) > HighestLightType)
        return false;
    // Bits 22-23 are compared as a number: 0x800000 gives 2 and passes, 0xC00000 gives 3 and does
    // not.
    return (flags & (Bits::LightShadowProjector | Bits::LightVertexLit)) || ((flags >> 22) & 3) == 2;
}

std::uint32_t AiModelKey(const GameObject& object) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader || !HasModel(object))
        return 0;
    const std::uint32_t key = loader->KeyOfObject(object.aiInstance->model).value_or(0);
    // Folds the all-ones key into 0, so both read as no key.
    return key == 0xFFFFFFFFu ? 0 : key;
}

bool HasCollisionResource(const GameObject& object) {
    const Collision::CollisionSet* set = object.collisionSet;
    if (!set)
        return false;
    // The smaller count keeps the scan inside the list: with 2 parts and a count of 5, it looks at
    // 2.
    const std::size_t n = std::min<std::size_t>(set->parts.size(), set->partCount);
    return std::any_of(set->parts.begin(), set->parts.begin() + static_cast<std::ptrdiff_t>(n),
                       [](const Collision::CollisionPart* part) { return part != nullptr; });
}

} // namespace Engine::Debug
