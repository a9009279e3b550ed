// Playing effect sets: timelines forward and backward, element alphas, emissions of particle objects,
// spawned copies with their fades, and what a second read or a stop leaves behind.
#include "fx/effectsets/Controller.h"

#include "animation/sets/AnimationSet.h"
#include "core/AppState.h"
#include "core/StepPasses.h"
#include "fx/Effects.h"
#include "fx/ObjectEffectsRelease.h"
#include "fx/Particles.h"
#include "fx/effectsets/VisualElements.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/Handles.h"
#include "support/EffectSetSection.h"
#include "support/EffectsPassKit.h"
#include "support/ParticleKit.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/containers/Containers.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Karnwick::Testing;
namespace ES = Engine::FX::EffectSets;
namespace C = Engine::World::Components;
namespace P = Engine::FX::Particles;
namespace Objects = Engine::World::Objects;
using vur::ziz::GameObject;

// An owner whose visual has one material of two layers (the elements), a resource loader for spawning,
// and the controller read from a section for it.
struct EffectWorld {
    // The material belongs to this struct and is only lent to the owner's visual, so the
    // destructor has to take it back.
    explicit EffectWorld(int game = 1) : world(game) {
        owner = &world.Object(0x4000 | 0x2000).Enter().Get();
        if (!owner->visual)
            owner->visual = Objects::NewObjectVisual();
        material.layers.resize(2);
        // Alpha 200 and flag 0x800 are the resting state. The timelines fade between 0 and 100, so
        // a 200 seen later means the captured value is in place again.
        material.layers[0].alpha = 200;
        material.layers[0].layerFlags = 0x800;
        owner->visual->materialTree = &material;
        // Instance returns a reference, so this assignment replaces the global loader. The
        // previous one was already stored in savedLoader, whose initializer runs before this body.
        Engine::Resource::GameResourceLoader::Instance() = &loader;
    }
    // The controller goes first, while the world it works on still exists. The owner may have been
    // removed by the test, so it is looked up before its visual is touched, and the borrowed
    // material is detached because it is destroyed before the world.
    ~EffectWorld() {
        controller.reset();
        if (Objects::LivePointer(owner) && owner->visual)
            owner->visual->materialTree = nullptr;
        Engine::Resource::GameResourceLoader::Instance() = savedLoader;
    }
    // Reading again reuses the same controller, so references returned earlier stay valid and a
    // second read runs against whatever the first one left playing.
    ES::Controller& Read(const EffectSetFixture& set, std::uint32_t version = 1) {
        const std::vector<std::uint8_t> bytes =
            WriteEffectSet(set, version, false, Engine::Core::CurrentGame());
        const std::uint8_t* at = bytes.data();
        if (!controller)
            controller = std::make_shared<ES::Controller>();
        EXPECT_TRUE(controller->ReadSection(owner, true, at, bytes.data() + bytes.size()));
        return *controller;
    }
    std::uint8_t Alpha() const { return material.layers[0].alpha; }
    bool Flag() const { return (material.layers[0].layerFlags & 0x800) != 0; }

    // Declared first and therefore destroyed last, after the controller, the material and the
    // loader.
    WorldBuilder world;
    Engine::Resource::GameResourceLoader loader{nullptr};
    Engine::Resource::GameResourceLoader* savedLoader = Engine::Resource::GameResourceLoader::Instance();
    Engine::Render::Material material;
    GameObject* owner = nullptr;
    std::shared_ptr<ES::Controller> controller;
};

// A timeline of length 10 animating element 0 (alpha 0 to 100 over 10 s) from time 0.
EffectSetFixture FadeTimeline(float duration = 10.0f, std::uint32_t flags = 0) {
    EffectSetFixture set;
    set.elements.push_back({.id = 1, .flags = flags, .startAlpha = 0, .endAlpha = 100, .duration = duration});
    // The key names the element by its id, 1, not by its place in the list. The timeline's length
    // comes from its keys: a start at 0 plus the element's duration of 10 gives 10 s.
    set.timelines.push_back({.id = 4, .elementKeys = {{1, 0.0f}}});
    return set;
}

TEST(EffectSetPlayback, APlayDurationSetsTheRateAndAKeyAtZeroFiresWithTheStart) {
    struct Case {
        float playDuration;
        float rate;
    };
    // The rate is the length divided by the wanted duration, so 10 s played in 5 s runs at 2. A
    // negative duration and one as short as 0.01 both give the plain rate of 1.
    for (const Case& c : {Case{-1.0f, 1.0f}, Case{0.01f, 1.0f}, Case{5.0f, 2.0f}}) {
        EffectWorld w;
        ES::Controller& set = w.Read(FadeTimeline());
        EXPECT_EQ(w.controller->FindTimeline(4)->length, 10.0f);
        set.PlayTimeline(4, c.playDuration);
        // The update that starts a timeline uses up none of its step: the time is still 0
        // afterwards, but the key at 0 has already asked its element to start, with the timeline's
        // rate.
        set.Update(w.owner, 0.5f, false);
        const ES::Timeline& t = set.timelines[0];
        EXPECT_EQ(t.rate, c.rate) << c.playDuration;
        EXPECT_EQ(t.time, 0.0f);
        EXPECT_TRUE(set.IsTimelinePlaying(4));
        EXPECT_EQ(set.elements[0].startRequested, 1) << "the key at 0 fired with the start";
        EXPECT_EQ(set.elements[0].rate, c.rate);
        EXPECT_EQ(w.Alpha(), 200) << "the element starts on the next update";

        // Now the element itself starts. It saves the material's alpha of 200 before writing its
        // own start alpha of 0.
        set.Update(w.owner, 0.5f, false);
        EXPECT_EQ(set.elements[0].capturedAlpha, 200);
        EXPECT_EQ(set.elements[0].running, 1);
        EXPECT_EQ(w.Alpha(), 0);
        set.Update(w.owner, 1.0f, false);
        // One second at rate 1 covers a tenth of the fade and gives 10; at rate 2 it covers a
        // fifth and gives 20.
        EXPECT_EQ(w.Alpha(), static_cast<std::uint8_t>(10 * c.rate));
    }
    // Nothing for an unknown id or a duration that is not finite.
    EffectWorld w;
    ES::Controller& set = w.Read(FadeTimeline());
    set.PlayTimeline(5, 1.0f);
    set.PlayTimeline(4, std::numeric_limits<float>::infinity());
    EXPECT_EQ(set.timelines[0].startRequested, 0);
}

TEST(EffectSetPlayback, AnElementTooShortToRunJumpsToItsEndAlpha) {
    EffectWorld w;
    ES::Controller& set = w.Read(FadeTimeline(0.01f));
    // Asks the element to start directly, without a timeline, so only the element's own handling
    // is checked.
    set.elements[0].startRequested = 1;
    set.Update(w.owner, 0.5f, false);
    EXPECT_EQ(w.Alpha(), 100);
    EXPECT_EQ(set.elements[0].running, 0);
    // The old alpha is saved even though the element never gets to run, and the reset below needs
    // it.
    EXPECT_EQ(set.elements[0].valueCaptured, 1);
    set.Update(w.owner, 0.5f, false);
    EXPECT_EQ(w.Alpha(), 100);
    // Resetting puts the captured alpha and flag back.
    set.Reset(w.owner, 0.0f);
    EXPECT_EQ(w.Alpha(), 200);
    EXPECT_TRUE(w.Flag());
}

TEST(EffectSetPlayback, ARewoundTimelineCountsDownFromItsLengthAndRunsItsElementsBackward) {
    EffectWorld w;
    // Flag bit 2: the element's flag is cleared while it runs forward and set again at rest backward. An
    // emitter key at 0 stretches the timeline to 20 s with its tail.
    EffectSetFixture fixture = FadeTimeline(10.0f, 0x4);
    // The emitter key has no length of its own. Its tail makes the timeline 20 s long, while the
    // element's key still ends at 10 s, so the last half of the timeline passes without touching
    // the element.
    fixture.emitters.push_back({.id = 9});
    fixture.timelines[0].emitterKeys.push_back({9, 0.0f, 0.0f});
    ES::Controller& set = w.Read(fixture);
    const ES::Timeline& t = set.timelines[0];
    ASSERT_EQ(t.length, 20.0f);

    set.PlayTimeline(4, -1.0f);
    // A negative step together with the rewind flag plays backward. As with a forward start, this
    // update only places the timeline, and the next one moves it from 20 to 19.5.
    set.Update(w.owner, -0.5f, true);
    EXPECT_EQ(t.time, 20.0f) << "a start while rewinding begins at the length";
    EXPECT_EQ(set.elements[0].startRequested, 0) << "no key ends after the length";
    set.Update(w.owner, -0.5f, true);
    EXPECT_EQ(t.time, 19.5f);
    EXPECT_TRUE(set.IsTimelinePlaying(4) == false) << "active ends 20 s before the length";
    // Playing and running are separate answers: the timeline goes on counting down although it is
    // no longer reported as playing.
    EXPECT_EQ(t.running, 1);

    // Forward to 12 s: the element ran to its end; then the rewind plays the same timeline back.
    set.StopTimeline(set.timelines[0]);
    set.PlayTimeline(4, -1.0f);
    // The first of these updates starts the timeline, the second starts the element and brings the
    // time to 0.5. With the 11.5 s further down the time is 12, past the element's end at 10, so
    // its alpha is 100.
    set.Update(w.owner, 0.5f, false);
    set.Update(w.owner, 0.5f, false);
    EXPECT_FALSE(w.Flag()) << "cleared while it runs forward";
    set.Update(w.owner, 11.5f, false);
    ASSERT_EQ(w.Alpha(), 100);
    ASSERT_EQ(t.time, 12.0f);
    // 12 minus 2.5 is 9.5, which crosses the key's end at 10 from above. Going backward, that
    // crossing is what starts an element.
    set.Update(w.owner, -2.5f, true);
    EXPECT_EQ(set.elements[0].startRequested, 1) << "9.5 fell below the key's end";
    set.Update(w.owner, -0.5f, true);
    EXPECT_EQ(set.elements[0].elapsed, 10.0f) << "backward, the element starts at its end";
    // The elapsed time falls from 10 to 5, half of the fade, so the alpha is 50.
    set.Update(w.owner, -5.0f, true);
    EXPECT_EQ(w.Alpha(), 50);
    // 5.5 s more would take the elapsed time below 0. The element ends there and gives back the
    // saved alpha of 200 rather than staying at its start alpha of 0.
    set.Update(w.owner, -5.5f, true);
    EXPECT_EQ(set.elements[0].running, 0);
    EXPECT_EQ(w.Alpha(), 200) << "back at rest: the captured alpha";
    EXPECT_TRUE(w.Flag());
}

TEST(EffectSetPlayback, AStoppedTimelineLeavesAlphasWhereTheyWere) {
    EffectWorld w;
    ES::Controller& set = w.Read(FadeTimeline());
    // The call goes through the owner's modifiers to find a controller. This one is held by the
    // test alone, so the call does not reach it and no start is requested.
    Engine::FX::SetEffectTimelinesActive(w.owner, 4, true); // no kind-47 modifier on the owner
    EXPECT_EQ(set.timelines[0].startRequested, 0);
    set.PlayTimeline(4, -1.0f);
    set.Update(w.owner, 0.5f, false);
    set.Update(w.owner, 0.5f, false);
    set.Update(w.owner, 3.0f, false);
    // The two short updates start the timeline and then the element, so only the 3 s step counts
    // for the fade: three tenths of 100.
    ASSERT_EQ(w.Alpha(), 30);
    // Stopping also ends the element but, unlike a reset, does not put the saved alpha back: it
    // stays at 30 and not at 200.
    set.StopTimeline(set.timelines[0]);
    set.Update(w.owner, 3.0f, false);
    EXPECT_EQ(w.Alpha(), 30);
    EXPECT_EQ(set.elements[0].running, 0);
    EXPECT_FALSE(set.IsTimelinePlaying(4));
}

TEST(EffectSetPlayback, AnEmitterEntryTriggersAnEmissionAndStopsItAfterItsDuration) {
    // Both kinds of system go through the same steps and differ only in how the added instance
    // ends.
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "source-attached" : "plain");
        EffectWorld w;
        InstanceIdScope ids;
        DefinitionBuilder builder{8};
        builder.InstanceLimit(4);
        if (attached)
            builder.FlagBytes({P::FlagByte::SourceAttached});
        P::Definition& definition = builder.Build();
        GameObject& particles = ShowParticles(w.world.Object(0x5000).Enter(), definition);
        // The runtime has to be brought up to date before it is fetched and its instances are
        // counted. The checks below compare with that count, so instances the system already had
        // do not matter.
        P::SyncRuntime(&particles);
        const std::shared_ptr<P::Runtime> runtime = P::GetRuntime(&particles);
        ASSERT_NE(runtime, nullptr);
        const std::size_t before = runtime->instances.size();

        EffectSetFixture fixture;
        fixture.emitters.push_back({.id = 2, .offset = {0, 1, 0}, .angles = {0, 90, 0}});
        fixture.timelines.push_back({.id = 1, .emitterKeys = {{2, 0.0f, 1.0f}}});
        ES::Controller& set = w.Read(fixture);
        // The entry's source is set by hand once the section is read. The handle refers to the
        // particle object whose runtime is watched here.
        set.emitters[0].source = Engine::Resource::References::AcquireByObject(&particles);
        set.PlayTimeline(1, -1.0f);
        // The first update starts the timeline and fires the key at 0, the second starts the
        // emission. Only then is there an emission id to check.
        set.Update(w.owner, 0.25f, false);
        set.Update(w.owner, 0.25f, false);
        const ES::EmitterEntry& e = set.emitters[0];
        ASSERT_NE(e.emissionId, -1);
        EXPECT_EQ(e.running, 1);
        EXPECT_EQ(e.duration, 1.0f) << "the key's length";
        ASSERT_EQ(runtime->instances.size(), before + 1);
        const P::Instance& added = *runtime->instances.back();
        // Rows of Ry(90 degrees): the first is (cos b, 0, -sin b).
        EXPECT_NEAR(added.transform.m[0][0], 0.0f, 1e-5f);
        EXPECT_NEAR(added.transform.m[0][2], -1.0f, 1e-5f);
        EXPECT_FALSE(added.retireMark);

        // This step uses up the duration of 1 s. A plain system loses the instance at once; a
        // source-attached one keeps it in the list, marked as retiring.
        set.Update(w.owner, 1.0f, false);
        EXPECT_EQ(e.running, 0);
        if (attached) {
            ASSERT_EQ(runtime->instances.size(), before + 1) << "a source-attached emission ends on its own";
            EXPECT_TRUE(runtime->instances.back()->retireMark);
        } else {
            EXPECT_EQ(runtime->instances.size(), before);
        }
        // After a timed stop the entry is no longer running but still knows its emission. Only
        // stopping the timeline sets the id back to -1.
        EXPECT_NE(e.emissionId, -1) << "a timed stop keeps the id";
        set.StopTimeline(set.timelines[0]);
        EXPECT_EQ(e.emissionId, -1) << "a stopped timeline forgets it";
    }
}

// A live template with a kind-23 controller of base reach 2, and a spawn entry on it.
struct SpawnWorld : EffectWorld {
    // Builds on the owner and controller of EffectWorld and runs with game index 2. The template
    // object is entered in the same world, so it is alive when copies are made from it.
    SpawnWorld() : EffectWorld(2) {
        templateObject = &world.Object(0x2000).Enter().Get();
        auto* m = C::NewModifier();
        m->kind = 23;
        m->owner = templateObject;
        auto controller = std::shared_ptr<C::GeneratedSurfaceController>(C::CreateEffectController());
        // The reach of 2 is the full value. A copy's reach is this number times its fade factor,
        // so a factor of 0.5 reads as 1.
        controller->shape[0] = 2.0f;
        m->payload = controller;
        templateObject->modifiers.push_back(m);
    }
    // Gives a controller with one spawn entry and a timeline that fires it at 0. The template is
    // attached after the read, so a test that reads another section must not expect it to be there
    // still.
    ES::Controller& ReadSpawn(float fadeIn, float hold, float fadeOut) {
        EffectSetFixture fixture;
        fixture.spawns.push_back({.id = 6,
                                  .offset = {1, 0, 0},
                                  .fadeEnabled = 1,
                                  .fadeIn = fadeIn,
                                  .hold = hold,
                                  .fadeOut = fadeOut});
        fixture.timelines.push_back({.id = 1, .spawnKeys = {{6, 0.0f, 0.0f}}});
        ES::Controller& set = Read(fixture, 2);
        set.spawns[0].templateHandle = Engine::Resource::References::AcquireByObject(templateObject);
        return set;
    }
    // Returns the effect controller of the copy itself, whose reach the fade changes, or null if
    // the object has no modifier of kind 23.
    const C::GeneratedSurfaceController* CopyController(GameObject* copy) const {
        for (C::Modifier* m : copy->modifiers)
            if (m && m->kind == 23)
                return C::PayloadAs<C::GeneratedSurfaceController>(*m);
        return nullptr;
    }
    GameObject* templateObject = nullptr;
};

TEST(EffectSetPlayback, ASpawnCopyWithoutDurationStaysUntilItsFadeEnds) {
    SpawnWorld w;
    w.owner->worldTransform.matrix.SetTranslation({5, 0, 0});
    ES::Controller& set = w.ReadSpawn(1.0f, 1.0f, 1.0f);
    set.PlayTimeline(1, -1.0f);
    // This update only requests the spawn, so the first copy appears in the first turn of the loop
    // below.
    set.Update(w.owner, 0.5f, false); // the key fires
    EXPECT_EQ(set.spawns[0].duration, 0.0f);
    // Fade factors at 0.5 s steps: in 0.5 and 1, hold 1 and 1 (then out), out 0.5; at 0 the copy goes.
    const float reaches[] = {1.0f, 2.0f, 2.0f, 2.0f, 1.0f};
    // The fade takes 3 s in all, one each for in, hold and out. Five steps of 0.5 s keep the copy
    // alive, and the sixth, after the loop, brings the factor to 0.
    for (int step = 0; step < 5; ++step) {
        set.Update(w.owner, 0.5f, false);
        GameObject* copy = ES::SpawnedObject(set.spawns[0].spawnedToken);
        ASSERT_NE(copy, nullptr) << "step " << step;
        ASSERT_NE(w.CopyController(copy), nullptr);
        EXPECT_EQ(w.CopyController(copy)->shape[0], reaches[step]) << "step " << step;
        // The owner stands at x = 5 and the entry's offset adds 1.
        EXPECT_EQ(copy->worldTransform.matrix.Translation().x, 6.0f) << "the owner's place plus the offset";
    }
    // The entry sets its token to 0 when the copy ends, so the token is saved first to check that
    // the object itself is gone.
    const std::uint32_t token = set.spawns[0].spawnedToken;
    set.Update(w.owner, 0.5f, false);
    EXPECT_EQ(set.spawns[0].fadePhase, ES::FadeNone);
    EXPECT_EQ(set.spawns[0].running, 0);
    EXPECT_EQ(set.spawns[0].spawnedToken, 0u);
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr) << "the copy is removed";
}

// Copies spawned on the bones of a skeleton sit on their bones' places (the skeleton's child transform at
// the bone's first place in its part list, then its world transform) plus the entry's offset, step after
// step; a copy that ends leaves the others on their bones.
TEST(EffectSetPlayback, CopiesSpawnedOnBonesSitOnTheirBonesPlaces) {
    constexpr int Bones = 12;
    // Slot numbers start at 10 while places start at 0, so code that takes one for the other lands
    // on a wrong bone or on none.
    constexpr std::uint8_t FirstSlot = 10;
    Engine::Animation::ChannelByteMap binding; // outlives the world that points at it
    SpawnWorld w;
    GameObject& skeleton = w.world.Object(0x4000 | 0x2000 | 0x2).Enter().Get();
    if (!skeleton.visual)
        skeleton.visual = Objects::NewObjectVisual();
    // The skeleton is moved by 100 in x and not turned, so its share in a copy's position is easy
    // to tell from the bone's own y and z.
    skeleton.worldTransform = Placement({0, 0, 1}, 0.0f, {100, 0, 0});
    std::vector<GameObject*> bones;
    for (int k = 0; k < Bones; ++k) {
        GameObject& bone = w.world.Object(0x2000).Enter().Get();
        bone.SetChildTransformCount(2, false);
        bone.follow.token = Objects::TokenOf(&skeleton);
        bones.push_back(&bone);
        // Links place k in the part list to slot 10 + k, so an entry aiming at slot 13 finds place
        // 3 and through it bone 3.
        binding.mapA[k] = static_cast<std::uint8_t>(FirstSlot + k);
    }
    skeleton.SetChildTransformCount(Bones, false);
    // Puts bone k at y = k, which tells the bones apart, and at the given z, which tells the steps
    // apart. A copy left at last step's place would show the old z.
    const auto place = [&](float z) {
        for (int k = 0; k < Bones; ++k)
            skeleton.childTransforms[k] = Placement({0, 0, 1}, 0.0f, {0, static_cast<float>(k), z});
    };
    place(0.0f);
    skeleton.animation.partList.parts = bones;
    skeleton.animation.playback.currentPartBinding = &binding;

    ES::Controller& set = w.ReadSpawn(0.0f, 0.0f, 0.0f);
    // One entry read from a section serves as the pattern for twelve, which differ only in the
    // slot they aim at. They are started directly, without a timeline.
    const ES::SpawnEntry model = set.spawns[0];
    set.spawns.clear();
    for (int k = 0; k < Bones; ++k) {
        set.spawns.push_back(model);
        set.spawns.back().targetSlot = FirstSlot + static_cast<std::uint32_t>(k);
        set.spawns.back().startRequested = 1;
    }
    set.spawns[4].duration = 0.75f; // ends in the second step
    set.spawns[4].rate = 1.0f;
    const auto expectOnBones = [&](float z, const char* when) {
        for (int k = 0; k < Bones; ++k) {
            GameObject* copy = ES::SpawnedObject(set.spawns[k].spawnedToken);
            // Only copy 4 may be missing, and only once its entry has stopped. The other eleven
            // must have a copy in each step.
            if (k == 4 && set.spawns[k].running == 0) {
                EXPECT_EQ(copy, nullptr) << when;
                continue;
            }
            ASSERT_NE(copy, nullptr) << when << ", bone " << k;
            const Engine::Math::Vec3 t = copy->worldTransform.matrix.Translation();
            // Bone 3 is listed in place 1 too (from the third step): its copy sits on its first place.
            const bool twice = skeleton.animation.partList.parts[1] == bones[3];
            const float y = static_cast<float>(k == 3 && twice ? 1 : k);
            // The skeleton gives 100 in x and the entry's offset gives 1, while the bones add
            // nothing in this direction.
            EXPECT_EQ(t.x, 101.0f) << when << ", bone " << k;
            EXPECT_EQ(t.y, y) << when << ", bone " << k;
            EXPECT_EQ(t.z, z) << when << ", bone " << k;
        }
    };
    set.Update(&skeleton, 0.5f, false);
    expectOnBones(0.0f, "first step");
    place(2.0f);
    set.Update(&skeleton, 0.5f, false);
    EXPECT_EQ(set.spawns[4].running, 0);
    expectOnBones(2.0f, "second step");
    // Places 1 and 3 now both hold bone 3, and its first place is 1. The copies for slots 11 and
    // 13 therefore both end up at y = 1, and no copy follows place 3 any more.
    skeleton.animation.partList.parts[1] = bones[3];
    place(-3.0f);
    set.Update(&skeleton, 0.5f, false);
    expectOnBones(-3.0f, "third step");
    EXPECT_EQ(ES::SpawnedObject(set.spawns[1].spawnedToken)->worldTransform.matrix.Translation().y, 1.0f)
        << "slot 11 now names bone 3";
}

TEST(EffectSetPlayback, ASecondReadStopsTheOldEmissionsAndRemovesTheOldCopies) {
    SpawnWorld w;
    InstanceIdScope ids;
    P::Definition& definition = DefinitionBuilder{8}.InstanceLimit(4).Build();
    GameObject& particles = ShowParticles(w.world.Object(0x5000).Enter(), definition);
    P::SyncRuntime(&particles);
    const std::shared_ptr<P::Runtime> runtime = P::GetRuntime(&particles);
    const std::size_t before = runtime->instances.size();

    ES::Controller& set = w.ReadSpawn(0.0f, 0.0f, 0.0f);
    set.spawns[0].startRequested = 1;
    // An emitter entry is added by hand next to the spawn entry, so one update starts both an
    // emission and a copy. Its duration of 5 s keeps it running until the second read.
    set.emitters.emplace_back();
    set.emitters[0].source = Engine::Resource::References::AcquireByObject(&particles);
    set.emitters[0].targetSlot = ES::OwnerTarget;
    set.emitters[0].startRequested = 1;
    set.emitters[0].duration = 5.0f;
    set.Update(w.owner, 0.5f, false);
    const std::uint32_t token = set.spawns[0].spawnedToken;
    ASSERT_NE(Objects::LiveFromToken(token), nullptr);
    ASSERT_EQ(set.emitters[0].running, 1);
    ASSERT_EQ(runtime->instances.size(), before + 1);

    // The new section holds only an element and a timeline. Reading it into the same controller
    // must first end what the old entries started, because the tokens and emission ids needed for
    // that are lost with those entries.
    w.Read(FadeTimeline());
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr);
    EXPECT_EQ(runtime->instances.size(), before);
    EXPECT_TRUE(set.spawns.empty());
    EXPECT_EQ(set.elements.size(), 1u);
}

TEST(EffectSetPlayback, ReleasingAnObjectsEffectsTakesItsControllersAndRemovesTheirCopies) {
    SpawnWorld w;
    ES::Controller& set = w.ReadSpawn(0.0f, 0.0f, 0.0f);
    set.spawns[0].startRequested = 1;
    set.Update(w.owner, 0.5f, false);
    const std::uint32_t token = set.spawns[0].spawnedToken;
    ASSERT_NE(Objects::LiveFromToken(token), nullptr);
    // The controller is now held twice, by the test and by this modifier, which is how the release
    // finds it on the owner.
    C::Modifier* m = C::NewModifier();
    m->kind = ES::ControllerKind;
    m->owner = w.owner;
    m->payload = w.controller;
    w.owner->modifiers.push_back(m);
    EXPECT_EQ(Engine::FX::FindEffectControllers(w.owner, 0), nullptr) << "the owner has no child in slot 0";

    Engine::FX::UpdateObjectEffects(w.owner, 0.0f); // what destroying the owner does first
    EXPECT_EQ(m->payload, nullptr);
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr);
    // The entry can still be looked at because the test keeps the controller alive; the release
    // has already cleared its token.
    EXPECT_EQ(set.spawns[0].spawnedToken, 0u);
    EXPECT_EQ(w.controller.use_count(), 1) << "only the test still holds it";
}

TEST(EffectSetPlayback, TheEffectsPassUpdatesEachActiveControllerOnce) {
    EffectWorld w;
    w.Read(FadeTimeline());
    // Two modifiers share the controller; a third, switched off, holds another that must not move.
    auto other = std::make_shared<ES::Controller>(*w.controller);
    // The first two modifiers carry the same controller, so a pass that went by modifiers alone
    // would step it twice. Bit 0x2000000 is what switches the third one off.
    for (int i = 0; i < 3; ++i) {
        C::Modifier* m = C::NewModifier();
        m->kind = ES::ControllerKind;
        m->owner = w.owner;
        m->flags = i < 2 ? C::ModifierActive : C::ModifierActive | 0x2000000u;
        m->payload =
            i < 2 ? std::static_pointer_cast<void>(w.controller) : std::static_pointer_cast<void>(other);
        w.owner->modifiers.push_back(m);
    }
    w.controller->PlayTimeline(4, -1.0f);
    other->PlayTimeline(4, -1.0f);
    // Stays in force for both passes below.
    const MainLoopGuard loop{true};
    RunEffectsPass({&w.world.World()});
    EXPECT_EQ(w.controller->timelines[0].running, 1);
    // A start takes two updates: the first only requests the element and the second runs it. A
    // request still open after one pass therefore shows that the shared controller was stepped
    // once.
    EXPECT_EQ(w.controller->elements[0].startRequested, 1);
    EXPECT_EQ(other->timelines[0].running, 0) << "a switched-off modifier is not stepped";
    RunEffectsPass({&w.world.World()});
    EXPECT_EQ(w.controller->elements[0].running, 1) << "started by the second pass, not twice by the first";
    // The running element has replaced the material's alpha of 200 with its start alpha of 0.
    EXPECT_EQ(w.Alpha(), 0);
}

TEST(EffectSetLookups, WrapByteAndTheEffectRoot) {
    struct Case {
        double x;
        int expected;
    };
    // The fraction is dropped toward zero and the low eight bits are kept: 300 - 256 gives 44,
    // -0.5 gives 0, and -257 + 512 gives 255. Infinity and NaN give 0.
    const Case cases[] = {{0, 0},
                          {255.9, 255},
                          {256, 0},
                          {300, 44},
                          {-1, 255},
                          {-0.5, 0},
                          {-257, 255},
                          {std::numeric_limits<double>::infinity(), 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Engine::FX::WrapByte(c.x), c.expected) << c.x;

    WorldBuilder world;
    // The root is entered without bit 0x1, the other two with it. That decides the last check:
    // middle without a parent is not taken for a root, and the walk gives back the object it
    // started from.
    GameObject& root = world.Object(0).Enter();
    GameObject& middle = world.Object(0x1).Enter();
    GameObject& leaf = world.Object(0x1).Enter();
    leaf.parent = &middle;
    middle.parent = &root;
    EXPECT_EQ(Engine::FX::EffectRoot(&leaf), &root);
    middle.parent = &leaf; // a cycle: the walk ends at the starting object
    EXPECT_EQ(Engine::FX::EffectRoot(&leaf), &leaf);
    middle.parent = nullptr;
    EXPECT_EQ(Engine::FX::EffectRoot(&leaf), &leaf) << "the walk ran out of live objects";
}

} // namespace
