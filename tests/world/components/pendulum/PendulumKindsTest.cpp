// The steps of the spring offset (19), the pendulum attachment (22), the bone pendulums (33) and the swing
// set (34) on small attached chains, bone lists and pushing contacts.
#include "world/components/pendulum/PendulumKinds.h"
#include "render/InterpolationBlend.h"
#include "resources/Handles.h"
#include "support/ModifierRecords.h"
#include "support/PendulumSections.h"
#include "support/SessionSounds.h"
#include "support/TransformFixtures.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/pendulum/SpringOffset.h"
#include "world/components/wind/Wind.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// CreatePayload may already read the owner: the spring offset gets its rest offset from the local
// translation at this point. The object must be placed and attached before this call. The pendulum
// kinds also need RebindModifier before they are stepped.
C::Modifier* AddKind(GameObject& owner, std::uint32_t kind) {
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    m->kind = kind;
    m->owner = &owner;
    EXPECT_TRUE(C::CreatePayload(&owner, m));
    return m;
}

Vec3 Position(const GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

TEST(PendulumKinds, SpringOffsetOutsideItsBoxRestsOnTheBoxFace) {
    WorldBuilder world(1);
    // The parent sits unturned at the origin, so local and world positions of the child are the
    // same numbers and can be compared directly further down.
    auto chain = AttachedChain(world, {{0, 0, 0}, {2, 1, 1}});
    C::Modifier* m = AddKind(*chain[1], 19);
    auto& spring = *C::PayloadAs<C::SpringOffset>(*m);
    ExpectNear(spring.restOffset, {2, 1, 1}, "rest offset from the local translation");
    // The rest point lies beyond the box's +x face, where the object starts.
    spring.restOffset = {5, 1, 1};
    // Twenty steps of 1/30 s let the spring pull for two thirds of a second towards x = 5. The
    // clamp has to win on each of them, so x is checked inside the loop and not just at the end.
    for (int step = 0; step < 20; ++step) {
        C::UpdateKind19(spring, *chain[1], 1.0f / 30.0f, false);
        const Vec3 local = chain[1]->localTransform.matrix.Translation();
        ASSERT_FLOAT_EQ(local.x, 2.0f) << "clamped to the box maximum, step " << step;
        ASSERT_GE(local.z, 0.0f);
        ASSERT_LE(local.z, 1.0f) << "gravity pulls it down to the box floor";
        ExpectNear(Position(*chain[1]), local, "world follows the clamped local position");
    }
    EXPECT_EQ(spring.stateValid, 1);
}

TEST(PendulumKinds, SpringOffsetStartsAtRestAndLagsBehindAMovingParent) {
    WorldBuilder world(1);
    auto chain = AttachedChain(world, {{0, 0, 0}, {1, 1, 1}});
    C::Modifier* m = AddKind(*chain[1], 19);
    auto& spring = *C::PayloadAs<C::SpringOffset>(*m);
    // With gravity on, the object would sag at once and the check for standing still at the rest
    // point would fail.
    spring.gravity[2] = 0.0f;
    // The first step after binding has no velocity: at its rest point without gravity nothing moves.
    C::UpdateKind19(spring, *chain[1], 0.05f, false);
    ExpectNear(Position(*chain[1]), {1, 1, 1}, "at rest");

    // Moving the parent by 0.5 moves the rest point from x = 1 to x = 1.5. One step must end
    // strictly between the two, since the spring closes part of the gap and does not snap to it.
    // The flag is set by hand because the matrix is edited directly.
    chain[0]->worldTransform.matrix.SetTranslation({0.5f, 0, 0});
    chain[0]->worldTransform.flags.hasTranslation = 1;
    C::UpdateKind19(spring, *chain[1], 0.05f, false);
    const float x = Position(*chain[1]).x;
    EXPECT_GT(x, 1.0f) << "pulled along";
    EXPECT_LT(x, 1.5f) << "but lagging behind its rest point";

    // A dead parent leaves everything as it was.
    const auto before = chain[1]->worldTransform;
    // The copy is taken after the last good step, so the spring is still short of its rest point.
    // A step that went on using the parent would move the object and show up in the comparison.
    Engine::World::Objects::Unregister(chain[0]);
    C::UpdateKind19(spring, *chain[1], 0.05f, false);
    EXPECT_TRUE(SameMatrix(chain[1]->worldTransform, before));
}

TEST(PendulumKinds, PendulumAttachmentSkipsTheStepAfterEachPreparationThenSwings) {
    WorldBuilder world(1);
    auto chain = AttachedChain(world, {{0, 0, 10}, {1, 0, 10}});
    GameObject& bob = *chain[1];
    C::Modifier* m = AddKind(bob, 22);
    // Re-binding prepares the pendulum: it records the token of the owner it hangs from and picks
    // the aim axis. From the bob at (1, 0, 10) to the owner at (0, 0, 10) the offset is (-1, 0,
    // 0), so the axis is 0 (x) and the negative side sets aimAway.
    C::RebindModifier(&bob, m);
    auto& pendulum = *C::PayloadAs<C::PendulumAttachment>(*m);
    EXPECT_EQ(pendulum.anchorToken, Engine::World::Objects::TokenOf(chain[0]));
    // The owner lies along -x from the bob.
    EXPECT_EQ(pendulum.constraint.aimAxis, 0);
    EXPECT_EQ(pendulum.constraint.aimAway, 1);

    C::UpdateKind22(pendulum, bob, 0.05f, false);
    ExpectNear(Position(bob), {1, 0, 10}, "the first step after binding is skipped");
    C::UpdateKind22(pendulum, bob, 0.05f, false);
    EXPECT_LT(Position(bob).z, 10.0f) << "then it falls";
    // The bob starts 1 away from its owner, and the fall must keep that distance. It moves along
    // an arc around the owner and does not drop straight down.
    EXPECT_NEAR(Engine::Math::Length3(Position(bob) - Position(*chain[0])), 1.0f, 1e-5f) << "on its rod";
    // The owner is not turned, so the difference between the two positions equals the local
    // translation. With a turned owner it would have to be taken into the owner's frame first.
    ExpectNear(bob.localTransform.matrix.Translation(), Position(bob) - Position(*chain[0]), "local follows");

    // A new owner prepares the pendulum again and skips one more step.
    GameObject& other = world.Object(0x2000).At(0, 0, 20).Enter().Get();
    other.worldTransform.flags.hasTranslation = 1;
    // Both links are changed together. The pendulum looks at attachParent, as the next test shows,
    // so changing parent alone would not count as a new owner.
    bob.parent = bob.attachParent = &other;
    // Local is the world transform times the inverse of the new owner's, which keeps the bob where
    // it stands. The old local transform was relative to the first owner and would place the bob
    // elsewhere.
    bob.localTransform =
        Engine::World::Compose(bob.worldTransform, Engine::World::Inverse(other.worldTransform));
    const Vec3 held = Position(bob);
    // The update sees that the stored token no longer names the owner, binds again and spends this
    // step on it. That is why the position is held and the token is already the new one.
    C::UpdateKind22(pendulum, bob, 0.05f, false);
    ExpectNear(Position(bob), held, "skipped after the owner changed");
    EXPECT_EQ(pendulum.anchorToken, Engine::World::Objects::TokenOf(&other));
}

// The pendulum hangs from the object it is attached to, even when its first parent is another one.
TEST(PendulumKinds, PendulumAttachmentHangsFromItsAttachmentOwner) {
    WorldBuilder world(1);
    auto chain = AttachedChain(world, {{0, 0, 10}, {1, 0, 10}});
    GameObject& bob = *chain[1];
    GameObject& other = world.Object(0x2000).At(5, 5, 0).Enter().Get();
    other.worldTransform.flags.hasTranslation = 1;
    // From here the two links disagree: parent names the other object, while attachParent still
    // names the first object of the chain.
    bob.parent = &other;
    C::Modifier* m = AddKind(bob, 22);
    C::RebindModifier(&bob, m);
    auto& pendulum = *C::PayloadAs<C::PendulumAttachment>(*m);
    EXPECT_EQ(pendulum.anchorToken, Engine::World::Objects::TokenOf(chain[0]));
    // One step is skipped after binding and two swing. If the update compared its token with
    // parent, it would bind again on each step, skip each one and never leave z = 10.
    for (int i = 0; i < 3; ++i)
        C::UpdateKind22(pendulum, bob, 0.05f, false);
    EXPECT_EQ(pendulum.anchorToken, Engine::World::Objects::TokenOf(chain[0])) << "never bound again";
    EXPECT_LT(Position(bob).z, 10.0f) << "it swings";
    EXPECT_NEAR(Engine::Math::Length3(Position(bob) - Position(*chain[0])), 1.0f, 1e-5f) << "on its rod";
}

// A wind registry of the test's own, with the previous one put back afterwards.
struct OwnWindRegistry {
    // The current registry is copied before the shutdown, while it can still be read. The Init
    // that follows gives the test a registry of its own.
    OwnWindRegistry()
        : had(Engine::FX::Wind::IsInitialized()),
          saved(Engine::FX::Wind::CurrentRegistry()
                    ? new Engine::FX::Wind::Registry(*Engine::FX::Wind::CurrentRegistry())
                    : nullptr) {
        Engine::FX::Wind::Shutdown(nullptr);
        Engine::FX::Wind::Init();
    }
    // Ownership of the copy passes to Shutdown if a registry was initialised before. If there was
    // none, Shutdown gets null and the unique pointer frees whatever it still holds.
    ~OwnWindRegistry() { Engine::FX::Wind::Shutdown(had ? saved.release() : nullptr); }
    bool had;
    std::unique_ptr<Engine::FX::Wind::Registry> saved;
};

// The wind at the top of the pendulum's chain pushes it (scaled by its factor), and the other way while
// rewinding: one step from the same start, with and without wind.
TEST(PendulumKinds, PendulumIsPushedByTheWindAtItsChainTopAndTheOtherWayWhileRewinding) {
    for (const bool rewinding : {false, true}) {
        // Indexed by windy: entry 0 is the calm run and entry 1 the windy one. The stored value is
        // the bob's y coordinate, the axis along which the controller's force acts.
        float x[2] = {};
        for (const bool windy : {false, true}) {
            // Declared before the world so that it is destroyed after it. The objects are gone by
            // the time the previous registry is put back.
            OwnWindRegistry registry;
            WorldBuilder world(1);
            auto chain = AttachedChain(world, {{0, 0, 10}, {1, 0, 10}});
            GameObject& bob = *chain[1];
            GameObject& source = world.Object(0x2000).Enter().Get();
            auto controller = std::make_shared<Engine::FX::Wind::Controller>();
            controller->ownerToken = Engine::World::Objects::TokenOf(&source);
            // The calm run has the same controller, receiver and record with a force of 0. The two
            // runs then differ in the force alone and not in how the world was set up.
            controller->force = {0, windy ? 1.0f : 0.0f, 0};
            // The wind is sampled at the top of the pendulum's follow chain.
            const auto top = C::FollowChainTop(bob, false);
            // The receiver has to go on the object at the top of the chain, where the pendulum
            // samples the wind. Without such an object there would be nothing to attach it to, so
            // the test stops here.
            ASSERT_NE(top, nullptr);
            top->windReceiver = std::make_shared<Engine::FX::Wind::Receiver>();
            top->windReceiver->slots[0] = controller;
            AttachRecord(source, 27, 0, controller);
            C::Modifier* m = AddKind(bob, 22);
            C::RebindModifier(&bob, m);
            auto& pendulum = *C::PayloadAs<C::PendulumAttachment>(*m);
            // Set after re-binding and before the first step. The factor scales the wind's push,
            // so this doubles it and makes the sideways difference between the two runs easier to
            // see.
            pendulum.constraint.windFactor = 2.0f;
            C::UpdateKind22(pendulum, bob, 0.05f, rewinding); // the step skipped after binding
            C::UpdateKind22(pendulum, bob, 0.05f, rewinding);
            x[windy] = Position(bob).y;
            top->windReceiver.reset();
        }
        if (rewinding)
            EXPECT_LT(x[1], x[0]) << "pushed along -x while rewinding";
        else
            EXPECT_GT(x[1], x[0]) << "pushed along +x";
    }
}

// An object with an initial transform turns from that one, not from where it is now: two pendulums alike
// but for the initial transform one of them carries end their step turned differently.
TEST(PendulumKinds, PendulumTurnsFromItsInitialTransformWhenItHasOne) {
    Engine::World::TransformValue rotation[2];
    for (const bool initial : {false, true}) {
        WorldBuilder world(1);
        auto chain = AttachedChain(world, {{0, 0, 10}, {1, 0, 10}});
        GameObject& bob = *chain[1];
        if (initial) {
            // The flag and the transform belong together, since the flag is what says that the
            // object carries an initial transform. The transform keeps the bob's position and adds
            // a turn of 1 about z, so the two runs differ in where the turn starts and not in
            // place.
            bob.flagWord |= vur::ziz::ObjectFlags::InitialTransform;
            bob.initialTransform = Placement({0, 0, 1}, 1.0f, Position(bob));
        }
        C::Modifier* m = AddKind(bob, 22);
        C::RebindModifier(&bob, m);
        auto& pendulum = *C::PayloadAs<C::PendulumAttachment>(*m);
        C::UpdateKind22(pendulum, bob, 0.05f, false); // the step skipped after binding
        C::UpdateKind22(pendulum, bob, 0.05f, false);
        rotation[initial] = bob.worldTransform;
    }
    EXPECT_FALSE(SameMatrix(rotation[0], rotation[1]));
}

TEST(PendulumKinds, PendulumAttachmentWithoutAnOwnerIsSwitchedOffAtRebinding) {
    WorldBuilder world(1);
    GameObject& loose = world.Object(0x2000).Enter().Get();
    C::Modifier* m = AddKind(loose, 22);
    // Re-binding finds no owner to hang from and suspends the modifier instead of failing, so a
    // pendulum on a loose object is legal.
    C::RebindModifier(&loose, m);
    EXPECT_TRUE(m->flags & C::ModifierSuspended);
}

TEST(PendulumKinds, BonePendulumsSwingTheirBonesAndLeaveBonesOutOfRange) {
    WorldBuilder world(0);
    GameObject& owner = BoneOwner(world, 2);
    // The list still holds two transforms while the count says one. The limit that matters is the
    // count, and the second transform can still be read at the end to show that nobody wrote to
    // it.
    owner.childTransformCount = 1; // the second bone is beyond the bone count
    C::Modifier* m = AddKind(owner, 33);
    auto& elements = *C::PayloadAs<std::vector<C::BonePendulum>>(*m);
    elements.resize(2);
    elements[0].restTransform = Placement({0, 0, 1}, 0.0f, {1, 0, 0});
    elements[1].boneIndex = 1;
    elements[1].restTransform = Placement({0, 0, 1}, 0.0f, {0, 1, 0});
    // Binding puts the bone on its rest transform and takes the rod length from that transform's
    // distance to the origin, here 1 for (1, 0, 0). The second element's bone index of 1 is not
    // below the count of 1, so that element is passed over.
    C::RebindModifier(&owner, m);
    ExpectNear(owner.childTransforms[0].matrix.Translation(), {1, 0, 0}, "bone at its rest transform");
    EXPECT_FLOAT_EQ(elements[0].constraint.rodLength, 1.0f);

    // One step is enough for the bone to fall. Unlike the pendulum attachment, bone pendulums do
    // not skip the first step after binding.
    C::UpdateKind33(elements, owner, 0.05f, false);
    const Vec3 bone = owner.childTransforms[0].matrix.Translation();
    EXPECT_LT(bone.z, 0.0f) << "the bone falls";
    EXPECT_NEAR(Engine::Math::Length3(bone), 1.0f, 1e-5f);
    // The untouched bone still equals a default transform. Binding it would have moved it to (0,
    // 1, 0).
    EXPECT_TRUE(SameMatrix(owner.childTransforms[1], Engine::World::TransformValue{}))
        << "never stepped or bound";
}

TEST(PendulumKinds, SpawnedCopiesAreDeepAndShareTheSwingChildren) {
    WorldBuilder world(1);
    GameObject& source = world.Object(0x2000).Enter().Get();
    GameObject& child = world.Object(0).Enter().Get();
    // The reference stays good when the swing set is added below, because the modifier list stores
    // pointers and the payload is not kept inside the list.
    auto& pendulum = *C::PayloadAs<C::PendulumAttachment>(*AddKind(source, 22));
    pendulum.constraint.limits.resize(2);
    // An arbitrary marker, not the token of an object here. Finding 77 in the copy shows that
    // copying takes the field over as it is and does not bind the pendulum again.
    pendulum.anchorToken = 77;
    auto& set = *C::PayloadAs<C::SwingSet>(*AddKind(source, 34));
    set.elements.resize(1);
    set.elements[0].child = Engine::Resource::References::AcquireByObject(&child);

    GameObject& copy = world.Object(0x2000).Enter().Get();
    C::CopyModifiers(&copy, &source, 0.0f);
    ASSERT_EQ(copy.modifiers.size(), 2u);
    auto& copied = *C::PayloadAs<C::PendulumAttachment>(*copy.modifiers[0]);
    // Different addresses show that the copy has a payload of its own, so stepping or releasing
    // one does not touch the other. The handle to the swing child is the exception, being shared
    // on purpose.
    EXPECT_NE(&copied, &pendulum);
    EXPECT_EQ(copied.constraint.limits.size(), 2u);
    EXPECT_EQ(copied.anchorToken, 77);
    EXPECT_TRUE(copy.modifiers[0]->flags & C::ModifierActive);
    const auto& copiedSet = *C::PayloadAs<C::SwingSet>(*copy.modifiers[1]);
    ASSERT_EQ(copiedSet.elements.size(), 1u);
    EXPECT_EQ(copiedSet.elements[0].child, set.elements[0].child) << "one handle, shared";
}

TEST(PendulumKinds, RebindingASwingSetStartsEachElementAtRest) {
    WorldBuilder world(1);
    GameObject& owner = world.Object(0x2000).Enter().Get();
    C::Modifier* m = AddKind(owner, 34);
    auto& set = *C::PayloadAs<C::SwingSet>(*m);
    set.elements.resize(1);
    // The rest transform is relative to the pivot. With the pivot at (1, 1, 1) and the rest at (0,
    // 0, -2), the element starts at (1, 1, -1), and its rod length is 2.
    set.elements[0].restTransform = Placement({0, 0, 1}, 0.0f, {0, 0, -2});
    set.elements[0].anchorTransform = Placement({0, 0, 1}, 0.0f, {1, 1, 1});
    // Leftovers from an earlier life of the set. Re-binding must free the sound slot, which an
    // instance of -1 marks, and reset the owner token to 0, the value of a set that was never
    // stepped.
    set.soundSlots[0] = {5, 6};
    set.ownerToken = 9;
    C::RebindModifier(&owner, m);
    ExpectNear(set.elements[0].worldTransform.matrix.Translation(), {1, 1, -1}, "rest under the pivot");
    EXPECT_FLOAT_EQ(set.elements[0].constraint.rodLength, 2.0f);
    EXPECT_EQ(set.soundSlots[0].instance, -1);
    EXPECT_EQ(set.ownerToken, 0u);
}

// A swing set with one element, whose pivot is at (0, 0, 5) and whose rest point is 1 below it, at
// (0, 0, 4). These are world positions: the owner also stands at (0, 0, 4), but its position is
// not added to the pivot's.
class SwingSets : public ::testing::Test {
protected:
    void SetUp() override {
        owner_.worldTransform.flags.hasTranslation = 1;
        set_ = C::PayloadAs<C::SwingSet>(*AddKind(owner_, 34));
        set_->soundId = 0x99;
        set_->soundThreshold = 1.0f;
        C::SwingSetElement element;
        element.restTransform = Placement({0, 0, 1}, 0.0f, {0, 0, -1});
        element.anchorTransform = Placement({0, 0, 1}, 0.0f, {0, 0, 5});
        set_->elements.push_back(element);
        // Must follow the push_back, since binding goes through the elements present and gives
        // them their rod length and starting transform. An element added afterwards would have
        // neither.
        C::RebindSwingSet(*set_);
    }
    // Places the contact exactly on the element's rest point, well inside its radius, and appends
    // it to the owner's contacts. The order of calls is the order in which the set meets the
    // contacts, and the sound test depends on it.
    GameObject& Pusher(float momentumX) {
        GameObject& contact = PushingContact(world_, {0, 0, 4}, {momentumX, 0, 0});
        owner_.contacts.push_back(&contact);
        return contact;
    }
    const C::SwingSetElement& Element() const { return set_->elements[0]; }

    // The world is declared before the owner reference because members are initialised in
    // declaration order and the owner is created from the world.
    WorldBuilder world_{1};
    GameObject& owner_ = world_.Object(0x2000).At(0, 0, 4).Enter().Get();
    C::SwingSet* set_ = nullptr;
};

TEST_F(SwingSets, ThreeContactsSoundAndTheFourthStaysSilentThreaded) {
    SessionSounds sound(1, {0x99});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    // A braced list is evaluated from left to right, so contacts[i] is also the i-th entry in the
    // owner's contact list. As arguments of a function call, the four could have been created in
    // any order.
    GameObject* contacts[] = {&Pusher(10), &Pusher(10), &Pusher(10), &Pusher(10)};
    // The set has room for three sounds, handed out from the back: the first contact gets slot 2,
    // the second slot 1 and the third slot 0. The fourth finds no free slot but still pushes the
    // element.
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    const std::vector<SessionSounds::Started> played = sound.Played();
    ASSERT_EQ(played.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(played[i].token, Engine::World::Objects::TokenOf(contacts[i]));
        EXPECT_EQ(played[i].category, 2);
        EXPECT_EQ(played[i].eventId, 0x99u);
    }
    // The last free slot is taken first.
    EXPECT_EQ(set_->soundSlots[2].objectToken,
              static_cast<std::int32_t>(Engine::World::Objects::TokenOf(contacts[0])));
    EXPECT_GT(Element().worldTransform.matrix.m[3][0], 0.0f) << "four pushes along +x";

    // Still pushing while their sounds play: nothing new.
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    EXPECT_EQ(sound.Played().size(), 3u);

    // The second contact's sound ends: its slot frees at the next step and it sounds again; the fourth
    // finds the slots full once more.
    sound.End(set_->soundSlots[1].instance);
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    ASSERT_EQ(sound.Played().size(), 4u);
    // Slot 1 belonged to the second contact. Contacts are met in list order: the first still has
    // its sound, so the second is the first one without a slot and takes the free one before the
    // fourth gets its turn.
    EXPECT_EQ(sound.Played()[3].token, Engine::World::Objects::TokenOf(contacts[1]));
}

TEST_F(SwingSets, WeakPushesMoveWithoutSoundAndARefusedSoundLeavesTheSlotFreeThreaded) {
    SessionSounds sound(1, {0x99});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    Pusher(0.1f);
    // Far above what a momentum of 0.1 can reach. The threshold decides about the sound and not
    // about the push itself.
    set_->soundThreshold = 1000.0f;
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    EXPECT_TRUE(sound.Played().empty());

    set_->soundThreshold = 1.0f;
    set_->soundId = 0x98; // the catalog refuses it
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    EXPECT_TRUE(sound.Played().empty());
    // An instance of -1 marks a free slot. A refused sound must not leave its slot taken, because
    // three such leftovers would fill the slots and keep later contacts silent.
    for (const auto& slot : set_->soundSlots)
        EXPECT_EQ(slot.instance, -1);
}

TEST_F(SwingSets, ContactsWithoutDynamicsOrOutsideTheRadiusDoNotPushThreaded) {
    SessionSounds sound(1, {0x99});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    // Stands on the element's rest point, so distance cannot be what rules it out. It lacks the
    // dynamics that PushingContact gives its objects.
    GameObject& still = world_.Object(0).At(0, 0, 4).Enter().Get();
    owner_.contacts.push_back(&still);
    PushingContact(world_, {5, 0, 4}, {100, 0, 0});
    // This contact is in the list and has a large momentum, but it is 5 away from the element at
    // (0, 0, 4). Distance alone rules it out.
    owner_.contacts.push_back(&PushingContact(world_, {5, 0, 4}, {100, 0, 0}));
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    ExpectNear(Element().worldTransform.matrix.Translation(), {0, 0, 4}, "hangs still");
    EXPECT_TRUE(sound.Played().empty());
    // After an undisturbed step the last two solved transforms are equal, so drawing anywhere
    // between them shows no movement.
    EXPECT_TRUE(SameMatrix(Element().previousWorldTransform, Element().worldTransform));
}

TEST_F(SwingSets, AChildHangsAtThePivotAndTheOwnerIsNeverMovedAsAChild) {
    // The child starts far from the pivot with a scale of its own. The update must replace its
    // position and turn but carry the scale of 2 over.
    GameObject& child = world_.Object(0).At(9, 9, 9).Scale(2, 2, 2).Enter().Get();
    set_->elements[0].child = Engine::Resource::References::AcquireByObject(&child);
    // The push tilts the element. Without it the element would hang straight down, and an
    // untouched child could pass the comparison of the third rows.
    Pusher(10);
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    ExpectNear(child.worldTransform.matrix.Translation(), {0, 0, 5}, "at the pivot");
    EXPECT_EQ(child.worldTransform.flags.hasScale, 1);
    ExpectNear(child.worldTransform.matrix.Scale(), {2, 2, 2}, "keeps its own scale");
    // The element hangs from the pivot, so its third row points up the rod; the child turns with it.
    ExpectNear(child.worldTransform.matrix.Axis(2), Element().worldTransform.matrix.Axis(2), "turns with it");
    ASSERT_EQ(C::SwingSetChildren(*set_).size(), 1u);

    // The pushing contact is still in the list, so the element goes on swinging. That the owner
    // stays put comes from the check against moving it, not from a set at rest.
    set_->elements[0].child = Engine::Resource::References::AcquireByObject(&owner_);
    const auto before = owner_.worldTransform;
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    EXPECT_TRUE(SameMatrix(owner_.worldTransform, before));
}

TEST_F(SwingSets, DrawingBlendsTheLastTwoSolvedTransformsOnlyWhileTheSnapshotIsTheSteppedOne) {
    Engine::Render::Interpolation::ObjectHistory& history = owner_.interpolation;
    // The snapshot is filled in before the steps because the update remembers the owner's token
    // and stamps as it runs. Drawing later compares the two sides. The stamps 3 and 9 are
    // arbitrary, but the second must not be 0, which stands for never stamped.
    history.hasHistory = 1;
    history.stampToken = Engine::World::Objects::TokenOf(&owner_);
    history.stampResync = 3;
    history.stampStep = 9;
    history.current.worldTransform = owner_.worldTransform;
    Pusher(10);
    // Two steps, so that both the previous and the current transform come from a solve with the
    // push acting. The check below makes sure they differ, because blending equal transforms would
    // prove nothing.
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    C::UpdateSwingSet(*set_, owner_, 0.05f, false);
    const C::SwingSetElement& element = Element();
    ASSERT_FALSE(Engine::World::SameMatrixAndFlags(element.previousWorldTransform, element.worldTransform))
        << "the push swings the element";
    Engine::World::TransformValue half;
    Engine::Render::Interpolation::BlendTransforms(half, element.previousWorldTransform,
                                                   element.worldTransform, 0.5f);
    const auto blended = C::TransformElements::ComposeElement(element, owner_.worldTransform, half);
    const auto last =
        C::TransformElements::ComposeElement(element, owner_.worldTransform, element.worldTransform);
    // The cases further down expect the unblended result. If the two results were alike, those
    // cases could not tell a blend from a fallback.
    ASSERT_FALSE(SameMatrix(blended, last));
    ExpectSamePlacement(Engine::World::EvaluateObjectEntry(*set_, 0, owner_, owner_.worldTransform, 0.5f),
                        blended);

    // The change is a plain function pointer. A lambda without captures converts to one, so each
    // case can work only on the owner and the set it is handed.
    struct Case {
        const char* what;
        void (*change)(GameObject&, C::SwingSet&);
    };
    // Each case breaks one condition for blending, and any single one must lead to the last solved
    // transform. The case with both stamps at 0 is the subtle one: the two sides agree there, so
    // comparing them is not enough and a stamp of 0 has to be refused on its own.
    const Case cases[] = {
        {"snapshot not enabled", [](GameObject& o, C::SwingSet&) { o.interpolation.hasHistory = 0; }},
        {"other snapshot token", [](GameObject& o, C::SwingSet&) { o.interpolation.stampToken += 4; }},
        {"first stamp moved on", [](GameObject& o, C::SwingSet&) { o.interpolation.stampResync = 4; }},
        {"second stamp moved on",
         [](GameObject& o, C::SwingSet&) { o.interpolation.stampStep = 10; }},
        {"never stamped",
         [](GameObject& o, C::SwingSet& set) { o.interpolation.stampStep = set.ownerStamps[1] = 0; }},
        {"never stepped", [](GameObject&, C::SwingSet& set) { set.ownerToken = 0; }},
        {"moved since the snapshot",
         [](GameObject& o, C::SwingSet&) { o.worldTransform.matrix.m[3][0] += 1.0f; }},
        {"flags changed since the snapshot",
         [](GameObject& o, C::SwingSet&) { o.worldTransform.flags.hasRotation ^= 1; }},
    };
    // Owner and set are both saved and put back after each case. Otherwise the first broken
    // condition would remain and hide whether the later ones are checked at all.
    const Engine::Render::Interpolation::ObjectHistory savedHistory = owner_.interpolation;
    const Engine::World::TransformValue savedWorld = owner_.worldTransform;
    const C::SwingSet savedSet = *set_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(owner_, *set_);
        // The expected value uses the owner's transform after the change. In the two cases that
        // alter it, the fallback must follow the new transform and not the one in the snapshot.
        ExpectSamePlacement(
            Engine::World::EvaluateObjectEntry(*set_, 0, owner_, owner_.worldTransform, 0.5f),
            C::TransformElements::ComposeElement(element, owner_.worldTransform, element.worldTransform));
        owner_.interpolation = savedHistory;
        owner_.worldTransform = savedWorld;
        *set_ = savedSet;
    }
    // Written out instead of using EXPECT_THROW because the message is checked as well. The set
    // has one element, so index 1 is the first invalid one.
    try {
        Engine::World::EvaluateObjectEntry(*set_, 1, owner_, owner_.worldTransform, 0.5f);
        ADD_FAILURE() << "an index past the elements must throw";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
}

TEST(PendulumKinds, ASwingElementTurnsWithTheOwnerWhenItSaysSoAndTakesItsPivotScale) {
    C::SwingSetElement element;
    element.restTransform = Placement({1, 0, 0}, 0.5f, {0, 0, -1});
    element.anchorTransform = Placement({0, 0, 1}, 0.0f, {3, 0, 0});
    // The owner is a quarter turn round, away from the pivot and scaled by 2. The checks below
    // allow its turn to come through, and that only when orientWithOwner is set; its position and
    // scale must not.
    const auto owner = Placement({0, 0, 1}, 1.5707964f, {7, 7, 7}, 2.0f);
    const auto swung = Placement({0, 1, 0}, 0.3f, {3, 0, -1});
    for (bool orient : {false, true}) {
        element.orientWithOwner = orient ? 1 : 0;
        const auto placed = C::TransformElements::ComposeElement(element, owner, swung);
        // The rest turn taken back, after the owner's unscaled turn when orienting, then the swing.
        auto expected = Engine::World::Compose(Engine::World::Inverse(element.restTransform), swung);
        // The owner's turn is built again without its scale of 2 or its position, and it goes in
        // front of the inverse rest turn. Using the owner's transform as it is would bring both
        // into the expected rows.
        if (orient)
            expected =
                Engine::World::Compose(Engine::World::Compose(Placement({0, 0, 1}, 1.5707964f, {}),
                                                              Engine::World::Inverse(element.restTransform)),
                                       swung);
        // Only the three rows are compared. The composed expectation ends up at another position,
        // because the rest offset and the swing add to it, while the drawn element is placed at
        // the pivot.
        for (int row = 0; row < 3; ++row)
            ExpectNear(placed.matrix.Axis(row), expected.matrix.Axis(row), orient ? "oriented" : "plain",
                       1e-5f);
        ExpectNear(placed.matrix.Translation(), {3, 0, 0}, "at the pivot");
        EXPECT_EQ(placed.flags.hasScale, 0);
    }
    // The pivot frame's scale goes with the drawing; one within 1e-4 of 1 or of 0 is none.
    const struct {
        Vec3 scale;
        bool kept;
    } scales[] = {{{2, 2, 0.5f}, true}, {{1.00005f, 0.99995f, 1}, false}, {{0.00005f, 0, 0}, false}};
    for (const auto& c : scales) {
        // Starts each case from a clean pivot frame, so no scale entry or flag is carried over
        // from the case before.
        element.anchorTransform = Placement({0, 0, 1}, 0.0f, {3, 0, 0});
        // SetScale marks the frame as scaled, and the three entries are then overwritten directly.
        // The flag thus stays on for the values near 1 and 0 too, and ComposeElement has to judge
        // the numbers themselves: 1.00005 is 0.00005 away from 1, so that scale is dropped.
        Engine::Math::Transform::SetScale(element.anchorTransform.matrix, element.anchorTransform.flags,
                                          {2, 2, 2});
        element.anchorTransform.matrix.m[0][3] = c.scale.x;
        element.anchorTransform.matrix.m[1][3] = c.scale.y;
        element.anchorTransform.matrix.m[2][3] = c.scale.z;
        const auto placed = C::TransformElements::ComposeElement(element, owner, swung);
        EXPECT_EQ(placed.flags.hasScale, c.kept ? 1 : 0) << c.scale.x;
        if (c.kept)
            ExpectNear(placed.matrix.Scale(), c.scale, "the pivot's scale");
    }
}

} // namespace
