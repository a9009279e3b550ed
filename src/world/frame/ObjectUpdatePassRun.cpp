// The per-object update pass: gathering, the closure over linked objects, the update order, the frame
// updates and the part sweep.
#include "core/Clock.h"
#include "core/ScratchPool.h"
#include "render/nodes/RenderManagerNode.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/frame/KindStepTable.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/StepFields.h"

#include <algorithm>
#include <cmath>

namespace Engine::World {
namespace {

using namespace ObjectUpdatePass;
namespace C = Components;
namespace Flags = vur::ziz::ObjectFlags;
using WorldRef = std::shared_ptr<vur::ziz::WorldContainer>;
using Providers = std::pmr::vector<std::pair<std::uint64_t, C::ObjectRefList>>;

// Accepts a null pointer as well as an empty reference, so the stages below can test an entry's
// stored world pointer with no check of their own first.
bool WorldLive(const WorldRef* world) {
    return world && *world && Containers::LiveGet(*world);
}

// Returns 0 for a null or dead object. AddProvider and AddDerivedDependencies both skip token 0,
// so such an object drops out there without a special case here.
std::uint32_t LiveToken(const vur::ziz::GameObject* object) {
    return Objects::IsLive(object) ? Objects::TokenOf(object) : 0;
}

// The object a follow record names (its token's registry slot), or null.
vur::ziz::GameObject* FollowedObject(const vur::ziz::GameObject& object) {
    return object.follow.token ? Objects::FromToken(object.follow.token) : nullptr;
}

// An estimate, not a bound. The draw list mostly repeats the object list in Gather's terms, so the
// larger of the two is counted: 100 objects and 80 drawn ones give 100. Drawn objects outside the
// object list, node targets and linked objects can push the real count higher, and the containers
// then grow.
std::uint64_t ReserveCount(const Core::ObjectPass& pass) {
    std::uint64_t count = 0;
    for (const WorldRef& world : pass.worlds.worlds)
        if (WorldLive(&world))
            count += std::max(world->objects.size(), world->drawList.size());
    return count;
}

// The render-manager node lists in the order the pass takes them: ids 1024 to 2047, 2048 and above, 0 to
// 1023.
constexpr int NodeListOrder[3] = {0, 2, 1};

// The negated comparison also turns away a lifetime that is not a number. Bit 0x1 is required, and
// 0x8 with 0x80 together hide the node: flags 0x09 and 0x81 pass, 0x89 does not.
bool ShowsObject(const vur::ziz::RenderManagerNode* node) {
    if (!node || node->type != vur::ziz::RenderManagerNode::ShowsObject || !(node->lifetime > 0.0f))
        return false;
    return (node->flags & 0x1) && !((node->flags & 0x8) && (node->flags & 0x80));
}

// Takes each live world's sources in a fixed order: the object list, then the draw list, then the
// render-manager nodes. Run later walks the entries by index, so this order is also the order in
// which it starts the frame updates.
void Gather(const Core::ObjectPass& pass, Entries& entries, FX::ObjectIndex& index) {
    for (const WorldRef& world : pass.worlds.worlds) {
        if (!WorldLive(&world))
            continue;
        const vur::ziz::ObjectList& listedObjects = world->objects;
        for (std::size_t i = 0; i < listedObjects.size(); ++i) {
            // The prefetch looks a fixed distance ahead and must stay inside the list, so the last
            // StepFieldsAhead objects trigger none.
            if (i + Objects::StepFieldsAhead < listedObjects.size())
                Objects::PrefetchStepFieldsAndEntry(listedObjects[i + Objects::StepFieldsAhead].object);
            const vur::ziz::ObjectEntry& listed = listedObjects[i];
            if (!listed.IsValid())
                continue;
            vur::ziz::GameObject* object = Objects::LivePointer(listed.object);
            if (object && object->state.active)
                AddObject(object, &world, entries, index, 0, {});
        }
        for (const vur::ziz::ObjectEntry& drawn : world->drawList) {
            // The index is asked before the object is read, so a drawn object that the loop above
            // already admitted costs one lookup and its liveness is not tested again.
            if (!drawn.IsValid() || UpdatePassObjectIndex(index, drawn.object).found)
                continue;
            const vur::ziz::GameObject* o = drawn.object;
            if (Objects::IsLive(o) && o->state.active && o->state.drawn)
                AddObject(Objects::LivePointer(o), &world, entries, index, 0, {});
        }
        // Nodes pass 1 where the two loops above pass 0. The node's target goes through
        // LivePointer, but unlike the listed objects its active state is not tested here.
        for (const int list : NodeListOrder)
            for (const auto& node : world->nodeLists[list])
                if (ShowsObject(node.get()))
                    AddObject(Objects::LivePointer(node->objectCopy.target), &world, entries, index, 1, {});
    }
}

// Admits the objects that kinds 14, 18 and 25 link to, also for the objects admitted meanwhile.
void CloseOverLinks(Entries& entries, FX::ObjectIndex& index, C::ObjectRefList& linked) {
    const Frame::KindStepTable& steps = Frame::KindSteps();
    // The size is read again on each turn, so objects appended by AddObject are visited by the
    // same loop. If A links to B and B to C, with only A gathered, B is appended during A's turn
    // and C during B's turn. Entries are reached by index because an append can move them.
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        vur::ziz::GameObject* o = LiveObject(entries[i]);
        if (!o || o->modifiers.empty())
            continue;
        // Copied out before the inner loop, since a reference into entries would not survive
        // growth. Linked objects are admitted under the world of the object that links to them.
        const WorldRef* world = entries[i].world;
        for (C::Modifier* m : o->modifiers) {
            if (!m || !m->payload)
                continue;
            // Cleared for each modifier, so for kinds other than these three the list stays empty
            // and the admitting loop below does nothing.
            linked.clear();
            if (m->kind == 14) {
                steps.collectObjectGroupObjects(*C::PayloadAs<C::ObjectGroup>(*m), linked);
            } else if (m->kind == 18) {
                steps.collectTetherDependencies(*C::PayloadAs<C::Tether>(*m), linked);
            } else if (m->kind == 25) {
                for (auto& link :
                     steps.threeLinkControllerResolve(*C::PayloadAs<C::ThreeLinkController>(*m), *o))
                    linked.push_back(std::move(link));
            }
            for (const auto& object : linked)
                AddObject(Objects::LivePointer(object.get()), world, entries, index, 0, {});
        }
    }
}

// Appends the entry of the object to the dependencies when it is in the index (and, unless allowSelf,
// not the entry itself).
void DependOn(Entries& entries, const FX::ObjectIndex& index, std::uint64_t u,
              const vur::ziz::GameObject* object, bool allowSelf) {
    // An object outside the index has no entry in this pass, so there is nothing to order against
    // and it is passed over. Repeats are not filtered: two modifiers naming the same object append
    // its entry twice.
    const UpdatePassLookup found = UpdatePassObjectIndex(index, object);
    if (found.found && (allowSelf || found.entry != u))
        entries[u].dependencies.push_back(found.entry);
}

// Places the group between its first member and the rest: entry u depends on the first, and each
// of the others depends on u. With u = 5 and members at entries 2, 7 and 8, entry 5 gets
// dependency 2, while entries 7 and 8 get dependency 5.
void AddGroupDependencies(Entries& entries, const FX::ObjectIndex& index, std::uint64_t u,
                          const C::ObjectRefList& members) {
    if (members.empty())
        return;
    DependOn(entries, index, u, members.front().get(), true);
    for (std::size_t k = 1; k < members.size(); ++k) {
        const UpdatePassLookup found = UpdatePassObjectIndex(index, members[k].get());
        if (found.found)
            entries[found.entry].dependencies.push_back(u);
    }
    // Relations inside the group must not be added below. The later members already depend on u,
    // so making u depend on one of them would close a circle.
    const auto isMember = [&](const vur::ziz::GameObject* o) {
        return std::any_of(members.begin(), members.end(), [o](const auto& m) { return m.get() == o; });
    };
    for (std::size_t k = 1; k < members.size(); ++k) {
        const vur::ziz::GameObject* member = members[k].get();
        if (!member)
            continue;
        // What a later member hangs on or follows outside the group becomes a dependency of the
        // group itself, so the member, which depends on u, comes after it too.
        for (const vur::ziz::GameObject* related :
             {static_cast<const vur::ziz::GameObject*>(member->attachParent),
              static_cast<const vur::ziz::GameObject*>(FollowedObject(*member))})
            if (related && !isMember(related))
                DependOn(entries, index, u, related, true);
    }
}

// Turns each modifier's object links into entry numbers. Kinds 18 and 25 also record in providers
// the objects they act on, from which AddDerived later finds the indirect dependencies. It needs
// the closed entry list, because DependOn ignores an object that was not admitted.
void AddDirectDependencies(Entries& entries, const FX::ObjectIndex& index, Providers& providers,
                           C::ObjectRefList& linked) {
    const Frame::KindStepTable& steps = Frame::KindSteps();
    // The inner lists take the same resource as the outer vector, which keeps all of this data in
    // the pass's own arena.
    std::pmr::memory_resource* memory = providers.get_allocator().resource();
    for (std::uint64_t u = 0; u < entries.size(); ++u) {
        vur::ziz::GameObject* o = entries[u].object;
        if (!o)
            continue;
        for (C::Modifier* m : o->modifiers) {
            if (!m || !m->payload)
                continue;
            switch (m->kind) {
            case 18: {
                auto& tether = *C::PayloadAs<C::Tether>(*m);
                // The reference points into the vector and holds only until the next emplace_back,
                // so it must be filled within this case.
                auto& provider = providers.emplace_back(u, C::ObjectRefList(memory));
                steps.syncTetherPoints(tether, provider.second);
                linked.clear();
                steps.collectTetherDependencies(tether, linked);
                for (const auto& object : linked)
                    DependOn(entries, index, u, object.get(), false);
                break;
            }
            // All links go into the provider list, dead ones included, since AddDerived turns
            // those into token 0. Only live links become direct dependencies.
            case 25: {
                auto links = steps.threeLinkControllerResolve(*C::PayloadAs<C::ThreeLinkController>(*m), *o);
                auto& provider = providers.emplace_back(u, C::ObjectRefList(memory));
                for (const auto& link : links)
                    provider.second.push_back(link);
                for (const auto& link : links)
                    if (Objects::IsLive(link.get()))
                        DependOn(entries, index, u, link.get(), false);
                break;
            }
            // Here the object's own entry is allowed as its dependency, unlike for kinds 18 and
            // 25.
            case 13:
            case 38:
            case 43: {
                const C::ObjectRef target =
                    m->kind == 13 ? steps.attachmentInfoParent(*C::PayloadAs<C::AttachmentInfo>(*m))
                                  : steps.handleBindingTarget(*C::PayloadAs<C::HandleBinding>(*m));
                if (Objects::IsLive(target.get()))
                    DependOn(entries, index, u, target.get(), true);
                break;
            }
            case 45: {
                const C::ObjectRef owner = steps.keyedCurveOwnerReference(*C::PayloadAs<C::KeyedCurve>(*m));
                if (owner)
                    DependOn(entries, index, u, owner.get(), true);
                break;
            }
            // The direction is reversed: the bound objects depend on this entry. With u = 4 and a
            // bound object at entry 9, entry 9 gets dependency 4.
            case 34:
                linked.clear();
                steps.transformElementsBoundObjects(*C::PayloadAs<C::SwingSet>(*m), linked);
                for (const auto& bound : linked) {
                    const UpdatePassLookup found = UpdatePassObjectIndex(index, bound.get());
                    if (found.found)
                        entries[found.entry].dependencies.push_back(u);
                }
                break;
            case 14:
                linked.clear();
                steps.collectObjectGroupObjects(*C::PayloadAs<C::ObjectGroup>(*m), linked);
                AddGroupDependencies(entries, index, u, linked);
                break;
            default:
                break;
            }
        }
    }
}

// The tokens an entry is related to: what it follows, its parents, its dependencies and its group members.
void RelatedTokens(const Entries& entries, const FX::ObjectIndex& index, std::uint64_t i,
                   std::pmr::vector<std::uint32_t>& related, C::ObjectRefList& linked) {
    // Needs a non-null object in the entry, which AddDerived checks before the call.
    const vur::ziz::GameObject& o = *entries[i].object;
    related.clear();
    related.push_back(o.follow.token);
    // A parent with an entry contributes the token stored there, provided the entry is still live.
    // A parent outside the index contributes its current token, or 0 when it is dead.
    for (const vur::ziz::GameObject* parent : {o.attachParent, o.parent}) {
        if (!parent)
            continue;
        const UpdatePassLookup found = UpdatePassObjectIndex(index, parent);
        if (!found.found)
            related.push_back(LiveToken(parent));
        else if (LiveObject(entries[found.entry]))
            related.push_back(entries[found.entry].token);
    }
    // Only the dependencies known so far are read. The derived ones are appended to the entry
    // after this list is complete, so they do not feed back into its own search.
    for (const std::uint64_t d : entries[i].dependencies)
        related.push_back(entries[d].token);
    const Frame::KindStepTable& steps = Frame::KindSteps();
    for (C::Modifier* m : o.modifiers) {
        if (!m || m->kind != 14 || !m->payload)
            continue;
        linked.clear();
        steps.collectObjectGroupObjects(*C::PayloadAs<C::ObjectGroup>(*m), linked);
        for (const auto& member : linked)
            related.push_back(LiveToken(member.get()));
    }
}

// Adds dependencies that run through a moved object. If A follows B and a tether on T acts on B,
// then A must depend on T although nothing links the two directly: B's token is among A's related
// tokens and leads to T's entry. The index is filled completely before the first search, so a
// provider is found whatever its place in the list.
void AddDerived(Entries& entries, const FX::ObjectIndex& index, const Providers& providers,
                C::ObjectRefList& linked) {
    std::pmr::memory_resource* memory = providers.get_allocator().resource();
    ProviderIndex providerIndex(memory);
    std::pmr::vector<std::uint32_t> tokens(memory);
    for (const auto& [entry, objects] : providers) {
        tokens.clear();
        for (const auto& object : objects)
            tokens.push_back(LiveToken(object.get()));
        AddProvider(providerIndex, entry, tokens);
    }
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].object)
            continue;
        RelatedTokens(entries, index, i, tokens, linked);
        AddDerivedDependencies(providerIndex, i, entries[i].token, tokens, entries[i].dependencies);
    }
}

// Runs after all frame updates, so the parts follow the transforms their owners ended the step
// with.
void SweepParts(Entries& entries) {
    for (Entry& entry : entries) {
        // The flag tests first: they read what the pass has read anyway.
        vur::ziz::GameObject* o = LiveObject(entry);
        if (!o || !(o->flagWord & Flags::Animated) || (o->flagWord & Flags::Visual))
            continue;
        // The world is tested again because the frame updates have run since it was gathered.
        if (!WorldLive(entry.world) || !o->animation.partList.owner)
            continue;
        if (!entry.nodeMode && o->state.hidden)
            continue;
        const std::uint32_t count = o->ActiveBoneCount();
        // One record for all the owner's parts: following moves no part list, and the owner only as its own
        // part, which the record is told of.
        vur::ziz::PartOwner owner(*o);
        for (std::uint32_t k = 0; k < count; ++k) {
            // An empty or dead slot is skipped but still counted, so a part keeps the number of
            // its slot: with parts A, none, C, the last follows with k = 2.
            vur::ziz::GameObject* part = Objects::LivePointer(o->animation.partList.parts[k]);
            if (part)
                part->FollowOwner(owner, k);
        }
    }
}

} // namespace

void ObjectUpdatePass::Run(Core::ObjectPass& pass, const StepParameters& step) {
    if (pass.ran)
        return;
    // Set before the tests below, so a call that returns because the application is inactive or
    // the step length is unusable still uses up the pass. A negative step length is let through.
    pass.ran = true;
    if (!Core::IsAppActive() || step.delta == 0.0f || !std::isfinite(step.delta))
        return;

    // Declared before the containers that draw on it, so it is destroyed after them. A monotonic
    // buffer gives nothing back until then, which is why the reserve below matters: each regrowth
    // would leave the old block behind.
    std::pmr::monotonic_buffer_resource memory(&Core::ScratchPool());
    Entries entries(&memory);
    FX::ObjectIndex index(&memory);
    const std::uint64_t reserve = ReserveCount(pass);
    entries.reserve(reserve);
    index.Reserve(reserve);
    // One list lent to each stage in turn to reuse its storage. Whoever fills it clears it first.
    C::ObjectRefList linked(&memory);

    Gather(pass, entries, index);
    CloseOverLinks(entries, index, linked);
    {
        // The block ends the providers, and the object references they hold, before any frame
        // update runs.
        Providers providers(&memory);
        AddDirectDependencies(entries, index, providers, linked);
        // With no providers recorded there is no indirect dependency to find, so the index need
        // not be built.
        if (!providers.empty())
            AddDerived(entries, index, providers, linked);
    }
    // Drops the object references left by the last stage, so that this list keeps none through the
    // updates.
    linked.clear();
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        if (i + Objects::StepFieldsAhead < entries.size())
            Objects::PrefetchFrameFields(entries[i + Objects::StepFieldsAhead].object);
        // The loop itself goes in admission order and does not look at the dependencies.
        // UpdateObjectFrame gets the whole entry list and the index for that.
        UpdateObjectFrame(i, entries, index, step);
    }
    SweepParts(entries);
}

} // namespace Engine::World
