// Copying a template's modifiers, releasing payloads, re-binding, lookup and switching, bursts and the
// kind-36 quad.
#include "core/AppState.h"
#include "fx/Effects.h"
#include "fx/Particles.h"
#include "fx/render_effects/PaletteFade.h"
#include "render/ObjectVisual.h"
#include "resources/Requests.h"
#include "support/ParticleKit.h"
#include "support/EffectsPassKit.h"
#include "support/SessionSounds.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierLookup.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/Burst.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RoomPortalItems.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/containers/Containers.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using vur::ziz::GameObject;

// Follows modifiers through their life on an object: copying from a template, rebinding, lookup,
// switching and release. Much of the behaviour differs by game, so the tests choose the game index
// first and several repeat their checks for two games. SetUp and TearDown save and restore that
// shared index, and TearDown also clears the resource requests. Payloads are reached through
// PayloadAs on the modifier that Add returns; shared data such as shadow records and object lists
// must outlast the release of one user and go with the last. The final test checks the kind-36
// quad on its own.
class ModifierLifecycle : public ::testing::Test {
protected:
    void SetUp() override { savedGame_ = Engine::Core::App().gameIndex; }
    void TearDown() override {
        Engine::Core::App().gameIndex = savedGame_;
        Engine::Resource::Requests::Clear();
    }
    void SetGame(int game) { Engine::Core::App().gameIndex = game; }

    static C::Modifier* Add(GameObject& owner, std::uint32_t kind, std::uint32_t extraFlags = 0) {
        return &Karnwick::Testing::AddEffectModifier(owner, kind, extraFlags);
    }

private:
    int savedGame_ = 0;
};

// The target starts with two kind-7 modifiers, so finding kinds 42 and 15 in their place shows
// that the copy replaces and does not append.
TEST_F(ModifierLifecycle, CopyReplacesTheTargetsModifiersAndCarriesFlagsByGame) {
    for (int game : {0, 1}) {
        SetGame(game);
        GameObject source, target;
        C::Modifier* oscillation = Add(source, 42, C::ModifierSuspended);
        // Differs from the 31 expected in the copy, which would reveal a mask taken over from the
        // template.
        oscillation->mask = 0x7;
        auto* sound = C::PayloadAs<C::SpatialSoundController>(*Add(source, 15));
        // Holds the run-time bits 0x61 together with 0x10, which must survive: 0x71 without 0x61
        // is 0x10.
        sound->mode = 0x71;
        Add(target, 7);
        Add(target, 7);

        C::CopyModifiers(&target, &source, 0.0f);
        ASSERT_EQ(target.modifiers.size(), 2u) << game;
        const C::Modifier& copy = *target.modifiers[0];
        EXPECT_EQ(copy.kind, 42u);
        EXPECT_EQ(copy.mask, 31u) << "the template's mask is not copied";
        EXPECT_EQ(copy.owner, &target);
        if (game == 0)
            EXPECT_EQ(copy.flags, 0u) << "a copied kind-42 modifier is not active in the first game";
        else
            EXPECT_EQ(copy.flags, source.modifiers[0]->flags) << "the later games copy the whole flag word";
        const auto* copiedSound = C::PayloadAs<C::SpatialSoundController>(*target.modifiers[1]);
        EXPECT_EQ(copiedSound->mode, 0x10u) << "run-time bits 0x61 cleared";
        // Each object owns its payload; a shared one would let the copy's run-time state change
        // the template.
        EXPECT_NE(copiedSound, sound);
        EXPECT_TRUE(target.modifiers[1]->flags & C::ModifierWorldPass);
    }
}

// An empty template means nothing to copy, not an order to clear the target.
TEST_F(ModifierLifecycle, CopyFromATemplateWithoutModifiersKeepsTheTargetsOwn) {
    GameObject source, target;
    C::Modifier* own = Add(target, 7);
    C::CopyModifiers(&target, &source, 0.0f);
    ASSERT_EQ(target.modifiers.size(), 1u);
    EXPECT_EQ(target.modifiers[0], own);
}

TEST_F(ModifierLifecycle, VoiceSetCopiesQueueNothingAndReleaseCancelsBySetIdThreaded) {
    SetGame(2);
    SessionSounds sound(2, {});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    const std::vector<Engine::Audio::Session::VoiceMessage>& messages =
        Engine::Audio::Session::VoiceQueue::Current()->messages;
    const std::uint32_t ids[] = {0x55};
    // Two messages carry the set's id 42, on either side of 7, which shows how many a release
    // cancels and what becomes of the order.
    for (std::uint32_t number : {42u, 7u, 42u})
        Engine::Audio::Session::QueueVoiceMessage(number, ids, 1, false);
    GameObject source, target;
    C::PayloadAs<C::MovieAudioVoiceSet>(*Add(source, 35))->id = 42;
    C::CopyModifiers(&target, &source, 0.0f);
    // Still the three messages queued above: copying a voice set does not queue its voices.
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(C::PayloadAs<C::MovieAudioVoiceSet>(*target.modifiers[0])->id, 42u);
    // Cancels one message, not all with that id. The first 42 goes and the last one moves into its
    // place, so 42, 7, 42 becomes 42, 7.
    C::ReleasePayload(&target, target.modifiers[0], 0.0f);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].number, 42u) << "the last message takes the cancelled one's place";
    EXPECT_EQ(messages[1].number, 7u);
    // The modifier itself stays in the owner's list; only its payload is gone.
    EXPECT_EQ(target.modifiers[0]->payload, nullptr);

    sound.Close();
    C::ReleasePayload(&source, source.modifiers[0], 0.0f);
    EXPECT_EQ(messages.size(), 2u) << "nothing is cancelled while the session is not ready";
}

// Creating a kind-6 modifier registers it as the owner's shadow modifier, and releasing the
// payload must undo that, or the owner would keep pointing at a modifier without a payload.
TEST_F(ModifierLifecycle, ShadowCopiesShareTheTemplatesModifierlessDefaultsPerGame) {
    for (int game : {1, 2}) {
        SetGame(game);
        GameObject owner;
        C::Modifier* m = Add(owner, 6);
        const auto* controller = C::PayloadAs<Engine::Render::ShadowControllers::Controller>(*m);
        EXPECT_EQ(controller->shadowParameter, game == 2 ? 0x34343434u : 0u);
        EXPECT_EQ(owner.shadowModifier, m);
        C::ReleasePayload(&owner, m, 0.0f);
        EXPECT_EQ(owner.shadowModifier, nullptr) << "the last share frees the slot record";
    }
}

// The list is counted by the modifiers that refer to it. The template and its two copies make
// three uses, and the list is removed from the loaded records when the last is released, in
// whatever order the template and copies go.
TEST_F(ModifierLifecycle, ObjectListOfTemplateCopiesGoesWithItsLastModifier) {
    SetGame(1);
    auto& lists = Engine::Resource::TypedRecords().objectLists;
    const std::size_t before = lists.size();
    lists.push_back(std::make_unique<Engine::Resource::ObjectList>());
    Engine::Resource::ObjectList* list = lists.back().get();
    GameObject member;
    // The null entry must be skipped: the lookup below returns just the one real member.
    list->objects = {&member, nullptr};

    GameObject source, first, second;
    C::Modifier* m = Add(source, 36);
    m->resourceSlot = list;
    C::CopyModifiers(&first, &source, 0.0f);
    C::CopyModifiers(&second, &source, 0.0f);
    EXPECT_EQ(list->uses, 3u);
    const C::Kind36Items items = C::FindKind36Items(&first);
    EXPECT_TRUE(items.found);
    EXPECT_EQ(items.objects, std::vector<GameObject*>{&member});
    EXPECT_EQ(member.kind36Member, 1u);

    // The template goes first here, so the list cannot depend on its original modifier staying.
    C::ReleasePayload(&source, source.modifiers[0], 0.0f);
    C::ReleasePayload(&first, first.modifiers[0], 0.0f);
    EXPECT_EQ(lists.size(), before + 1) << "a copy still refers to the list";
    C::ReleasePayload(&second, second.modifiers[0], 0.0f);
    EXPECT_EQ(lists.size(), before);
    EXPECT_FALSE(C::FindKind36Items(&second).found);
}

// Releasing must cope with the records having been unloaded before the modifier.
TEST_F(ModifierLifecycle, AnObjectListFreedWithTheLoadedRecordsIsNotTouchedAgain) {
    auto& lists = Engine::Resource::TypedRecords().objectLists;
    const std::size_t before = lists.size();
    lists.push_back(std::make_unique<Engine::Resource::ObjectList>());
    GameObject owner;
    C::Modifier* m = Add(owner, 36);
    m->resourceSlot = lists.back().get();
    // From here resourceSlot holds the address of a destroyed list. The release may clear the slot
    // but must not read or count down through it.
    lists.pop_back(); // the unload freed it first
    C::ReleasePayload(&owner, m, 0.0f);
    EXPECT_EQ(m->resourceSlot, nullptr);
    EXPECT_EQ(m->payload, nullptr);
    EXPECT_EQ(lists.size(), before);
}

// Each kind resets its own run-time state: the sound loses its mode bits, the kind-16 record its
// values, and the particle source starts again from its stored pair.
TEST_F(ModifierLifecycle, RebindResetsRunTimeLinksByKind) {
    SetGame(1);
    GameObject owner;
    C::Modifier* sound = Add(owner, 15, C::ModifierSuspended | C::ModifierActive);
    C::PayloadAs<C::SpatialSoundController>(*sound)->mode = 0x61;
    C::Modifier* record = Add(owner, 16);
    C::PayloadAs<C::Kind16Record>(*record)->values[0] = 9;
    C::Modifier* source = Add(owner, 44);
    // These are the bits of the float 1.0; the rebind must reinterpret them, not convert the
    // integer, to give running[0] the value 1.0.
    C::PayloadAs<C::ParticleSourceController>(*source)->firstPair[0] = 0x3F800000u;
    C::Modifier* link = Add(owner, 7);
    GameObject previous;
    // The owner has no child in slot 4, so the existing link must be kept rather than set to null.
    C::PayloadAs<C::ObjectLink>(*link)->childSlot = 4;
    C::PayloadAs<C::ObjectLink>(*link)->linked = &previous;

    C::RebindChildModifiers(&owner);
    EXPECT_EQ(sound->flags, C::ModifierWorldPass) << "a suspended sound is resumed";
    EXPECT_EQ(C::PayloadAs<C::SpatialSoundController>(*sound)->mode, 0u);
    EXPECT_EQ(C::PayloadAs<C::Kind16Record>(*record)->values[0], 0u);
    EXPECT_EQ(C::PayloadAs<C::ParticleSourceController>(*source)->running[0], 1.0f);
    EXPECT_EQ(C::PayloadAs<C::ObjectLink>(*link)->linked, &previous) << "no child has the slot";
    EXPECT_EQ(sound->context, &owner);
    C::RebindModifier(nullptr, sound); // nothing for a null owner
}

// Mode 0 searches by id: -4, -2 and -5 find the controllers holding the b, c and d parts, while
// other values match the effect's own id, such as 10 or 11. Mode 1 counts instead: 2 is the third
// modifier of the kind, and 3 finds none.
TEST_F(ModifierLifecycle, LookupByKindIdAndNegativeFxIds) {
    SetGame(1);
    GameObject owner;
    auto* b = C::PayloadAs<C::FxController>(*Add(owner, 28));
    b->b = std::make_unique<C::FxSelectorB>();
    b->b->selector = 10;
    auto* c = C::PayloadAs<C::FxController>(*Add(owner, 28));
    c->c = std::make_unique<Engine::FX::Burst::Record>(Engine::FX::Burst::Create(11));
    // With the a part dropped, this controller can be matched by its c part alone; the d
    // controller below is treated likewise.
    c->a.reset();
    auto* d = C::PayloadAs<C::FxController>(*Add(owner, 28));
    d->d = std::make_unique<Engine::FX::PaletteFade::Effect>(Engine::FX::PaletteFade::Create(12, 4));
    d->a.reset();
    C::Modifier* surface = Add(owner, 23);
    C::PayloadAs<C::GeneratedSurfaceController>(*surface)->controllerId = 5;

    struct Case {
        std::uint32_t kind;
        int mode;
        std::int32_t id;
        int expected; // index into owner.modifiers, -1 none
    };
    const std::vector<Case> cases = {
        {28, 0, -4, 0},  {28, 0, 10, 0}, {28, 0, -2, 1}, {28, 0, 11, 1}, {28, 0, -5, 2}, {28, 0, -6, -1},
        {28, 0, 99, -1}, {23, 0, 5, 3},  {23, 0, 6, -1}, {28, 1, 2, 2},  {28, 1, 3, -1},
    };
    for (const Case& k : cases) {
        C::Modifier* found = Engine::World::FindModifierEntry(&owner, k.kind, k.mode, k.id);
        EXPECT_EQ(found, k.expected < 0 ? nullptr : owner.modifiers[k.expected])
            << k.kind << " mode " << k.mode << " id " << k.id;
    }
    // The first game refuses kind 28 by id, but counting by position still works there.
    SetGame(0);
    EXPECT_EQ(Engine::World::FindModifierEntry(&owner, 28, 0, -4), nullptr)
        << "only kind 23 in the first game";
    EXPECT_EQ(Engine::World::FindModifierEntry(&owner, 23, 0, 5), surface);
    EXPECT_EQ(Engine::World::FindModifierEntry(&owner, 28, 1, 0), owner.modifiers[0]);
    // Without the behaviour flag the object counts as having no modifiers, even though the list is
    // still filled.
    owner.flagWord &= ~vur::ziz::ObjectFlags::Behaviour;
    EXPECT_EQ(Engine::World::FindModifierEntry(&owner, 23, 0, 5), nullptr);
}

// Suspends and then resumes every sound modifier of the owner, whatever its mode. Of the modes
// 0x1, 0x11 and 0x0, only the first leads to a sound.
TEST_F(ModifierLifecycle, SwitchingAllSoundsPlaysTheDueSecondListsThreaded) {
    SetGame(1);
    SessionSounds sound(1, {101, 111, 100});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    GameObject owner;
    const std::uint32_t modes[3] = {0x1, 0x11, 0x0};
    for (std::uint32_t mode : modes) {
        auto* payload = C::PayloadAs<C::SpatialSoundController>(*Add(owner, 15));
        payload->mode = mode;
        payload->secondIds = {mode + 100};
        payload->secondValues = {2}; // a music slot
    }
    Engine::World::ForEachModifierOfKind(&owner, 15, -1, true, -1);
    for (C::Modifier* m : owner.modifiers)
        EXPECT_TRUE(m->flags & C::ModifierSuspended);
    EXPECT_EQ(sound.Events(), std::vector<std::uint32_t>{101}) << "side mode and idle sounds play nothing";
    // Switching off clears the running bit 0x1 and keeps 0x10, even for the sound that played
    // nothing.
    EXPECT_EQ(C::PayloadAs<C::SpatialSoundController>(*owner.modifiers[1])->mode, 0x10u);
    Engine::World::ForEachModifierOfKind(&owner, 15, -1, false, -1);
    for (C::Modifier* m : owner.modifiers)
        EXPECT_FALSE(m->flags & C::ModifierSuspended);
}

// One request yields one burst instance, placed from the owner, and the owner's visual is switched
// off once time has moved on. The two games differ in whose rotation the instance takes.
TEST_F(ModifierLifecycle, BurstFiresOnceAndSwitchesTheVisualOffAfterItsDuration) {
    namespace P = Engine::FX::Particles;
    for (int game : {1, 2}) {
        WorldBuilder world(game);
        // Renews the instance numbering for each game; the check for id 2 below relies on it.
        InstanceIdScope ids;
        P::Definition& definition = DefinitionBuilder{8}.Build();
        GameObject& particle = ShowParticles(world.Object(vur::ziz::ObjectFlags::Visual).Enter(), definition);
        // The runtime has to be synchronised before it can be fetched; this also creates the first
        // instance, so the burst's is the second.
        P::SyncRuntime(&particle);
        const std::shared_ptr<P::Runtime> runtime = P::GetRuntime(&particle);
        ASSERT_NE(runtime, nullptr);
        GameObject owner;
        owner.flagWord = vur::ziz::ObjectFlags::Visual;
        Engine::Render::ObjectVisual visual;
        visual.visualFlags = 0x8;
        owner.visual = &visual;
        // A quarter turn about z.
        owner.worldTransform.matrix.SetAxis(0, {0, 1, 0});
        owner.worldTransform.matrix.SetAxis(1, {-1, 0, 0});
        owner.worldTransform.flags.hasRotation = 1;
        owner.worldTransform.matrix.m[3][0] = 10.0f;
        auto record = Engine::FX::Burst::Create(1);
        auto handle = std::make_shared<Engine::Resource::References::Handle>();
        handle->object = &particle;
        record.objects[0] = handle;
        // An offset of 2 along y. Turned with the owner it would become (-2, 0, 0) and land at x =
        // 8; the expected (10, 2, 0) shows that it is added to the owner's position unturned in
        // both games.
        record.points[0][1] = 2.0f;
        record.requests[1] = 1;

        Engine::FX::Burst::Update(record, &owner, 5.0);
        ASSERT_EQ(runtime->instances.size(), 2u) << "the reset's instance and the burst's";
        const P::Instance& burst = *runtime->instances[1];
        EXPECT_EQ(burst.id, 2u);
        EXPECT_EQ(burst.hasTransform, 1);
        EXPECT_EQ(burst.transform.m[3][0], 10.0f);
        EXPECT_EQ(burst.transform.m[3][1], 2.0f);
        EXPECT_EQ(burst.transform.m[3][2], 0.0f);
        // The third game's burst orients by the owner's transform; the second by the particle object's.
        EXPECT_EQ(burst.transform.m[0][1], game == 2 ? 1.0f : 0.0f);
        EXPECT_EQ(burst.transform.m[1][0], game == 2 ? -1.0f : 0.0f);
        EXPECT_EQ(record.requests[1], 0u);
        // The same time again: the request was consumed by the first update, so no further
        // instance may appear.
        Engine::FX::Burst::Update(record, &owner, 5.0);
        EXPECT_EQ(runtime->instances.size(), 2u) << "one request, one burst";
        EXPECT_EQ(visual.visualFlags, 0x8u) << "no time has passed";
        // The visual goes off only when the clock has passed the burst's start, here by a
        // thousandth of a second.
        Engine::FX::Burst::Update(record, &owner, 5.001);
        EXPECT_EQ(visual.visualFlags, 0u);
        EXPECT_EQ(record.pending, 0u);
        // The visual is declared after the owner and so destroyed before it; the owner must not be
        // left pointing at it.
        owner.visual = nullptr;
    }
}

// The quad stands across the box's thinnest direction. Extents 4, 1, 3 choose y with the middle at
// 0.5, and 2, 5, 5 choose x with the middle at 0. When all extents are equal the last axis, z, is
// taken.
TEST(ModifierKind36Quad, QuadCrossesTheSmallestExtentAtTheMiddle) {
    struct Case {
        float min[3], max[3];
        int axis;
        float middle;
    };
    const Case cases[] = {
        {{0, 0, 0}, {4, 1, 3}, 1, 0.5f},
        {{0, 0, 0}, {2, 2, 2}, 2, 1.0f},
        {{-1, 0, 0}, {1, 5, 5}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const C::Kind36Quad quad = C::BuildKind36Quad(c.min, c.max);
        for (const auto& corner : quad.corners)
            EXPECT_EQ(corner[c.axis], c.middle);
        // The normal's sign is left open; what matters is that it points along the chosen axis.
        EXPECT_NE(quad.normal[c.axis], 0.0f);
        EXPECT_EQ(quad.normal[(c.axis + 1) % 3], 0.0f);
    }
}

} // namespace
