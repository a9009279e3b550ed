// The third game's segment-chain ribbon drawn into the scene frame.
#include "render/scene/SegmentChainPass.h"

#include "core/AppState.h"
#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "support/RewindFixtures.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

namespace S = Engine::World::SegmentChain;
using Engine::Render::Material;
using namespace Karnwick::Testing;

// Each row departs from the drawn case in one condition: the kind of graphic, whether the chain is
// current, the rewind state or the game. A material without layers still counts as a material and
// is drawn.
TEST(SegmentChainPass, TheCurrentChainsRibbonIsDrawnWithItsMaterialInTheThirdGameOnly) {
    enum Graphic { Single, List, EmptyList, NoLayers, Other };
    const struct Case {
        const char* name;
        int game;
        Graphic graphic;
        bool current;
        bool playingBack;
        std::size_t items;
    } cases[] = {
        {"a material", 2, Single, true, false, 1},
        {"a material list's first element", 2, List, true, false, 1},
        {"a material list without entries", 2, EmptyList, true, false, 0},
        {"a material without layers", 2, NoLayers, true, false, 1},
        {"not a material", 2, Other, true, false, 0},
        {"not the current chain", 2, Single, false, false, 0},
        {"while the rewind plays back", 2, Single, true, true, 0},
        {"second game", 1, Single, true, false, 0},
    };
    for (const Case& c : cases) {
        // Locals are destroyed in reverse order, so this scope outlasts the world and the kit
        // declared after it.
        CurrentChainScope chainScope;
        WorldBuilder world(2);
        std::optional<RecorderScope> recorder;
        SegmentChainSection section;
        section.entries = SegmentEntries(9);
        section.rings = 4;
        SegmentChainKit kit(world, section);

        Material material;
        if (c.graphic != NoLayers)
            material.layers.resize(1);
        Engine::Resource::ListNode list;
        // The null second entry shows that only the first element is used; the item must still
        // report one material.
        if (c.graphic == List)
            list.children = {&material, nullptr};
        Engine::Resource::GraphicObject other;
        Engine::Resource::GraphicObject* graphic =
            c.graphic == Single || c.graphic == NoLayers
                ? static_cast<Engine::Resource::GraphicObject*>(&material)
            : c.graphic == Other ? &other
                                 : &list;
        kit.ShowRibbon(4, graphic);
        S::SetCurrentChain(c.current ? &kit.Chain() : nullptr);
        // The recorder exists only for the playback row, so the other rows also cover submitting
        // without one.
        if (c.playingBack) {
            recorder.emplace();
            recorder->Clock().state = 3;
        }
        // The index counts from zero, so 2 is the third game.
        Engine::Core::App().gameIndex = c.game;

        Engine::Render::SceneFrame frame;
        Engine::Render::SubmitSegmentChain(Engine::Math::Matrix4::Identity(), frame);
        EXPECT_EQ(frame.items.size(), c.items) << c.name;
        if (c.items) {
            // Three ring gaps of seven quads.
            EXPECT_EQ(frame.items[0].indexCount, 3u * 7u * 6u) << c.name;
            EXPECT_EQ(frame.items[0].materialCount, 1u) << c.name;
        } else {
            // A refused ribbon must not leave its material behind in the frame either.
            EXPECT_TRUE(frame.materials.empty()) << c.name;
        }
        if (recorder)
            recorder->Clock().state = 0;
        // The material, the list and the other graphic are declared after the kit and so die
        // before it; the ribbon has to let go of its pointer while they still exist.
        kit.ForgetRibbonGraphic();
        list.children.clear();
    }
}

} // namespace
