// Halos on Direct3D 9: registration and occlusion measuring from scripted query answers, the full-strength
// path (drawn at once or queued), the third game's double draw and the record's placement and flicker.
#include "render/dx9/halos/Halo.h"

#include "core/AppState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/ModifierPayloads.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "support/HaloModifierKit.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>

namespace {

namespace C = Engine::World::Components;
using namespace Engine::Render::DX9;
using Karnwick::Testing::HaloModifierKit;
using Karnwick::Testing::ObjectDrawSetup;
using Method = Engine::Render::DX9::D3D9::Method;

// Counts the sprite draws (layered submissions) while it lives, with the first corner's colour of each.
class SpriteDraws {
public:
    // The observer is one global hook holding this object's address, so the object must not be
    // copied or moved while it is installed; the destructor swaps in an empty observer before the
    // colour list goes away.
    SpriteDraws() {
        SetLayeredGeometryObserver([this](vur::render::PcRenderContext*, const LayeredGeometryDraw& d) {
            // The first four bytes behind the third pointer are read as a packed colour. A
            // submission without colours still pushes a 0, so the list's size remains the number
            // of submissions.
            colours.push_back(d.third && d.colourCount ? *reinterpret_cast<const std::uint32_t*>(d.third) : 0u);
        });
    }
    ~SpriteDraws() { SetLayeredGeometryObserver({}); }
    SpriteDraws(const SpriteDraws&) = delete;
    SpriteDraws& operator=(const SpriteDraws&) = delete;
    std::vector<std::uint32_t> colours;
};

struct HaloSetup : ObjectDrawSetup {
    explicit HaloSetup(int game = 1) : ObjectDrawSetup(game) {}
    // Runs before the base class is torn down, while the context and its device can still take the
    // queries back. The context may be null when the setup failed.
    ~HaloSetup() {
        if (context)
            vur::render::PcRenderContext::ReleaseHaloQueries(context);
    }
    // Makes the drawn object on the first call and returns the same one afterwards, so two halos
    // added in one test share their owner.
    vur::ziz::GameObject& Owner() {
        if (!owner)
            owner = &world.DrawnObject(0, 0, 0);
        return *owner;
    }
    // Counts the recorded Issue calls since the trace began. Beginning and ending a query are one
    // call each, so a pair of queries adds four.
    std::size_t Issues() {
        std::size_t n = 0;
        for (const auto& entry : fixture.Layer().Trace())
            n += entry.method == Method::Issue ? 1 : 0;
        return n;
    }
    // One frame of the occlusion path: the halo registered, then the registered pass.
    void Frame(const C::Modifier& halo) {
        // Registration has to come first: the registered pass works on the halos registered for
        // this frame and drops the query entries of the others.
        Halo::Register(context, halo);
        Halo::DrawRegistered(context);
    }
    HaloModifierKit halos;
    vur::ziz::GameObject* owner = nullptr;
};

TEST(Dx9HaloTest, ANewHaloIsInvisibleUntilItsFirstPairIsReadThenTakesItsFraction) {
    HaloSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.halos.Occlusion(true);
    C::Modifier& halo = setup.halos.Add(setup.Owner());
    // Each query answers after one not-ready read: all-pass 200 samples, depth-tested 50.
    setup.context->device->ScriptOcclusion({1, {200, 50, 200, 50}, 0});
    // The first frame issues the first pair, whose answers are still one read away, so the
    // fraction keeps its starting value of 0.
    setup.Frame(halo);
    EXPECT_EQ(Halo::VisibleFraction(setup.context, halo), 0.0f) << "the first pair is not answered yet";
    setup.Frame(halo);
    // The fraction is the depth-tested count over the all-pass count: 50 / 200 = 0.25.
    EXPECT_FLOAT_EQ(Halo::VisibleFraction(setup.context, halo), 0.25f);
}

TEST(Dx9HaloTest, ThreePairsInFlightWithoutAnswersIssueNoMoreAndKeepTheLastFraction) {
    HaloSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.halos.Occlusion(true);
    C::Modifier& halo = setup.halos.Add(setup.Owner());
    // A thousand not-ready reads outlast the four frames of this test, so no query gets an answer.
    setup.context->device->ScriptOcclusion({1000, {}, 0});
    for (int frame = 0; frame < 3; ++frame)
        setup.Frame(halo);
    // Three frames with two queries each, every one begun and ended: 3 * 2 * 2 = 12.
    EXPECT_EQ(setup.Issues(), 12u) << "three pairs, begun and ended";
    setup.Frame(halo);
    EXPECT_EQ(setup.Issues(), 12u) << "no fourth pair while three wait";
    // No pair was read, so the last fraction is still the initial 0.
    EXPECT_EQ(Halo::VisibleFraction(setup.context, halo), 0.0f);
}

TEST(Dx9HaloTest, AHaloNotRegisteredForAFrameLosesItsQueriesAndStartsAgainFromZero) {
    HaloSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.halos.Occlusion(true);
    C::Modifier& halo = setup.halos.Add(setup.Owner());
    C::Modifier& other = setup.halos.Add(setup.Owner());
    // No not-ready reads, and 100 samples for both queries of a pair, so the first frame already
    // gives 100 / 100 = 1.
    setup.context->device->ScriptOcclusion({0, {}, 100});
    setup.Frame(halo);
    EXPECT_FLOAT_EQ(Halo::VisibleFraction(setup.context, halo), 1.0f);
    setup.Frame(other); // the first is not registered this frame
    // Entries are keyed by the modifier's address, so a halo that misses a frame can be looked up
    // directly to see that its entry is gone.
    EXPECT_FALSE(setup.context->haloOcclusion.entries.contains(reinterpret_cast<std::uintptr_t>(&halo)));
    EXPECT_TRUE(setup.context->haloOcclusion.entries.contains(reinterpret_cast<std::uintptr_t>(&other)));
    // One not-ready read holds back the new pair's answer. A fraction kept from before would show
    // up as 1 here, a fresh entry shows 0.
    setup.context->device->ScriptOcclusion({1, {}, 100});
    setup.Frame(halo);
    EXPECT_EQ(Halo::VisibleFraction(setup.context, halo), 0.0f) << "fresh queries, nothing read yet";
}

TEST(Dx9HaloTest, RegistrationNeedsTheSettingAnEnabledRecordAndADevice) {
    HaloSetup setup;
    ASSERT_NE(setup.context, nullptr);
    struct Case {
        const char* name;
        bool occlusion;
        std::uint8_t enabled;
        bool registered;
    } cases[] = {{"on", true, 1, true}, {"setting off", false, 1, false}, {"record off", true, 0, false}};
    for (const Case& c : cases) {
        setup.halos.Occlusion(c.occlusion);
        C::Modifier& halo = setup.halos.Add(setup.Owner());
        // Set after the halo is added and before it is registered, because registration looks at
        // the record's flag.
        HaloModifierKit::Record(halo).flag = c.enabled;
        Halo::Register(setup.context, halo);
        EXPECT_EQ(setup.context->haloOcclusion.registered.size(), c.registered ? 1u : 0u) << c.name;
        // The registered pass does not run in this test, so the list is emptied by hand; otherwise
        // the first case's halo would be counted in the next ones.
        setup.context->haloOcclusion.registered.clear();
    }
}

TEST(Dx9HaloTest, WithTheSettingOffAHaloIsQueuedOutsideAFrameAndDrawnAtOnceInsideTwiceInTheThirdGame) {
    struct Case {
        int game;
        bool inScene, queueFlag;
        std::size_t drawn, queued;
    } cases[] = {{1, false, false, 0, 1}, {1, true, true, 0, 1}, {1, true, false, 1, 0}, {2, true, false, 2, 0}};
    // Being outside a scene or having the queue flag set is enough to queue the halo; it is drawn
    // at once when neither holds, and game index 2 then submits two sprites for the one halo.
    for (const Case& c : cases) {
        HaloSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        setup.halos.Occlusion(false);
        C::Modifier& halo = setup.halos.Add(setup.Owner());
        // Declared after the setup, so the observer is taken off before the renderer is torn down.
        SpriteDraws draws;
        const bool wasInScene = setup.context->inScene;
        // The scene flag is overridden just for this one call and put back at once, so the queued
        // draws below run in the fixture's own state.
        setup.context->inScene = c.inScene;
        Halo::DrawOrQueue(setup.context, halo, c.queueFlag);
        setup.context->inScene = wasInScene;
        EXPECT_EQ(draws.colours.size(), c.drawn) << c.game << c.inScene << c.queueFlag;
        EXPECT_EQ(setup.Draws().size(), c.drawn) << "each sprite reaches the device";
        EXPECT_EQ(setup.context->haloOcclusion.queue.size(), c.queued);
        EXPECT_EQ(setup.context->transformStack.top, 0) << "the owner's transform is taken off again";
        // The owner's draw later draws its queued halo and leaves the others.
        vur::ziz::GameObject& other = setup.world.DrawnObject(1, 0, 0);
        Halo::DrawQueuedFor(setup.context, &other);
        // Drawing for another object must leave the queue's length as it was.
        EXPECT_EQ(setup.context->haloOcclusion.queue.size(), c.queued);
        Halo::DrawQueuedFor(setup.context, halo.owner);
        // Where the halo was drawn at once, the queue was empty before this call too.
        EXPECT_TRUE(setup.context->haloOcclusion.queue.empty());
    }
}

TEST(Dx9HaloTest, TheRecordIsPulledTowardTheCameraUnlessTheOwnerSitsAtItAndTakesOneFlickerStep) {
    HaloSetup setup;
    ASSERT_NE(setup.context, nullptr);
    ASSERT_NE(setup.context->viewFrame, nullptr);
    Engine::World::ViewFrame& view = setup.context->viewFrame->frame;
    const Engine::World::ViewFrame savedView = view;
    view.position[0] = 0.0f, view.position[1] = 0.0f, view.position[2] = -10.0f; // the eye at z = 10
    vur::ziz::GameObject& owner = setup.Owner();
    C::Modifier& halo = setup.halos.Add(owner);
    C::HaloController& record = HaloModifierKit::Record(halo);
    // These record fields hold floats as raw bits, hence the bit casts.
    record.field5 = std::bit_cast<std::uint32_t>(1.0f);
    record.field10 = std::bit_cast<std::uint32_t>(2.0f);
    struct Case {
        float ownerZ, expectedZ;
    } cases[] = {{0.0f, 2.0f}, {10.0f, 0.0f}};
    for (const Case& c : cases) {
        // The random state is shared, so each case seeds it again to make the step below
        // predictable.
        Engine::Render::HaloRandomState() = 7;
        HaloDrawRecord out;
        ASSERT_TRUE(Halo::PrepareDrawRecord(setup.context, halo, {0.0f, 0.0f, c.ownerZ}, out));
        EXPECT_FLOAT_EQ(out.position.x, 1.0f);
        EXPECT_FLOAT_EQ(out.position.z, c.expectedZ);
        EXPECT_EQ(out.object, &owner);
        // One linear congruential step from 7: 7 * 214013 + 2531011 = 4029102. Drawing a second
        // random number for the record would leave another value.
        EXPECT_EQ(Engine::Render::HaloRandomState(), 7u * 214013u + 2531011u);
    }
    view = savedView;
}

// The sprite is drawn under its world block: the shader's world is the block's (whatever the draw before
// it left), so its corners, made in that block's space, land round the halo.
TEST(Dx9HaloTest, TheSpriteIsDrawnUnderItsWorldBlock) {
    HaloSetup setup;
    ASSERT_NE(setup.context, nullptr);
    C::Modifier& halo = setup.halos.Add(setup.Owner());
    HaloDrawRecord record;
    ASSERT_TRUE(Halo::PrepareDrawRecord(setup.context, halo, {0.0f, 0.0f, 0.0f}, record));
    record.world = Engine::Math::Transform::Value::Identity();
    record.world.SetTranslation({7.0f, 8.0f, 9.0f});
    // The flags describe the matrix, so they are worked out again after the record's world has
    // been replaced.
    Engine::Math::Transform::Classify(record.worldFlags, record.world);
    Engine::Math::Transform::Value before = Engine::Math::Transform::Value::Identity();
    before.SetTranslation({-50.0f, 60.0f, -70.0f});
    Engine::Math::Transform::Flags beforeFlags{};
    Engine::Math::Transform::Classify(beforeFlags, before);
    // Leaves a clearly different world in the shader constants, as an earlier draw would. If the
    // sprite did not upload its own, the checks below would read -50, 60 and -70.
    UploadWorldTransform(setup.context, before, beforeFlags);
    SpriteDraws draws;
    DrawSprite(setup.context, record, 1.0f, 0xFFFFFFFFu, D3DCMP_LESSEQUAL, SpriteOptions{});
    ASSERT_EQ(draws.colours.size(), 1u);
    // The translation sits in the fourth row of the matrix, so m[3][0] to m[3][2] are x, y and z.
    const Engine::Math::Matrix4& world = setup.context->shaderTransforms.a;
    EXPECT_FLOAT_EQ(world.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 8.0f);
    EXPECT_FLOAT_EQ(world.m[3][2], 9.0f);
}

} // namespace
