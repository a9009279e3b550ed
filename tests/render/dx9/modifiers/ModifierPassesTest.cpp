// The modifier passes of the Direct3D 9 per-object draw: bone trails listed before the draw, halos
// registered or drawn at full strength, element copies of multi-element sets.
#include "render/dx9/modifiers/ModifierPasses.h"

#include "collision/queries/OwnGeometry.h"
#include "render/SceneTrails.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "support/HaloModifierKit.h"
#include "support/MeshObjectKit.h"
#include "support/ModifierRecords.h"
#include "world/components/framework/Modifier.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using namespace Engine::Render::DX9;
using Karnwick::Testing::HaloModifierKit;
using Karnwick::Testing::AttachRecord;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;
using Method = Engine::Render::DX9::D3D9::Method;

// Flag bits put into the attached records. In the tests below Disabled and ReplacesGeometry are
// set together with Active, so that a refusal can only come from the extra bit, while OwnerDrawn
// is used without Active.
constexpr std::uint32_t Active = C::ModifierActive;
constexpr std::uint32_t Disabled = 1u << 25;
constexpr std::uint32_t OwnerDrawn = 1u << 27;
constexpr std::uint32_t ReplacesGeometry = 1u << 28;

// A multi-element set of `count` elements resting at the owner.
std::shared_ptr<C::SwingSet> ElementSet(std::size_t count) {
    auto set = std::make_shared<C::SwingSet>();
    set->elements.resize(count);
    return set;
}

// Gives a test an empty scene trail list and puts the former one back. CurrentSceneTrails hands
// out a reference to a list that outlives the test, so the scope keeps a copy; the destructor also
// runs when a failed ASSERT leaves the test early.
class SceneTrailsScope {
public:
    SceneTrailsScope() : saved_(Engine::Render::CurrentSceneTrails()) { Engine::Render::CurrentSceneTrails() = {}; }
    ~SceneTrailsScope() { Engine::Render::CurrentSceneTrails() = saved_; }

private:
    Engine::Render::SceneTrails saved_;
};

TEST(Dx9ModifierPassesTest, TheThirtyThirdTrailOfAFrameTakesTheFirstPlaceAndOnlyActiveOnesAreListed) {
    SceneTrailsScope trails;
    ObjectDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    vur::ziz::GameObject& object = kit.Object();
    // These two come first in the object's records, so listing either would shift the places
    // checked below: entry 1 would no longer be the second active trail.
    AttachRecord(object, C::TrailKind, 0, std::make_shared<int>(0));               // not active
    AttachRecord(object, C::TrailKind, Active | Disabled, std::make_shared<int>(0)); // disabled
    std::vector<const void*> listed;
    // The list has 32 places. Trails 0 to 31 fill them in order and trail 32 wraps round to place
    // 0, so the first trail is lost, the count stays at 32 and places 1 to 31 keep their trails.
    for (int i = 0; i < 33; ++i)
        listed.push_back(AttachRecord(object, C::TrailKind, Active, std::make_shared<int>(i)).payload.get());
    setup.context->worldFrame.currentObject = nullptr;
    ModifierPrePass(setup.context, object, {});
    const Engine::Render::SceneTrails& list = Engine::Render::CurrentSceneTrails();
    ASSERT_EQ(list.count, 32u);
    EXPECT_EQ(list.entries[0], listed[32]);
    EXPECT_EQ(list.entries[1], listed[1]);
    EXPECT_EQ(list.entries[31], listed[31]);
    EXPECT_EQ(setup.context->worldFrame.currentObject, &object);
}

TEST(Dx9ModifierPassesTest, AHaloIsRegisteredWithOcclusionOnAndDrawnOncePerObjectDrawWithItOff) {
    struct Case {
        bool occlusion;
        std::size_t registered, sprites;
    } cases[] = {{true, 1, 0}, {false, 0, 2}};
    // Each case draws the same object twice in one setup. With occlusion on, the second draw adds
    // no second registration and no sprite is drawn; with it off nothing is registered and each
    // draw makes one sprite, hence 2.
    for (const Case& c : cases) {
        ObjectDrawSetup setup;
        ASSERT_NE(setup.context, nullptr);
        HaloModifierKit halos;
        halos.Occlusion(c.occlusion);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Object().flagWord |= 0x2000;
        halos.Add(kit.Object());
        std::size_t sprites = 0;
        // The observer captures the local counter by reference and would outlive it, so it is
        // replaced by an empty one as soon as the two draws are done.
        SetLayeredGeometryObserver([&](vur::render::PcRenderContext*, const LayeredGeometryDraw&) { ++sprites; });
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        SetLayeredGeometryObserver({});
        EXPECT_EQ(setup.context->haloOcclusion.registered.size(), c.registered) << c.occlusion;
        EXPECT_EQ(sprites, c.sprites) << c.occlusion;
        EXPECT_EQ(setup.context->transformStack.top, 0);
        vur::render::PcRenderContext::ReleaseHaloQueries(setup.context);
    }
}

TEST(Dx9ModifierPassesTest, ElementCopiesDrawEachElementOfEveryUsableSet) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool ownerPresent;
        std::size_t elements, copies;
    } cases[] = {
        {"active", Active, false, 2, 2},
        {"owner-drawn with an owner", OwnerDrawn, true, 2, 2},
        {"owner-drawn alone", OwnerDrawn, false, 2, 0},
        {"disabled", Active | Disabled, false, 2, 0},
        {"replaces the geometry", Active | ReplacesGeometry, false, 2, 0},
        {"empty", Active, false, 0, 0},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup;
        MeshObjectKit kit(setup.world, {0, 10, 0});
        vur::ziz::GameObject& object = kit.Object();
        object.flagWord |= 0x2000;
        AttachRecord(object, 34, c.flags, ElementSet(c.elements));
        std::vector<bool> copies;
        // The callback is handed over by address, so it must be a named object that lives through
        // the call. It takes the place of the real object draw and notes each copy flag instead of
        // drawing.
        const ObjectDrawCallback record = [&](vur::ziz::GameObject* drawn, ObjectEntry entry, const PlacedTransform* t,
                                              bool copy, const Engine::FX::WaveDeformation::Snapshot*) {
            EXPECT_EQ(drawn, &object);
            EXPECT_EQ(entry, ObjectEntry::Nested);
            EXPECT_NE(t, nullptr);
            copies.push_back(copy);
        };
        DrawElementCopies(object, {}, 1.0f, c.ownerPresent, {&record, &object, nullptr});
        EXPECT_EQ(copies.size(), c.copies) << c.name;
        EXPECT_EQ(std::count(copies.begin(), copies.end(), true), static_cast<long>(c.copies)) << c.name;
    }
}

TEST(Dx9ModifierPassesTest, AnObjectDrawnAsACopyDoesNotDrawItsCopiesAgain) {
    ObjectDrawSetup setup;
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    vur::ziz::GameObject& object = kit.Object();
    object.flagWord |= 0x2000;
    AttachRecord(object, 34, Active, ElementSet(2));
    // Asked rather than assumed: the object's own geometry adds to the two copies only if this
    // query says that it is drawn beside the element set.
    const std::size_t own = Engine::Collision::DrawsOwnGeometry(&object, false, false);
    // The copies go back through the object draw, which has to keep them from expanding the set
    // again; otherwise each copy would add further draws to the count.
    setup.frame->Draw(&object, ObjectEntry::Listed);
    EXPECT_EQ(setup.Draws().size(), 2u + own) << "two copies, each drawn once";
}

} // namespace
