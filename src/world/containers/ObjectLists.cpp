/*
 * Moves objects into and out of a world's lists. AddObject enters an object and takes the resource
 * uses it needs; EnterObject puts it in the main list, then ListObject and ListForDrawing add it
 * to the update and draw lists its flags call for. The listed and drawn marks on the object guard
 * against double entry. Removal mostly leaves null holes, so readers of the lists must test each
 * entry, and CompactObjectEntries clears the holes once they are numerous.
 */
#include "world/containers/ObjectLists.h"

#include "animation/objects/ObjectAnimation.h"
#include "animation/sets/AnimationSet.h"
#include "core/AppState.h"
#include "fx/Particles.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/Portals.h"

#include <algorithm>
#include <array>

namespace vur::ziz {
namespace {

using Engine::World::Components::Modifier;
namespace Flags = ObjectFlags;

// Pairs a flag bit with a pointer to the list member, so joining and leaving walk the same table
// and cannot disagree about which list a bit means.
struct CategoryList {
    std::uint32_t bit;
    ObjectList WorldContainer::*list;
};

// The category lists in the order an object joins them.
constexpr std::array<CategoryList, 8> Categories = {{
    {Flags::Animated, &WorldContainer::animatedList},
    {Flags::Dynamics, &WorldContainer::dynamicsList},
    {Flags::Scripted, &WorldContainer::aiList},
    {Flags::TriangleSets, &WorldContainer::triangleSetList},
    {Flags::ShapeInstance, &WorldContainer::shapeList},
    {Flags::ShapeInstanceB, &WorldContainer::shapeListB},
    {Flags::AnimationValues, &WorldContainer::modelList},
    {Flags::Attached, &WorldContainer::attachedList},
}};

bool HasModifiers(const GameObject& object) {
    return (object.flagWord & Flags::Behaviour) && !object.modifiers.empty();
}

bool AnyModifierFlag(const GameObject& object, std::uint32_t bits) {
    return std::any_of(object.modifiers.begin(), object.modifiers.end(),
                       [&](const Modifier* m) { return m && (m->flags & bits); });
}

// The world whose part-attached list holds attached objects: always the current world.
WorldContainer* PartAttachedWorld() {
    // This may be a different world from the one whose method is running, and it may be null, so
    // callers test it.
    return Engine::World::Session().currentWorld;
}

// Walks up the parents of an attached object until an ancestor is a part object (true) or has no
// hierarchy byte (false). A parent cycle ends the walk.
bool ReachesPartObject(const GameObject& object) {
    // The saved ancestor is what detects a cycle: it is compared with each new ancestor and moved
    // forward at growing distances, so no visited set is needed.
    const GameObject* saved = &object;
    std::size_t power = 1, steps = 0;
    for (const GameObject* a = object.attachParent; a; a = a->attachParent) {
        if (a == saved)
            return false;
        if (a->flagWord & Flags::PartObject)
            return true;
        if (!a->hierarchyFlag)
            return false;
        // The saved ancestor moves after 1 step, then 2 more, then 4 more. With parents P1, P2,
        // P1, P2 and so on, P1 is saved at the first step and met again at the third, which ends
        // the walk.
        if (++steps == power) {
            saved = a;
            power *= 2;
            steps = 0;
        }
    }
    return false;
}

// The mesh of a visual whose type record is a mesh.
const Engine::Resource::MeshRecord* MeshOf(const Engine::Render::ObjectVisual& visual) {
    // The type test must come before the cast, since the tree pointer is of the common base type.
    if (!visual.graphicTree || visual.graphicTree->type != Engine::Resource::GraphicMesh)
        return nullptr;
    return static_cast<const Engine::Resource::MeshRecord*>(visual.graphicTree);
}

bool LightOfKind(const GameObject* light, std::uint32_t kind) {
    if (!light || !(light->flagWord & Flags::Light) || !light->behaviourPrepared)
        return false;
    const Engine::Resource::GraphicObject* node = light->resourceSlots.graphicTree;
    if (!node || node->type != Engine::Resource::GraphicLight)
        return false;
    // The kind is in the low four bits, so light flags of 0x25 count as kind 5.
    return (static_cast<const Engine::Resource::LightNode*>(node)->lightFlags & 0xF) == kind;
}

bool MaterialMarksShadow(const Engine::Resource::GraphicObject* material, int game) {
    if (!material || material->type != Engine::Resource::GraphicMaterial)
        return false;
    const std::uint32_t flags = static_cast<const Engine::Render::Material*>(material)->materialFlags;
    // Bit 0x80 counts in every game, bit 0x200 only when the game number is not 0.
    return (flags & 0x80) || (game != 0 && (flags & 0x200));
}

void RefreshMeshVisualFlags(GameObject& object, Engine::Render::ObjectVisual& visual) {
    const int game = Engine::Core::CurrentGame();
    // Both bits are worked out afresh on each call, so a mark from an earlier material or modifier
    // does not linger.
    visual.visualFlags &= ~(0x80000000u | 0x10000u);
    const Engine::Resource::GraphicObject* material = visual.materialTree;
    bool marked = MaterialMarksShadow(material, game);
    const Engine::Resource::MeshRecord* mesh = MeshOf(visual);
    // For a material list, only the entries that the mesh's elements refer to matter; a marked
    // material no element uses has no effect, and an index past the end of the list is skipped.
    if (!marked && material && material->type == Engine::Resource::GraphicList && mesh) {
        const auto& entries = static_cast<const Engine::Resource::ListNode*>(material)->children;
        for (const Engine::Resource::MeshElement& element : mesh->elements)
            if (element.material < entries.size() && MaterialMarksShadow(entries[element.material], game)) {
                marked = true;
                break;
            }
    }
    if (marked)
        visual.visualFlags |= 0x10000u;
    // This bit on the visual overrides the materials, so it is tested after the mark was set. Game
    // 1 reads it from 0x400, the others from 0x200.
    if ((game == 1 && (visual.visualFlags & 0x400)) || (game != 1 && (visual.visualFlags & 0x200)))
        visual.visualFlags &= ~0x10000u;
    if (std::any_of(object.modifiers.begin(), object.modifiers.end(),
                    [](const Modifier* m) { return m && m->kind == 6; }))
        visual.visualFlags |= 0x80000000u;
}

void PrepareVisualForWorld(GameObject& object, Engine::Render::ObjectVisual& visual) {
    const Engine::Resource::GraphicObject* type = visual.graphicTree;
    if (!type) {
        // A visual without a tree can have no per-vertex data, so the memory is given back as
        // well.
        std::vector<std::uint32_t>().swap(visual.instances);
        return;
    }
    if (type->type == Engine::Resource::GraphicParticles) {
        Engine::FX::Particles::SyncRuntime(&object);
        return;
    }
    // The first link may hold only a prepared light of kind 5 and the second only one of kind 3;
    // anything else is dropped before the visual is used in the world.
    if (!LightOfKind(visual.links.objects[0], 5))
        visual.links.objects[0] = nullptr;
    if (!LightOfKind(visual.links.objects[1], 3))
        visual.links.objects[1] = nullptr;
    if (const Engine::Resource::MeshRecord* mesh = MeshOf(visual)) {
        // A negative vertex count is treated as 0, which keeps the conversion to an unsigned size
        // from wrapping to a huge number.
        const std::size_t count = static_cast<std::size_t>(std::max(mesh->vertexCount, 0));
        // An empty list stays empty. A filled one is brought to one value per vertex, with zeros
        // for added vertices: 80 values for a mesh of 100 vertices gain 20 zeros.
        if (!visual.instances.empty() && visual.instances.size() != count)
            visual.instances.resize(count, 0);
    }
    if (type->type == Engine::Resource::GraphicMesh || type->type == Engine::Resource::GraphicLevels)
        RefreshMeshVisualFlags(object, visual);
}

// Only some modifier kinds hold a graphic tree. Kinds 9, 23 and 46 keep it in their payload tree,
// while kind 48 takes the use through its own controller.
void TakeModifierTreeUses(GameObject& object) {
    for (Modifier* modifier : object.modifiers) {
        if (!modifier)
            continue;
        switch (modifier->kind) {
        case 9:
        case 23:
        case 46:
            Engine::World::AddRefGraphicTree(modifier->payloadTree);
            break;
        case 48:
            if (auto* chain =
                    Engine::World::Components::PayloadAs<Engine::World::SegmentChain::Controller>(*modifier))
                chain->TakeGraphicUse();
            break;
        default:
            break;
        }
    }
}

void JoinAnimation(GameObject& object) {
    AnimationState& animation = object.animation;
    Engine::Animation::ObjectAnimationState& play = animation.playback;
    // Animation slots take precedence; the track state is looked at only for an object without
    // slots.
    if (play.slots) {
        // One use per object: joining again keeps the one it took.
        if (!play.slotsHeld) {
            Engine::Animation::AnimationSlots::Acquire(*play.slots);
            play.slotsHeld = 1;
        }
        Engine::Animation::RequestObjectAnimation(&object, 0, 0, nullptr);
    } else if (animation.trackState) {
        Engine::Animation::RetainTrackData(animation.trackState);
        // The weight is stored before it is passed down the tracks, and the comparison skips that
        // work when it is already 60.
        if (animation.layerWeight != 60.0f) {
            animation.layerWeight = 60.0f;
            Engine::Animation::DistributeLayerWeight(animation.trackState, 60.0f);
        }
        if (animation.animationFlags & 0x01)
            Engine::Animation::StepObjectWithTime(&object, 0.0f);
    }
    Engine::Animation::RefreshPartMotionFlag(&object);
}

bool CannotBeDrawn(const GameObject& object) {
    if (object.flagWord & Flags::PartObject)
        return true;
    if (object.flagWord & 0x40004012u)
        return false;
    // A drawn modifier counts here only once the behaviour is prepared, which is stricter than the
    // test ListForDrawing makes.
    const bool drawingModifier = (object.flagWord & Flags::Behaviour) && object.behaviourPrepared &&
                                 AnyModifierFlag(object, Engine::World::Components::ModifierDrawn);
    return !drawingModifier;
}

void RemoveFromDrawSide(WorldContainer& world, GameObject& object) {
    const auto at = std::find_if(world.drawList.begin(), world.drawList.end(),
                                 [&](const ObjectEntry& e) { return e.object == &object; });
    // The draw list is closed up by erasing, unlike the lists below, where RemovePointerPair may
    // leave a hole.
    if (at != world.drawList.end())
        world.drawList.erase(at);
    const std::uint32_t f = object.flagWord;
    if (f & Flags::Light)
        Engine::World::RemovePointerPair(world.lightList, &object);
    if (f & Flags::Drawn40)
        Engine::World::RemovePointerPair(world.flag40List, &object);
    if (object.bytes.modifierDraw)
        Engine::World::RemovePointerPair(world.modifierDrawList, &object);
    if (object.bytes.particleDraw & 0x08)
        Engine::World::RemovePointerPair(world.particleDrawList, &object);
}

// The lists to search are chosen from the object's present flags, so a category bit must still be
// set when the object leaves; clearing it earlier would leave the entry behind.
void RemoveFromCategories(WorldContainer& world, GameObject& object) {
    const std::uint32_t f = object.flagWord;
    for (const CategoryList& category : Categories)
        if (f & category.bit)
            Engine::World::RemovePointerPair(world.*category.list, &object);
    if (f & Flags::Attached)
        if (WorldContainer* current = PartAttachedWorld())
            Engine::World::RemovePointerPair(current->partAttachedList, &object);
    if (HasModifiers(object)) {
        // The object may be in either list, and removing it from a list that lacks it does
        // nothing.
        Engine::World::RemovePointerPair(world.modifierListB, &object);
        Engine::World::RemovePointerPair(world.modifierListA, &object);
    }
}

// Children are found by scanning the world's main list for their parent pointer, so only children
// in this world are detached.
void DetachChildren(WorldContainer& world, GameObject& parent) {
    for (std::size_t i = 0; i < world.objects.size(); ++i) {
        const ObjectEntry entry = world.objects[i];
        if (!entry.IsValid() || entry.object->attachParent != &parent)
            continue;
        GameObject& child = *entry.object;
        // The pose is restored first, while the child still has its parent links and its attached
        // flag.
        if (child.flagWord & Flags::FollowsOffset)
            child.RestoreAttachedPose();
        // The flag is remembered before it is cleared, because it decides whether the child has
        // list entries to remove.
        const bool wasAttached = (child.flagWord & Flags::Attached) != 0;
        child.flagWord &= ~Flags::Attached;
        child.parent = nullptr;
        child.attachParent = nullptr;
        if (wasAttached && child.state.listed) {
            Engine::World::RemovePointerPair(world.attachedList, &child);
            if (WorldContainer* current = PartAttachedWorld())
                Engine::World::RemovePointerPair(current->partAttachedList, &child);
        }
        child.localTransform = Engine::World::TransformValue::Identity();
    }
}

} // namespace

// Entering comes first and the resource uses follow. With enter false, the object joins no world
// list but its uses are still taken and its animation is joined.
void WorldContainer::AddObject(GameObject* object, bool enter) {
    if (!object)
        return;
    if (enter)
        EnterObject(object);
    GameObject& o = *object;
    // The bit survives only when a use was really counted; an unprepared object or a missing
    // record loses it, so the flag matches the count.
    if (o.flagWord & Flags::PartsRecord) {
        if (o.behaviourPrepared && o.resourceSlots.partsRecord)
            ++o.resourceSlots.partsRecord->useCount;
        else
            o.flagWord &= ~Flags::PartsRecord;
    }
    if (o.flagWord & Flags::Light)
        Engine::World::AddRefGraphicTree(o.resourceSlots.graphicTree);
    // RemoveObject scans for children only when the parent carries this mark.
    if ((o.flagWord & Flags::Attached) && o.attachParent)
        o.attachParent->stateWord |= StateBits::HasAttached;
    Engine::Render::ObjectVisual* visual = (o.flagWord & Flags::Visual) ? o.visual : nullptr;
    // Ownership is recorded on the visual, so adding the object again does not take a second use
    // of its two trees.
    const bool takeTrees = visual && !visual->treesOwned;
    if (takeTrees)
        Engine::World::AddRefGraphicTree(visual->graphicTree);
    // Preparation runs for every visual, owned trees or not. For a first-time visual it falls
    // between the uses of the graphic and the material tree, so the graphic tree is already held
    // while it is examined.
    if (visual)
        PrepareVisualForWorld(o, *visual);
    if (takeTrees) {
        Engine::World::AddRefGraphicTree(visual->materialTree);
        visual->treesOwned = 1;
    }
    if (o.flagWord & Flags::Behaviour)
        TakeModifierTreeUses(o);
    if (o.flagWord & Flags::Animated)
        JoinAnimation(o);
    objectsChanged = 1;
    o.headerFlags |= 0x04;
}

void WorldContainer::EnterObject(GameObject* object) {
    if (!object)
        return;
    Engine::World::AddUniquePointerPair(objects, object, 0);
    GameObject& o = *object;
    // These two bytes must be settled before ListForDrawing, which reads them to choose the
    // modifier and particle draw lists. Part objects keep their bytes, as they join neither side.
    if (!(o.flagWord & Flags::PartObject)) {
        o.bytes.modifierDraw = 0;
        o.bytes.particleDraw = 0;
        if (std::any_of(o.modifiers.begin(), o.modifiers.end(),
                        [](const Modifier* m) { return m && m->drawHook; }))
            o.bytes.modifierDraw = 1;
        if ((o.flagWord & Flags::Visual) && o.hierarchyFlag && o.visual && o.visual->graphicTree &&
            o.visual->graphicTree->type == Engine::Resource::GraphicParticles &&
            (static_cast<const Engine::FX::Particles::Definition*>(o.visual->graphicTree)->flagByte & 0x80))
            o.bytes.particleDraw = 0x08;
    }
    ListObject(object);
    ListForDrawing(object);
}

void WorldContainer::ListObject(GameObject* object) {
    if (!object)
        return;
    GameObject& o = *object;
    // The listed mark makes repeated calls harmless, which is why the category lists below can
    // append without looking for duplicates. A removed or excluded object is refused.
    if (o.state.listed || (o.flagWord & Flags::PartObject) || o.state.excluded || o.state.removed)
        return;
    const std::uint32_t f = o.flagWord;
    // The flags are stored with the entry as they were at this moment; later changes to the object
    // do not reach it.
    listedObjects.push_back({object, f});
    o.state.listed = 1;
    for (const CategoryList& category : Categories)
        if (f & category.bit) {
            (this->*category.list).push_back({object, f});
            if (category.bit == Flags::Scripted)
                aiListUnsorted = 1;
        }
    // Being attached is not enough for this list: some ancestor must be a part object, reached
    // through parents that have a hierarchy byte.
    if ((f & Flags::Attached) && o.hierarchyFlag && ReachesPartObject(o))
        if (WorldContainer* current = PartAttachedWorld())
            Engine::World::AddUniquePointerPair(current->partAttachedList, object, f);
    // List B wins: it is filled first, and an object found in it is kept out of list A. An object
    // whose modifiers carry both flags is therefore in B alone.
    if ((f & Flags::Behaviour) && !o.modifiers.empty()) {
        if (AnyModifierFlag(o, Engine::World::Components::ModifierListB))
            Engine::World::AddUniquePointerPair(modifierListB, object, f);
        if (AnyModifierFlag(o, Engine::World::Components::ModifierListA) &&
            !Engine::World::ListHolds(modifierListB, object))
            modifierListA.push_back({object, 0});
    }
}

// Takes the object out of the update lists only; it stays in the main object list and in the draw
// lists.
void WorldContainer::UnlistObject(GameObject* object) {
    if (!object || !object->state.listed)
        return;
    object->state.listed = 0;
    RemoveFromCategories(*this, *object);
    Engine::World::RemovePointerPair(listedObjects, object);
}

void WorldContainer::ListForDrawing(GameObject* object) {
    if (!object)
        return;
    GameObject& o = *object;
    if ((o.flagWord & Flags::PartObject) || o.state.drawn)
        return;
    // A hidden object returns without the drawn mark, so a later call can still list it once it is
    // shown.
    if (o.state.hidden) {
        o.bytes.drawState = 0;
        return;
    }
    const bool drawingModifier =
        (o.flagWord & Flags::Behaviour) && AnyModifierFlag(o, Engine::World::Components::ModifierDrawn);
    if ((o.flagWord & (Flags::Visual | Flags::Animated)) || drawingModifier) {
        o.state.drawn = 1;
        // The new entry goes before the first one it does not have to follow, so it lands in front
        // of entries that compare equal. An object without a usable visual compares as 1 against
        // everything and goes to the end.
        const auto at = std::find_if(drawList.begin(), drawList.end(), [&](const ObjectEntry& e) {
            return Engine::World::CompareDrawOrder(object, e.object) <= 0;
        });
        drawList.insert(at, {object, 0});
    }
    const std::uint32_t f = o.flagWord;
    // The mark is set even when the object joined no list, so it means the draw side has been
    // handled and not that the object is in the draw list.
    o.state.drawn = 1;
    if (f & Flags::Light)
        lightList.push_back({object, f});
    if (f & Flags::Drawn40)
        flag40List.push_back({object, f});
    if (o.bytes.modifierDraw)
        modifierDrawList.push_back({object, f});
    if (o.bytes.particleDraw & 0x08)
        particleDrawList.push_back({object, f});
}

void WorldContainer::UnlistFromDrawing(GameObject* object) {
    if (!object || !object->state.drawn)
        return;
    object->state.drawn = 0;
    RemoveFromDrawSide(*this, *object);
}

// Only the session's super world does the full removal; any other world just drops the object from
// its main list and leaves the marks and other lists alone.
void WorldContainer::RemoveObject(GameObject* object) {
    if (!object)
        return;
    GameObject& o = *object;
    if (this != Engine::World::Session().superWorld) {
        Engine::World::RemovePointerPair(objects, object);
        return;
    }
    // Children are released before the parent's own entry goes, while its links to them can still
    // be matched.
    if (o.stateWord & StateBits::HasAttached)
        DetachChildren(*this, o);
    Engine::World::RemovePointerPair(objects, object);
    if (o.state.listed) {
        Engine::World::RemovePointerPair(listedObjects, object);
        RemoveFromCategories(*this, o);
        if (HasModifiers(o))
            Engine::World::RemovePortalRecords(object);
        // The mark is kept while the object's world count is 1 or more, even though its entries in
        // this world are gone.
        if (o.bytes.worldCount < 1)
            o.state.listed = 0;
    }
    // An object that could be drawn is searched for even without the drawn mark; the search is
    // skipped only when neither the mark nor its flags suggest an entry.
    if (o.state.drawn || !CannotBeDrawn(o)) {
        RemoveFromDrawSide(*this, o);
        if (o.bytes.worldCount < 1)
            o.state.drawn = 0;
    }
    // These marks keep the object out from now on: ListObject refuses a removed object and
    // ListForDrawing a hidden one.
    o.state.removed = 1;
    o.state.hidden = 1;
}

// The mark means "placed by this pass" only: marks left by an earlier pass (or an object flag of the same
// bit in the word the entry was listed with) are cleared first, so every entry is placed again.
void WorldContainer::SortAiList() {
    // Sorts the list in place by rising priority, counting first and then moving entries to their
    // buckets. Entries of equal priority may change their relative order.
    ObjectList& list = aiList;
    // Holes go first because every later step reads the priority through the object pointer.
    std::erase_if(list, [](const ObjectEntry& e) { return !e.IsValid(); });
    for (ObjectEntry& e : list)
        e.value &= ~Engine::World::SortedMark;
    const std::size_t n = list.size();
    std::array<std::size_t, 256> next{};
    // The priority indexes the array directly, so it must stay below 256.
    for (const ObjectEntry& e : list)
        ++next[e.object->behaviour.priority];
    std::size_t start = 0;
    // Turns counts into the first free index of each bucket. Priorities 2, 0, 2, 1 give counts 1,
    // 1, 2 and starting indexes 0, 1, 2.
    for (std::size_t& bucket : next) {
        const std::size_t count = bucket;
        bucket = start;
        start += count;
    }
    for (std::size_t p = 0; p < n; ++p) {
        ObjectEntry hand = list[p];
        if (hand.value & Engine::World::SortedMark)
            continue;
        std::size_t& own = next[hand.object->behaviour.priority];
        // An entry already at the next free place of its bucket stays, and the bucket moves past
        // it.
        if (own == p) {
            ++own;
            continue;
        }
        // Carry entries along their buckets until one lands in the vacated place.
        for (std::size_t moves = 0; moves <= n; ++moves) {
            const std::size_t q = next[hand.object->behaviour.priority]++;
            hand.value |= Engine::World::SortedMark;
            if (q == p || q >= n) {
                list[p] = hand;
                break;
            }
            std::swap(hand, list[q]);
        }
    }
}

void WorldContainer::MarkAllActive() {
    for (const ObjectEntry& entry : objects)
        if (entry.IsValid())
            entry.object->state.active = 1;
}

} // namespace vur::ziz

namespace Engine::World {

// Removes the first entry for the object. The last entry is popped and an earlier one becomes a
// null hole, so the other entries keep their indexes for loops in progress: taking B from A, B, C
// leaves A, null, C.
bool RemovePointerPair(vur::ziz::ObjectList& list, const vur::ziz::GameObject* object) {
    if (!object)
        return false;
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const vur::ziz::ObjectEntry& e) { return e.object == object; });
    if (at == list.end())
        return false;
    if (at + 1 == list.end())
        list.pop_back();
    else
        *at = vur::ziz::ObjectEntry{};
    return true;
}

void AddUniquePointerPair(vur::ziz::ObjectList& list, vur::ziz::GameObject* object, std::uint32_t value) {
    // An entry already present keeps the value it was added with; the new value is ignored.
    if (!ListHolds(list, object))
        list.push_back({object, value});
}

bool ListHolds(const vur::ziz::ObjectList& list, const vur::ziz::GameObject* object) {
    // Null is never reported as held, although holes contain it.
    return object && std::any_of(list.begin(), list.end(),
                                 [&](const vur::ziz::ObjectEntry& e) { return e.object == object; });
}

bool IsWorldAlive(const vur::ziz::WorldContainer* world) {
    // The registry is asked first because the live flag lies inside the world's own block; reading
    // it through a pointer the registry does not know could touch freed memory.
    return world && Containers::TokenOf(world) != 0 && Containers::IsLive(world);
}

void ForEachLiveListedObject(vur::ziz::WorldContainer* world,
                             const std::function<void(vur::ziz::GameObject*)>& visit) {
    // The world and the list size are checked again at every step, since a visit may destroy the
    // world or change its list. The entry is copied for the same reason, and objects appended
    // during the walk are visited too.
    for (std::size_t i = 0; IsWorldAlive(world) && i < world->objects.size(); ++i) {
        const vur::ziz::ObjectEntry entry = world->objects[i];
        if (vur::ziz::GameObject* object = entry.IsValid() ? Objects::LivePointer(entry.object) : nullptr)
            visit(object);
    }
}

// Erasing shifts the later entries, so no index or iterator into the list may be in use across
// this call.
void CompactObjectEntries(vur::ziz::ObjectList& list) {
    std::size_t valid = 0;
    for (const vur::ziz::ObjectEntry& e : list)
        valid += e.IsValid() ? 1 : 0;
    const std::size_t invalid = list.size() - valid;
    if (invalid == 0)
        return;
    // Holes are tolerated up to a tenth of the valid entries: with 100 valid ones, 10 holes stay
    // and 11 are cleared. A list of nothing but holes is emptied.
    if (valid != 0 && static_cast<double>(invalid) <= 0.1 * static_cast<double>(valid))
        return;
    std::erase_if(list, [](const vur::ziz::ObjectEntry& e) { return !e.IsValid(); });
}

// A negative result puts a in front. Two objects without usable visuals compare as 1 in both
// directions, so this suits the insertion scan of ListForDrawing but not std::sort, which needs a
// consistent order.
int CompareDrawOrder(const vur::ziz::GameObject* a, const vur::ziz::GameObject* b) {
    const auto usable = [](const vur::ziz::GameObject* o) {
        // The low bits are tested before the pointer is followed; a value ending in binary 01 is
        // not treated as an object.
        return o && (reinterpret_cast<std::uintptr_t>(o) & 3) != 1 && o->hierarchyFlag && o->visual &&
               o->visual->graphicTree && (o->flagWord & vur::ziz::ObjectFlags::Visual);
    };
    if (!usable(a))
        return 1;
    if (!usable(b))
        return -1;
    const Render::ObjectVisual& va = *a->visual;
    const Render::ObjectVisual& vb = *b->visual;
    const std::uint32_t ta = va.graphicTree->type;
    const std::uint32_t tb = vb.graphicTree->type;
    // Lower graphic types come first, and only two meshes are compared any further.
    if (ta != tb)
        return ta < tb ? -1 : 1;
    if (ta != Resource::GraphicMesh)
        return 0;
    // A mesh without a material goes behind one that has it, and the traits below are collected
    // only when both have one.
    if (!va.materialTree)
        return 1;
    if (!vb.materialTree)
        return -1;
    const auto* meshA = static_cast<const Resource::MeshRecord*>(va.graphicTree);
    const auto* meshB = static_cast<const Resource::MeshRecord*>(vb.graphicTree);
    Render::MaterialTraits traitsA, traitsB;
    Render::CollectMaterialTraits(traitsA, va.materialTree, meshA);
    Render::CollectMaterialTraits(traitsB, vb.materialTree, meshB);
    // The sort byte decides only when both materials have trait 4 or 5, with the higher byte in
    // front; it then outranks everything below.
    if ((traitsA[4] || traitsA[5]) && (traitsB[4] || traitsB[5]) && va.sortByte != vb.sortByte)
        return va.sortByte > vb.sortByte ? -1 : 1;
    // The first matching test wins, so the blend mode overrides the flags and traits: blend mode 1
    // with flag 0x20000000 set ranks 3, not 5. Lower ranks are drawn earlier in the list.
    const auto rank = [](const Render::ObjectVisual& v, const Render::MaterialTraits& t) {
        if (v.blendMode == 1)
            return 3;
        if (v.blendMode == 2)
            return 4;
        if (v.visualFlags & 0x20000000)
            return 5;
        if (v.visualFlags & 0x10000000)
            return 0;
        if (t[5])
            return 2;
        if (t[3])
            return 5;
        if (t[2] || t[4])
            return 1;
        return 0;
    };
    const int ra = rank(va, traitsA);
    const int rb = rank(vb, traitsB);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // At equal rank, the mesh with more vertices comes first.
    if (meshA->vertexCount != meshB->vertexCount)
        return meshA->vertexCount > meshB->vertexCount ? -1 : 1;
    return 0;
}

void RehomeObject(vur::ziz::GameObject* object, const vur::ziz::GameObject* other) {
    if (!object || !other)
        return;
    vur::ziz::WorldContainer* target = other->homeWorld;
    if (!target || target == object->homeWorld)
        return;
    // Only spawned copies have their list entry moved along; for other objects just the home world
    // pointer changes. The old entry is removed before homeWorld is overwritten, as that pointer
    // is the way to the old list.
    if (object->flagWord & vur::ziz::ObjectFlags::SpawnedCopy) {
        if (object->homeWorld)
            RemovePointerPair(object->homeWorld->objects, object);
        if (!ListHolds(target->objects, object))
            target->objects.push_back({object, 0});
    }
    object->homeWorld = target;
}

} // namespace Engine::World
