/*
 * Draws world frames through RenderWorldFrame and checks what they leave behind: the order of
 * passes, the view bytes on objects, the order of an object's triangle groups, and the camera,
 * lights and fog in the context. A renderer fixture is activated before a RenderWorldKit builds
 * the world to draw, and the frame finds that world through the session, not through an argument.
 * Two journals give much of the evidence, one of step names and one of object draws. They are
 * installed for a single frame as a pointer to a local vector and removed right after it.
 */
#include "render/dx9/world/WorldFrame.h"
#include "core/config/Settings.h"
#include "render/SceneBuild.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/InterpolationKit.h"
#include "support/MeshObjectKit.h"
#include "support/RenderWorldKit.h"
#include "world/containers/WorldSession.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::RenderWorldKit;
using vur::render::PcRenderContext;

// The frame's journal while it draws once.
std::vector<std::string> JournalOfOneFrame(PcRenderContext* context) {
    std::vector<std::string> journal;
    vur::render::SetStepJournal(&journal);
    RenderWorldFrame(context);
    // The hook still holds the address of the local vector, so it is set to null before the
    // return; otherwise the next frame would write to a vector that is gone.
    vur::render::SetStepJournal(nullptr);
    return journal;
}

// Reduces a journal to the steps named in the list, keeping their order and any repeats. A pass
// that runs twice therefore still breaks a comparison, while steps outside the list, such as
// "object draw", can come and go without touching the expected order.
std::vector<std::string> Landmarks(const std::vector<std::string>& journal) {
    static const std::vector<std::string> kept = {"clear",
                                                  "camera",
                                                  "main pass",
                                                  "object shadow projection",
                                                  "optimised meshes",
                                                  "node phase 0",
                                                  "deferred replay",
                                                  "trails",
                                                  "sorted",
                                                  "segment chains",
                                                  "node phase 2",
                                                  "queued geometry",
                                                  "modifiers",
                                                  "water",
                                                  "screen effects",
                                                  "node phase 1",
                                                  "deferred end",
                                                  "rift vortex screen",
                                                  "shadow maps",
                                                  "world camera",
                                                  "frame context"};
    std::vector<std::string> out;
    for (const std::string& step : journal)
        if (std::find(kept.begin(), kept.end(), step) != kept.end())
            out.push_back(step);
    return out;
}

// Joins the expected order from parts shared by the three games and parts that depend on the game,
// then compares it with the landmarks of one frame.
TEST(Dx9WorldFrameTest, PassOrderByGame) {
    const std::vector<std::string> head = {"clear", "camera", "main pass"};
    const std::vector<std::string> middle = {"optimised meshes", "node phase 0", "deferred replay"};
    const std::vector<std::string> effects = {"node phase 2", "queued geometry", "modifiers", "water",
                                              "screen effects"};
    const std::vector<std::string> tail = {"node phase 1", "deferred end", "rift vortex screen"};
    // Each vector fills one slot in the order, and an empty one means that no landmark is expected
    // there. Game 2, for example, has nothing between "main pass" and "optimised meshes", runs
    // "sorted" before "trails", and places its object shadow projection between "screen effects"
    // and "node phase 1".
    struct Case {
        int game;
        std::vector<std::string> shadows, late, afterEffects, maps;
    };
    const Case cases[] = {
        {0, {"object shadow projection"}, {"trails", "sorted"}, {}, {}},
        {1, {}, {"trails", "sorted"}, {}, {"shadow maps"}},
        {2, {}, {"sorted", "trails", "segment chains"}, {"object shadow projection"}, {}},
    };
    for (const Case& c : cases) {
        // The renderer and the world are made anew for each game, so the context values read at
        // the end come from this one frame.
        Dx9RendererFixture fixture;
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        RenderWorldKit kit(c.game);
        kit.DrawnObject(0, -10, 0); // ahead of the camera, which looks along -y
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.shadows.begin(), c.shadows.end());
        expected.insert(expected.end(), middle.begin(), middle.end());
        expected.insert(expected.end(), c.late.begin(), c.late.end());
        expected.insert(expected.end(), effects.begin(), effects.end());
        expected.insert(expected.end(), c.afterEffects.begin(), c.afterEffects.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        expected.insert(expected.end(), c.maps.begin(), c.maps.end());
        expected.insert(expected.end(), {"world camera", "frame context"});
        const std::vector<std::string> journal = JournalOfOneFrame(context);
        EXPECT_EQ(Landmarks(journal), expected) << "game " << c.game;
        // Counted in the full journal because Landmarks drops this step. One object was placed in
        // view, so a second draw would mean that two passes both took it.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "object draw"), 1) << "game " << c.game;
        EXPECT_EQ(context->worldFrame.visionState[3], 0) << "the late phase ends with the frame";
        EXPECT_EQ(context->worldFrame.thirdGame, c.game == 2 ? 1 : 0);
    }
}

// The frame sets the drawn objects' view bytes from its own interpolated camera, as the Vulkan scene build
// does. The camera moves from x = 0 to x = 200 between two steps and the frame is half-way: it stands at
// x = 100 looking along -y. Before each frame every object's culled byte says the opposite of the answer.
TEST(Dx9WorldFrameTest, TheFrameSetsTheObjectsViewStateFromItsInterpolatedCamera) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    RenderWorldKit kit(1);
    // Built on the kit's own builder, so the moving camera belongs to the world that the frame
    // draws.
    Karnwick::Testing::InterpolationKit steps(kit.Builder());
    vur::ziz::GameObject& camera = steps.Object({0, 0, 0});
    steps.Camera(camera, 1.0f);
    // The first step leaves the camera at x = 0, which gives the second step an earlier place to
    // blend from: 0 + 0.5 * (200 - 0) = 100.
    steps.Step();
    steps.Step([&] { steps.Move(camera, {200, 0, 0}); });
    steps.SetFraction(0.5f);

    struct Case {
        const char* what;
        std::array<float, 3> at;
        // The projected size that the object brings into the frame. Against the threshold of 5 set
        // below, 200 passes and 0 fails.
        std::uint8_t sizeBefore;
        std::uint8_t culled;
    };
    // The first object is straight ahead of a camera at x = 100, but 100 to the side and only 20
    // ahead of one at x = 0 or 200, so using either end of the move would cull it. The last object
    // is also straight ahead and is culled for its size alone, which shows that the size held
    // before the frame decides.
    const Case cases[] = {
        {"ahead of the interpolated camera only", {100, -20, 0}, 200, 0},
        {"behind", {100, 20, 0}, 200, 1},
        {"beyond a side plane", {160, -20, 0}, 200, 1},
        {"below the size threshold", {100, -30, 0}, 0, 1},
    };
    std::vector<vur::ziz::GameObject*> objects;
    for (const Case& c : cases) {
        vur::ziz::GameObject& object = kit.DrawnObject(c.at[0], c.at[1], c.at[2]);
        for (int i = 0; i < 3; ++i) {
            // Elements 0 to 2 are the low corner and 3 to 5 the high one, a box reaching 1 each
            // way. That is too small to bring the object 20 behind the camera back into view. Both
            // copies of the bounds get the same box.
            object.bounds.working[i] = object.bounds.loaded[i] = -1.0f;
            object.bounds.working[3 + i] = object.bounds.loaded[3 + i] = 1.0f;
        }
        object.state.active = 1;
        objects.push_back(&object);
    }
    kit.World().sizeThreshold = 5;
    // Puts the inputs back before each of the two renderers runs. Inverting the culled byte means
    // that a renderer which writes nothing fails, and the size has to be restored because it is an
    // input to the size test as well as one of the bytes compared.
    const auto wrongBytes = [&] {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            objects[i]->bytes.projectedSize = cases[i].sizeBefore;
            objects[i]->bytes.culled = cases[i].culled ? 0 : 1;
            objects[i]->bytes.forcedHidden = 0;
        }
    };
    // Copies the bytes in object order, so the first renderer's result outlives the next call of
    // wrongBytes. They are widened to int, which lets a failed comparison print them as numbers.
    const auto bytesNow = [&] {
        std::vector<std::array<int, 3>> out;
        for (const vur::ziz::GameObject* o : objects)
            out.push_back({o->bytes.projectedSize, o->bytes.culled, o->bytes.forcedHidden});
        return out;
    };

    wrongBytes();
    RenderWorldFrame(context);
    const auto dx9 = bytesNow();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(dx9[i][1], cases[i].culled) << cases[i].what;
        EXPECT_EQ(dx9[i][2], 0) << cases[i].what;
    }

    // Without this reset the scene build would start from the bytes the DX9 frame had just
    // written, and would match them even if it wrote none. The comparison below also covers
    // projectedSize, which has no fixed expected value above.
    wrongBytes();
    Engine::Render::SceneFrame frame;
    frame.width = 320;
    frame.height = 240;
    Engine::Render::BuildSceneFrame(&kit.World(), frame);
    EXPECT_EQ(dx9, bytesNow()) << "the Vulkan scene build gives the same bytes";
}

// A type-17 node draws an object of two triangle groups: the first translucent, the second opaque (render
// flag 0x80 of the first). While lighting is allowed its materials split into two passes, the opaque
// group first. Phases 1 and 2, and phase 0 with node flag bits 1 and 2, set scene-flag bit 2: no
// lighting, one pass in group order.
TEST(Dx9WorldFrameTest, ObjectsOfNodesDrawWithoutLightingWhenThePhaseForbidsIt) {
    struct Case {
        const char* what;
        int list;
        std::uint16_t nodeFlags;
        // Names the groups by the index at which their triangles start: 0 is the translucent group
        // and 3 the opaque one.
        std::vector<std::uint32_t> firstIndices;
    };
    const std::vector<std::uint32_t> onePass = {0, 3}, twoPasses = {3, 0};
    // The list that holds the node decides the phase that draws it. Flags 0x7 are bit 0, which is
    // set in all four cases, together with bits 1 and 2, which turn lighting off in phase 0.
    const Case cases[] = {
        {"phase 0", vur::ziz::AutoList, 0x1, twoPasses},
        {"phase 0 with node flags 1 and 2", vur::ziz::AutoList, 0x7, onePass},
        {"phase 1", vur::ziz::ExplicitList, 0x1, onePass},
        {"phase 2", vur::ziz::AutoHighList, 0x1, onePass},
    };
    for (const Case& c : cases) {
        Dx9RendererFixture fixture;
        PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        RenderWorldKit kit(1);
        // Behind the camera, so the main pass leaves it; the node draws it ahead.
        Karnwick::Testing::MeshObjectKit mesh(kit, {0, 10, 0}, true);
        mesh.UseMaterialList(2);
        mesh.ListMaterial(0).renderFlags |= 0x80;
        std::shared_ptr<vur::ziz::RenderManagerNode> node =
            vur::ziz::RenderManagerNode::Create(17, 1024, &mesh.Object());
        ASSERT_NE(node, nullptr);
        node->flags = c.nodeFlags;
        node->objectCopy.scale = {0, -10, 0};
        kit.World().nodeLists[c.list].push_back(node);
        std::vector<ObjectDrawRecord> journal;
        SetObjectDrawJournal(&journal);
        // Kept to check that the no-lighting bit is gone again after the frame; if it stayed set,
        // it would reach whatever is drawn next.
        const std::uint32_t scene = context->flagWords.scene;
        RenderWorldFrame(context);
        SetObjectDrawJournal(nullptr);
        // Filtered by object, so draws of anything else in the world cannot disturb the order
        // being checked.
        std::vector<std::uint32_t> drawn;
        for (const ObjectDrawRecord& r : journal)
            if (r.object == &mesh.Object())
                drawn.push_back(r.firstIndex);
        EXPECT_EQ(drawn, c.firstIndices) << c.what;
        EXPECT_EQ(context->flagWords.scene, scene) << c.what;
    }
}

TEST(Dx9WorldFrameTest, WithoutAWorldTheFrameOnlyClears) {
    Dx9RendererOptions options;
    options.trace = true;
    Dx9RendererFixture fixture(options);
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    vur::ziz::WorldContainer* saved = Engine::World::Session().viewWorld;
    // The session outlives this test, so its world is put back straight after the frame, before an
    // ASSERT could leave the test early.
    Engine::World::Session().viewWorld = nullptr;
    const std::uint32_t cleared = context->clearedWorldFrames;
    // Drops the calls made while the renderer was set up, so the single Clear counted below
    // belongs to the frame.
    fixture.Layer().Recorder().ClearTrace();
    const std::vector<std::string> journal = JournalOfOneFrame(context);
    Engine::World::Session().viewWorld = saved;
    // The whole journal is compared here, not its landmarks, which is why "frame target" appears.
    // It proves that no other journalled step ran.
    EXPECT_EQ(journal, (std::vector<std::string>{"frame target", "clear", "frame context"}));
    EXPECT_EQ(context->clearedWorldFrames, cleared + 1);
    using Method = Engine::Render::DX9::D3D9::Method;
    // A rectangle count of 0 with a null pointer clears the whole target. Colour, depth and
    // stencil go in one call, to 0, 1.0 and 0.
    const auto clears = Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::Clear});
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_TRUE(Karnwick::Testing::EqualsCalls(
        clears,
        {Karnwick::Testing::Call(Method::Clear, 0u, nullptr,
                                 D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0u, 1.0f, 0u)}));
}

TEST(Dx9WorldFrameTest, LightsCameraAndFogOfTheWorld) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    RenderWorldKit kit(1);
    // 250 lights are 50 more than the list keeps. The node in the explicit list gives phase 1
    // something to draw, so the camera checks below run after its fixed camera has been in use.
    kit.Lights(250)
        .Camera({5, 6, 7})
        .ViewFog({1, {}, 0x00FF0000u, 10.0f, 30.0f, 0.5f})
        .Node(vur::ziz::ExplicitList);
    // Fog also depends on this global setting, so it is switched on for the one frame and then put
    // back for other tests.
    const bool fogWas = Engine::Config::CurrentSettings().video.fogEnabled;
    Engine::Config::CurrentSettings().video.fogEnabled = true;
    RenderWorldFrame(context);
    Engine::Config::CurrentSettings().video.fogEnabled = fogWas;

    // The first 200 lights in gathering order.
    const BoundedList& lights = context->boundedLists[2];
    ASSERT_EQ(lights.items.size(), 200u);
    EXPECT_EQ(lights.items.front(), kit.World().lightList[0].object);
    // Entry 199 is the last one kept: lights beyond the limit are dropped and do not replace
    // earlier ones.
    EXPECT_EQ(lights.items.back(), kit.World().lightList[199].object);
    // The world's camera stays, and node phase 1's fixed camera is gone.
    EXPECT_EQ(context->worldFrameRecords.camera[3][0], 5.0f);
    EXPECT_EQ(context->worldFrameRecords.camera[3][2], 7.0f);
    // The view frame holds y with its sign turned, so the camera's y of 6 reads -6 here, while x
    // and z in the record above keep their signs.
    EXPECT_EQ(context->viewFrame->frame.position[1], -6.0f);
    EXPECT_EQ(context->flagWords.scene & (SceneFlag::FixedCamera | SceneFlag::OptimizedMeshes), 0u);
    EXPECT_EQ(context->viewFrame->frameFlags[1], 0);
    // The view's fog: colour to ARGB, c24 = (start, end, amount, 1 / (end - start)).
    EXPECT_EQ(context->worldFrameRecords.currentFog.colour, 0x000000FFu);
    // With start 10 and end 30 the last component is 1 / (30 - 10) = 0.05. The colour checked
    // above went from 0x00FF0000 to 0x000000FF, its red and blue bytes exchanged.
    EXPECT_EQ(context->vertexShaders.constants[24], (Float4{10.0f, 30.0f, 0.5f, 0.05f}));
    // The queues start empty with their reserves.
    EXPECT_GE(WorldFrameQueues().optimizedMeshes.capacity(), FrameQueues::OptimizedMeshReserve);
    EXPECT_GE(WorldFrameQueues().effectGeometry.capacity(), FrameQueues::EffectGeometryReserve);
    // The queue's storage has to begin on a 32-byte boundary, which an ordinary vector allocation
    // does not promise.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(WorldFrameQueues().optimizedMeshes.data()) % 32, 0u);
}

} // namespace
