// Built scene frames light an object with the lights it keeps: a light that leaves its reach fades out
// over twenty refreshes, one that comes into reach fades in, and while the selection refreshes the plain
// light set carries the steep fallback light after the kept lights.
#include "fx/Colors.h"
#include "render/SceneFrame.h"
#include "render/scene/LightingCallbacks.h"
#include "render/scene/WorldLights.h"
#include "support/LightKit.h"
#include "support/SceneKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace {

namespace R = Engine::Render;
using Karnwick::Testing::LightGroup;
using Karnwick::Testing::LightKit;
using Karnwick::Testing::SceneKit;

constexpr std::uint32_t LampColour = 0x00C08040u;
constexpr std::uint32_t PicksLights = 0x20u;
constexpr std::uint32_t LitRenderFlags = 0x1u;

// The plain light set of the kit's one lit draw.
const R::LightSetRecord& PlainSet(const R::SceneFrame& frame) {
    // Opaque items are searched before the others, and the first item with a light set wins, so a
    // scene should hold one lit draw. The result refers into the given frame and is good only as
    // long as that frame keeps its sets.
    for (const auto* list : {&frame.opaqueItems, &frame.items})
        for (const R::DrawItem& item : *list)
            if (item.lightSet != R::NoScenePosition)
                return frame.lightSets.at(item.lightSet);
    throw std::runtime_error("no lit draw in the frame");
}

// A failed ASSERT here returns from this helper only; the calling test carries on with its next
// step.
void ExpectLampAt(const R::LightSetRecord& set, float weight, const std::string& where) {
    ASSERT_EQ(set.lightCount, 2u) << where << ": the lamp, then the fallback light";
    float expected[3];
    // The expectation runs through ScaleColor instead of multiplying floats, so any rounding done
    // on the packed colour is part of the expected value as well.
    R::ColourFloats(Engine::FX::ScaleColor(LampColour, weight), expected);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(set.lights[0].colour[c], expected[c]) << where << " channel " << c;
    EXPECT_EQ(set.lights[1].type, 1u) << where << ": the fallback light is directional";
    EXPECT_FLOAT_EQ(set.lights[1].colour[0], 64.0f / 255.0f) << where;
}

TEST(KeptLightsSceneTest, ALightLeavingOrEnteringReachFadesOverTwentyRefreshes) {
    struct Case {
        const char* name;
        int game;
        bool entering;
    };
    const std::array<float, 3> near{0.0f, -5.0f, 2.0f}; // 2 units above the quad, range 1 to 8
    const std::array<float, 3> far{0.0f, -5.0f, 40.0f};
    // The quad lies at height 0 and the near lamp at 2, well inside the range of 8, while the far
    // lamp at 40 is well outside it. Moving the lamp between the two changes nothing but its
    // reach.
    for (const Case& c : {Case{"first game, leaving", 0, false}, Case{"second game, leaving", 1, false},
                          Case{"second game, entering", 1, true}, Case{"third game, entering", 2, true}}) {
        SCOPED_TRACE(c.name);
        // Kit and lights are made anew for each case, so no kept selection carries over from one
        // game to the next.
        SceneKit kit(c.game);
        LightKit lights(kit.Render().Builder());
        vur::ziz::GameObject& quad = kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFFFFFFu, LitRenderFlags),
                                              SceneKit::DefaultVisualFlags | PicksLights);
        // Group 8 has no group bit: the visual's low flag byte excludes none of its lights.
        vur::ziz::GameObject& lamp =
            lights.Point(c.entering ? far : near, LampColour, 1.0f, 8.0f, LightGroup(8));
        auto moveLamp = [&](const std::array<float, 3>& at) {
            lamp.worldTransform.matrix.SetAxis(3, {at[0], at[1], at[2]});
        };

        // The first frame takes a full selection; the kept lights then settle over the refreshes.
        for (int frame = 0; frame < 25; ++frame)
            kit.Build();
        ASSERT_NE(R::FindObjectLighting(&quad), nullptr);
        if (c.entering) {
            // Frame() looks at the frame already built. A Build() here would use up a refresh and
            // shift the counts below by one.
            EXPECT_EQ(PlainSet(kit.Frame()).lightCount, 1u) << "out of reach: only the fallback light";
            moveLamp(near);
            // The refresh that takes the lamp in gives it weight 0, so the set already holds two
            // lights although the lamp is still black.
            ExpectLampAt(PlainSet(kit.Build()), 0.0f, "taken in");
            float weight = 0.0f;
            for (int refresh = 1; refresh <= 19; ++refresh) {
                // The weight is summed step by step, not computed as refresh * 0.05f, so that
                // rounding gathers as it does in a running fade. After refresh 10 it is about 0.5,
                // after refresh 19 about 0.95.
                weight += 0.05f;
                ExpectLampAt(PlainSet(kit.Build()), weight, "fading in, refresh " + std::to_string(refresh));
            }
            // The twentieth step is compared with exactly 1.0 and not with the running sum, which
            // may miss it by a rounding error.
            ExpectLampAt(PlainSet(kit.Build()), 1.0f, "in full after twenty refreshes");
        } else {
            ExpectLampAt(PlainSet(kit.Frame()), 1.0f, "settled");
            moveLamp(far);
            // The first build after the move only marks the lamp as fading and leaves its weight
            // at 1. The lamp is thus gone at the 21st build after the move: one to start, nineteen
            // visible steps, one to drop it.
            ExpectLampAt(PlainSet(kit.Build()), 1.0f, "starting to fade out");
            float weight = 1.0f;
            for (int refresh = 1; refresh <= 19; ++refresh) {
                weight -= 0.05f;
                ExpectLampAt(PlainSet(kit.Build()), weight, "fading out, refresh " + std::to_string(refresh));
            }
            const R::LightSetRecord& gone = PlainSet(kit.Build());
            EXPECT_EQ(gone.lightCount, 1u) << "dropped at the twentieth refresh: only the fallback light";
            // The kept entry itself must be gone, not just drawn with a black colour.
            EXPECT_EQ(R::FindObjectLighting(&quad)->selection.count, 0u);
        }
    }
    // This runs after the loop, when the kit of the last case has been destroyed too; a leftover
    // record from any of the four cases would show here.
    EXPECT_EQ(R::ObjectLightingCount(), 0u) << "the objects' lighting went with them";
}

TEST(KeptLightsSceneTest, TheFirstFrameLightsWithTheFullSelectionWithoutTheFallbackLight) {
    struct Case {
        int game;
        std::uint32_t picks;
    };
    // The first game picks three lights and the second four, so the same five lamps give different
    // counts.
    for (const Case& c : {Case{0, 3}, Case{1, 4}}) {
        SceneKit kit(c.game);
        LightKit lights(kit.Render().Builder());
        kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFFFFFFu, LitRenderFlags),
                 SceneKit::DefaultVisualFlags | PicksLights);
        // The lamps are between about 2.2 and 3.6 units from the quad's centre, all within the
        // range of 8. The count is therefore set by the game's limit and not by reach.
        for (float x : {-1.0f, 0.0f, 1.0f, 2.0f, 3.0f})
            lights.Point({x, -5.0f, 2.0f}, LampColour, 1.0f, 8.0f, LightGroup(8));
        const R::LightSetRecord& first = PlainSet(kit.Build());
        ASSERT_EQ(first.lightCount, c.picks) << "game " << c.game;
        // The fallback light has type 1, so finding type 3 in every entry shows that it was not
        // added to this first frame.
        for (std::uint32_t i = 0; i < first.lightCount; ++i)
            EXPECT_EQ(first.lights[i].type, 3u) << "game " << c.game << ": point light " << i;
    }
}

} // namespace
