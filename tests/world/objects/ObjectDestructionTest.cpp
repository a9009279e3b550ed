/*
 * Checks that a destroyed game object disappears from the places that name it: world lists,
 * contacts, the broad phase, script slots, sounds and other objects. The object registry tells
 * live from dead by pointer or token, so the tests can ask about an object after it is gone
 * without reading it. A visual may outlive its object in a ring that holds it back for four
 * frames, and what several objects share, such as a parts record or an AI instance, goes only with
 * its last holder. Some of the state is global, so tests that change it put the earlier value
 * back.
 */
#include "world/objects/ObjectDestruction.h"

#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Machine.h"
#include "ai/machine/ValueTypes.h"
#include "audio/session/Session.h"
#include "collision/contacts/Contact.h"
#include "resources/GameResourceLoader.h"
#include "support/DeferredRingScope.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/ObjectRegistry.h"
#include "world/spatial/Broadphase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Karnwick::Testing::DeferredRingScope;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Objects = Engine::World::Objects;
namespace World = Engine::World;
namespace Flags = vur::ziz::ObjectFlags;

// Together these flags give an object a visual, which the tests of deferred release depend on.
constexpr std::uint32_t ShownFlags = Flags::Hierarchy | Flags::Visual;

bool IsLiveObject(const GameObject* object) {
    // Asks the registry about the address and does not read the object, because the tests call
    // this after the destruction.
    return Objects::LivePointer(object) != nullptr;
}

TEST(DestroyObject, FreesTheObjectOnceAndIgnoresWhatIsNotLive) {
    WorldBuilder builder;
    GameObject& object = builder.Object(ShownFlags | Flags::Behaviour).Enter();
    // Taken while the object is alive. Later it is a plain value that can be looked up without
    // using the pointer.
    const std::uint32_t token = Objects::TokenOf(&object);
    builder.World().RemoveObject(&object);
    World::DestroyObject(&object, 0);
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr);
    // The pointer now names an object that is gone, so DestroyObject has to consult the registry
    // before it reads anything through it. Null is accepted as well.
    World::DestroyObject(&object, 0);
    World::DestroyObject(nullptr, 0);
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr);
}

// The listener stops being kept near a destroyed anchor object; another object's binding stays.
TEST(DestroyObject, TheListenerBindingForgetsTheDestroyedAnchorObject) {
    using Binding = Engine::Audio::Session::ListenerBinding;
    // A copy, whereas the binding below is a reference to the same global. Assigning the copy back
    // at the end undoes the changes.
    const Binding saved = Binding::Current();
    WorldBuilder builder;
    GameObject& anchor = builder.Object(ShownFlags).Enter();
    GameObject& other = builder.Object(ShownFlags).Enter();
    Binding& binding = Binding::Current();
    // The other object fills the first two tokens and the anchor only the third. Destroying the
    // other object must therefore leave the anchor token alone, even though the binding names it
    // twice.
    binding = {
        Objects::TokenOf(&other), Objects::TokenOf(&other), Objects::TokenOf(&anchor), 4.0f, 9.0f, 1, 1};
    World::DestroyObject(&other, 0);
    EXPECT_EQ(binding.anchorToken, Objects::TokenOf(&anchor)) << "only the anchor object counts";
    World::DestroyObject(&anchor, 0);
    // Token and both squared distances are cleared together, but the switch keeps its 1: the
    // anchor is forgotten, not the setting.
    EXPECT_EQ(binding.anchorToken, 0u);
    EXPECT_EQ(binding.minimumSquared, 0.0f);
    EXPECT_EQ(binding.maximumSquared, 0.0f);
    EXPECT_EQ(binding.anchorSwitch, 1);
    Binding::Current() = saved;
}

// A destroyed speaker's voice lines leave the queue; the current line stays the same line.
TEST(DestroyObject, VoiceLinesOfTheSpeakerLeaveTheQueueAndTheCurrentLineFollows) {
    using Queue = Engine::Audio::Session::VoiceQueue;
    constexpr std::uint32_t a = 8, b = 12;
    const struct {
        std::vector<std::uint32_t> speakers;
        std::size_t current;
        std::vector<std::uint32_t> kept;
        std::size_t newCurrent;
    } cases[] = {
        {{a, b, a, b}, 3, {2, 4}, 1}, // two erased before the current line
        {{b, a, b}, 0, {1, 3}, 0},    // the current line stays at the front
        {{b, b}, 1, {1, 2}, 1},       // nothing of the speaker
        {{a, a}, 2, {}, 0},
    };
    for (const auto& c : cases) {
        Queue queue;
        for (std::size_t i = 0; i < c.speakers.size(); ++i)
            queue.lines.push_back({c.speakers[i], static_cast<std::uint32_t>(i + 1)});
        queue.current = c.current;
        queue.EraseSpeaker(a);
        std::vector<std::uint32_t> kept;
        for (const auto& line : queue.lines)
            kept.push_back(line.sound);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(queue.current, c.newCurrent);
    }
}

TEST(DestroyObject, ASpawnedCopysVisualWaitsFourFramesWhileTheRingHasRoom) {
    WorldBuilder builder;
    DeferredRingScope ring;
    struct Case {
        const char* name;
        std::uint64_t pending; // entries already in the ring
        std::uint32_t flags;
        std::uint8_t enabled;
        bool deferred;
    };
    // The slots are indexed modulo 512, yet 511 pending entries already count as full: with 510
    // the visual is still taken, with 511 it is not. The other two rows each remove one condition,
    // the flag and then the ring's switch.
    const Case cases[] = {
        {"room for one more", 510, Flags::SpawnedCopy, 1, true},
        {"full ring", 511, Flags::SpawnedCopy, 1, false},
        {"not a spawned copy", 0, 0, 1, false},
        {"ring disabled", 0, Flags::SpawnedCopy, 0, false},
    };
    for (const Case& c : cases) {
        // Empties the ring of the previous case so that pending entries count from zero. With the
        // counter fixed at 100, a wait of four frames must read 104.
        ring->DrainAll();
        ring->frameCounter = 100;
        ring->enabled = c.enabled;
        for (std::uint64_t i = 0; i < c.pending; ++i)
            ASSERT_TRUE(ring->Push(nullptr, 1000));
        GameObject& object = builder.Object(ShownFlags | c.flags);
        // Noted before the destruction, since the object cannot be read afterwards. Only the
        // address is compared with the ring's slot.
        Engine::Render::ObjectVisual* visual = object.visual;
        ASSERT_NE(visual, nullptr);
        World::DestroyObject(&object, 0);
        EXPECT_FALSE(IsLiveObject(&object)) << c.name;
        EXPECT_EQ(ring->Pending(), c.pending + (c.deferred ? 1 : 0)) << c.name;
        EXPECT_EQ(ring->deferAll, 0) << c.name << ": put back after the destruction";
        if (c.deferred) {
            // Adding 511 modulo 512 steps one slot back from the head without going below zero; a
            // head of 0 gives slot 511. That is the entry pushed last.
            const auto& slot = ring->slots[(ring->head + 511) % 512];
            EXPECT_EQ(slot.visual, visual) << c.name;
            EXPECT_EQ(slot.releaseFrame, 104u) << c.name;
        }
    }
    // The last case left the ring switched off.
    ring->enabled = 1;
}

TEST(DestroyObject, TheEndOfFrameFreesDeferredVisualsFromTheFourthFrameOn) {
    WorldBuilder builder;
    DeferredRingScope ring;
    GameObject& object = builder.Object(ShownFlags | Flags::SpawnedCopy);
    World::DestroyObject(&object, 0);
    ASSERT_EQ(ring->Pending(), 1u);
    // The visual is due four frames after the destruction, so draining one, two or three frames
    // later must leave it pending.
    for (int frame = 1; frame <= 3; ++frame) {
        ++ring->frameCounter;
        ring->Drain();
        EXPECT_EQ(ring->Pending(), 1u) << "frame " << frame;
    }
    ++ring->frameCounter;
    ring->Drain();
    EXPECT_EQ(ring->Pending(), 0u);
    // One push and one removal would leave both indices at 1 if they only moved forward. A drained
    // ring starts again at 0.
    EXPECT_EQ(ring->head, 0u);
    EXPECT_EQ(ring->tail, 0u);
}

// A group of part objects sharing one parts record, each holding one use.
struct PartGroup {
    vur::ziz::PartsRecord* record;
    std::vector<GameObject*> members;

    // The order matters: the record is built from the finished member list, and the pointer to it
    // must be set before the object enters the world, because entering takes the use. A member
    // without the PartsRecord flag is listed in the record but holds no use of it.
    PartGroup(WorldBuilder& builder, const std::vector<std::uint32_t>& flags) {
        for (std::uint32_t f : flags)
            members.push_back(&builder.Object(f | Flags::Behaviour).Get());
        record = &builder.PartsRecordOf(members);
        for (GameObject* o : members) {
            if (o->flagWord & Flags::PartsRecord)
                o->resourceSlots.partsRecord = record;
            builder.World().AddObject(o, true); // takes a use of the record
        }
    }
};

TEST(DestroyObject, TheLastPartDestroysItsGroupUpToTheFirstObjectThatIsNoPart) {
    WorldBuilder builder;
    DeferredRingScope ring;
    constexpr std::uint32_t Part = Flags::PartObject | Flags::PartsRecord;
    // Two parts, an object that is no part, then another part. The last one shows that the walk
    // ends at the gap and does not just skip it.
    PartGroup group(builder, {Part | ShownFlags | Flags::SpawnedCopy, Part | ShownFlags, 0, Part});
    group.record->useCount = 1; // the first part holds the last use
    // The count was lowered by hand, so these two must not hold a use any more. With pointer and
    // flag gone, the first part is the only holder left, in agreement with the count of 1.
    for (GameObject* o : {group.members[1], group.members[3]})
        o->resourceSlots.partsRecord = nullptr, o->flagWord &= ~Flags::PartsRecord;
    Engine::Render::ObjectVisual* childVisual = group.members[1]->visual;

    // The first part is taken out of the world by hand while the second stays listed. That the
    // second is missing from the list afterwards is the work of the group's destruction.
    builder.World().RemoveObject(group.members[0]);
    World::DestroyObject(group.members[0], 0);
    EXPECT_FALSE(IsLiveObject(group.members[0]));
    EXPECT_FALSE(IsLiveObject(group.members[1]));
    EXPECT_FALSE(World::ListHolds(builder.World().objects, group.members[1]));
    EXPECT_TRUE(IsLiveObject(group.members[2])) << "not a part: the walk stops here";
    EXPECT_TRUE(IsLiveObject(group.members[3]));
    // The record is searched for by address among the owned ones, because its pointer must not be
    // followed once it may be freed.
    const auto& groups = Engine::Resource::TypedRecords().objectGroups;
    EXPECT_TRUE(std::none_of(groups.begin(), groups.end(), [&](const auto& owned) {
        return owned.get() == group.record;
    })) << "the record went with its last use";
    // The second part was made without SpawnedCopy, and by itself its visual would not wait. It
    // does here because deferAll applies while the first part is being destroyed. The child's
    // visual in slot 1 shows that the first part's was pushed before it.
    ASSERT_EQ(ring->Pending(), 2u) << "the part destroyed inside a deferring destruction defers too";
    EXPECT_EQ(ring->slots[1].visual, childVisual);
    EXPECT_EQ(ring->deferAll, 0);
}

// Parts listed in a world other than the current one (a pack world: their home) leave it too, so that a
// later walk of that world (its detachment, its unload) never meets them.
TEST(DestroyObject, ThePartsOfAGroupLeaveTheirHomeWorldWithIt) {
    WorldBuilder builder;
    constexpr std::uint32_t Part = Flags::PartObject | Flags::PartsRecord;
    vur::ziz::WorldContainer& home = builder.OtherWorld();
    std::vector<GameObject*> members;
    for (int i = 0; i < 3; ++i)
        members.push_back(&builder.Object(Part | Flags::Behaviour).Get());
    vur::ziz::PartsRecord& record = builder.PartsRecordOf(members);
    for (GameObject* o : members) {
        o->resourceSlots.partsRecord = &record;
        // The home world leads the destruction to the right lists. These objects are not entered
        // in the current world, so a removal from there alone would leave home with pointers to
        // destroyed parts.
        o->homeWorld = &home;
        home.AddObject(o, true); // takes a use of the record
    }
    // Three objects entered, three uses taken. Lowering the count to 1 lets the first destruction
    // act as the last one while the other parts are still alive.
    ASSERT_EQ(record.useCount, 3);
    record.useCount = 1; // the first part holds the last use

    home.RemoveObject(members[0]);
    World::DestroyObject(members[0], 0);
    for (GameObject* o : {members[1], members[2]}) {
        EXPECT_FALSE(IsLiveObject(o));
        EXPECT_FALSE(World::ListHolds(home.objects, o)) << "destroyed with its group, out of its home world";
    }
}

TEST(DestroyObject, APartThatIsNotTheLastUserOnlyGivesItsUseBack) {
    WorldBuilder builder;
    constexpr std::uint32_t Part = Flags::PartObject | Flags::PartsRecord;
    PartGroup group(builder, {Part, Part});
    ASSERT_EQ(group.record->useCount, 2);
    // The count goes from 2 to 1, so the members are not walked. The remaining part keeps its
    // pointer because the record is still there.
    World::DestroyObject(group.members[0], 0);
    EXPECT_TRUE(IsLiveObject(group.members[1]));
    EXPECT_EQ(group.record->useCount, 1);
    EXPECT_EQ(group.members[1]->resourceSlots.partsRecord, group.record);
}

TEST(DestroyObject, AnObjectDestroyedByItsOwnHandlerIsNotTouchedAgain) {
    WorldBuilder builder;
    // exchange opens the gate and returns the earlier state in one step, so it can be stored back
    // at the end.
    const bool gate = Engine::AI::ScriptEventGate().exchange(true);
    GameObject& self = builder.Object(Flags::Behaviour | Flags::TriangleSets).Enter();
    GameObject& other = builder.Object().Enter();
    // One binding is shared by both objects and entered in the record of each, so destroying
    // either side breaks it and calls the sender.
    auto binding = std::make_shared<Objects::Binding>(
        Objects::Binding{Objects::TokenOf(&self), Objects::TokenOf(&other), 0});
    for (GameObject* o : {&self, &other})
        Objects::Allocation::Of(o).bindings.push_back(binding);

    // The handler that hears the binding break destroys the object itself and leaves a contact naming it.
    static GameObject* destroyed;
    // A static can be used inside the handler without a capture.
    static vur::ziz::WorldContainer* world;
    destroyed = &self;
    world = &builder.World();
    // Runs in the middle of the outer destruction: it destroys the same object completely and then
    // adds a contact that names it. Had the outer call gone on to remove the object's contacts,
    // this one would be gone too, so finding it at the end proves that the outer call stopped.
    Objects::SetBindingEventSender([](GameObject*, std::uint32_t) {
        World::DestroyObject(destroyed, 0);
        Engine::Collision::Contact contact;
        contact.objectA = destroyed;
        world->contacts.push_back(contact);
    });
    World::DestroyObject(&self, 0);
    // The handler works on this test's objects, so it must be taken out before another test breaks
    // a binding.
    Objects::SetBindingEventSender(nullptr);
    Engine::AI::ScriptEventGate().store(gate);

    EXPECT_FALSE(IsLiveObject(&self));
    ASSERT_EQ(builder.World().contacts.size(), 1u) << "the outer destruction stopped after the handler";
    // The contact names a destroyed object and must not stay in the world for later code to
    // follow.
    builder.World().contacts.clear();
}

// A world's objects destroyed in bulk: other live objects let go of them and an instance goes once no live
// object holds it, as when each is destroyed alone.
TEST(DestroyObject, ObjectsDestroyedInBulkAreForgottenAndTheirInstancesReleasedAtTheEnd) {
    WorldBuilder builder;
    Engine::Resource::GameResourceLoader loader(nullptr);
    Engine::AI::Model* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
    // Starts above the number of instances, so the model is not used up along the way. One
    // released instance leaves 4, two would leave 3.
    model->useCount = 5;
    Engine::AI::Instance* instances[2];
    for (Engine::AI::Instance*& instance : instances) {
        instance = loader.Adopt(Engine::AI::NewInstance());
        instance->loader = &loader;
        instance->model = model;
    }
    constexpr std::uint32_t Scripted = Flags::Behaviour | Flags::Scripted;
    GameObject& b = builder.Object(Scripted).Enter();
    GameObject& c = builder.Object(Scripted).Enter();
    GameObject& d = builder.Object(Scripted).Enter();
    // Both holders of the first instance are destroyed, while the second instance is shared with
    // the survivor. One instance must go and the other must stay.
    b.aiInstance = c.aiInstance = instances[0];
    d.aiInstance = instances[1];
    // A survivor in another world: it shares the second instance and names two of the objects.
    vur::ziz::WorldContainer& other = builder.OtherWorld();
    GameObject& survivor = builder.Object(Scripted).Get();
    survivor.homeWorld = &other;
    // Being listed in the other world keeps the survivor out of this bulk destruction, although
    // its pointers to the destroyed objects still have to be cleared.
    other.AddObject(&survivor, true);
    survivor.aiInstance = instances[1];
    // The entry naming the survivor itself has to remain. Entries for destroyed objects become
    // null, so the list keeps its length and its order.
    survivor.childObjects = {&b, &survivor};
    // Runs parallel to childObjects, entry for entry, and so needs the same length.
    survivor.resolvedChildren.resize(2);
    survivor.animation.partList.parts = {&c};

    World::DestroyListedObjects(builder.World(), nullptr, nullptr);
    for (GameObject* o : {&b, &c, &d})
        EXPECT_FALSE(IsLiveObject(o));
    EXPECT_FALSE(loader.Owns(instances[0])) << "no live holder is left";
    EXPECT_TRUE(loader.Owns(instances[1])) << "the survivor still holds it";
    EXPECT_EQ(model->useCount, 4);
    EXPECT_EQ(survivor.childObjects, (std::vector<GameObject*>{nullptr, &survivor}));
    EXPECT_EQ(survivor.animation.partList.parts, (std::vector<GameObject*>{nullptr}));
}

TEST(DestroyObject, AnAiInstanceGoesWithItsLastHolder) {
    WorldBuilder builder;
    Engine::Resource::GameResourceLoader loader(nullptr);
    Engine::AI::Model* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
    model->useCount = 5;
    Engine::AI::Instance* instance = loader.Adopt(Engine::AI::NewInstance());
    instance->loader = &loader;
    instance->model = model;
    // Neither object is entered in a world, so an instance's holder counts by being alive and not
    // by being listed.
    GameObject& first = builder.Object(Flags::Behaviour | Flags::Scripted);
    GameObject& second = builder.Object(Flags::Behaviour | Flags::Scripted);
    first.aiInstance = second.aiInstance = instance;

    // The second object still holds the instance, so nothing is released yet. Its own destruction
    // finds no other holder, frees the instance and takes one use from the model, from 5 to 4.
    World::DestroyObject(&first, 0);
    EXPECT_TRUE(loader.Owns(instance));
    EXPECT_EQ(second.aiInstance, instance);
    World::DestroyObject(&second, 0);
    EXPECT_FALSE(loader.Owns(instance));
    EXPECT_EQ(model->useCount, 4);
}

TEST(DestroyObject, ThePlayerObjectLeavesItsScriptSlot) {
    WorldBuilder builder;
    const Engine::AI::DesignatedObjects saved = Engine::AI::Designated;
    // Each slot is tried in turn with 77 in the other one. If both slots were cleared together,
    // the 77 would be lost.
    for (int slot = 0; slot < 2; ++slot) {
        GameObject& object = builder.Object();
        const std::uint32_t token = Objects::TokenOf(&object);
        Engine::AI::Designated.slot[slot] = token;
        Engine::AI::Designated.slot[1 - slot] = 77;
        World::DestroyObject(&object, 0);
        EXPECT_EQ(Engine::AI::Designated.slot[slot], 0u) << slot;
        EXPECT_EQ(Engine::AI::Designated.slot[1 - slot], 77u) << slot;
    }
    Engine::AI::Designated = saved;
}

TEST(DestroyObject, ContactRecordsNamingTheObjectGoAndTheOthersStay) {
    WorldBuilder builder;
    GameObject& a = builder.Object();
    GameObject& b = builder.Object();
    GameObject& c = builder.Object();
    GameObject& x = builder.Object(Flags::TriangleSets);
    GameObject& y = builder.Object();
    auto& contacts = builder.World().contacts;
    // The destroyed object is the second of the first pair and the first of the second pair, so
    // both sides of a contact have to be compared. The third pair names it on neither side.
    for (auto [first, second] : {std::pair{&a, &x}, std::pair{&x, &b}, std::pair{&c, &y}}) {
        Engine::Collision::Contact contact;
        contact.objectA = first;
        contact.objectB = second;
        contacts.push_back(contact);
    }
    World::DestroyObject(&x, 0);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].objectA, &c);
    EXPECT_EQ(contacts[0].objectB, &y);
}

TEST(DestroyObject, TheVolumeLeavesTheBroadPhaseSoNothingKeepsItsAddress) {
    WorldBuilder builder;
    constexpr std::uint32_t KeepsContacts = 0x20;
    GameObject& doomed = builder.BoxAt(0, 0, 0, 1, KeepsContacts);
    GameObject& neighbour = builder.BoxAt(1, 0, 0, 1, KeepsContacts);
    vur::ziz::WorldContainer& world = builder.World();
    world.EnsureInBroadphase(&doomed);
    world.EnsureInBroadphase(&neighbour);
    // The update is what pairs the two boxes. Without the contact checked next, the empty list
    // after the destruction would prove nothing.
    World::Broadphase::Update(&world);
    ASSERT_EQ(neighbour.contacts, std::vector<GameObject*>{&doomed});

    // Destroyed the way a script native does it: without leaving the world's lists first.
    World::DestroyObject(&doomed, 0);
    EXPECT_TRUE(neighbour.contacts.empty());
    // The address may sit in the slot table and in the end points of each axis. Both are searched,
    // since a later update could follow it from either.
    EXPECT_EQ(std::count(world.broadphase.slots.begin(), world.broadphase.slots.end(), &doomed), 0);
    for (const auto& axis : world.broadphase.endpoints)
        for (const auto& endpoint : axis)
            EXPECT_NE(endpoint.object, &doomed);
    // Another update must run without the destroyed volume; a leftover end point could bring the
    // contact back.
    World::Broadphase::Update(&world);
    EXPECT_TRUE(neighbour.contacts.empty());
}

TEST(DestroyObject, OtherObjectsForgetTheDestroyedOne) {
    WorldBuilder builder;
    GameObject& doomed = builder.Object();
    GameObject& holder = builder.Object();
    // Prepares the holder's child lists at two entries; the lines below then put the doomed object
    // into them by hand.
    holder.SetChildTransformCount(2, true);
    holder.childObjects = {&doomed, nullptr};
    holder.resolvedChildren = {&doomed.worldTransform, nullptr};
    holder.childrenOwner = &doomed;
    holder.childIndexCopy = {1, 2};
    holder.animation.partList.parts = {&doomed, &holder};
    holder.animation.savedPartList.parts = {&doomed};
    World::DestroyObject(&doomed, 0);
    // Entries are set to null and not erased, so the other entries keep their positions. The index
    // copy is different: it is emptied completely, together with the pointer to the children's
    // owner.
    EXPECT_EQ(holder.childObjects, (std::vector<GameObject*>{nullptr, nullptr}));
    EXPECT_EQ(holder.resolvedChildren[0], nullptr);
    EXPECT_EQ(holder.childrenOwner, nullptr);
    EXPECT_TRUE(holder.childIndexCopy.empty());
    EXPECT_EQ(holder.animation.partList.parts, (std::vector<GameObject*>{nullptr, &holder}));
    EXPECT_EQ(holder.animation.savedPartList.parts, std::vector<GameObject*>{nullptr});
}

TEST(DestroyObject, AWorldUnloadDestroysItsObjectsThroughTheDestruction) {
    WorldBuilder builder;
    DeferredRingScope ring;
    // By their flags both visuals qualify for the ring, so a single pending entry means that only
    // this object was destroyed by the unload.
    builder.Object(ShownFlags | Flags::SpawnedCopy).Enter();
    GameObject& part = builder.Object(ShownFlags | Flags::SpawnedCopy | Flags::PartObject).Enter();
    vur::ziz::WorldContainer::Unload(&builder.World());
    EXPECT_EQ(ring->Pending(), 1u) << "a part object goes with its parent, not on its own";
    EXPECT_TRUE(Objects::IsLive(&part));
    // Goes further than unloading one container: it empties the ring without waiting for the
    // fourth frame, and the part that was still alive is destroyed too, so the registry holds no
    // object.
    World::UnloadCurrentWorld();
    EXPECT_EQ(ring->Pending(), 0u) << "the world unload frees every pending visual";
    EXPECT_EQ(Objects::SlotCount(), 0u);
}

} // namespace
