// Object-shadow casters and receivers through a frame: one caster per settings record and instance, the
// clear border of a mask target, the shared depth target cleared per caster, frames without receivers,
// singular receivers, and the three warnings of failed allocation, capture and projection.
#include "core/Log.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "render/dx9/world/WorldPasses.h"
#include "world/components/modelinstances/ModelInstances.h"

#include "ObjectShadowScene.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::ObjectShadowScene;
using Method = Engine::Render::DX9::D3D9::Method;
namespace MI = Engine::World::ModelInstances;

// Feeds hand-placed receivers and casters to the object-shadow module, then checks its lists and
// the device calls they caused. A test builds an ObjectShadowScene for a game, calls Begin,
// announces draws through Receive and Cast, and usually ends with Project. In game 0 (mask mode)
// Cast itself draws the object into its caster's own target; in game 2 (depth mode) that drawing
// waits for Project, which uses one shared target. The module's lists are global and outlive a
// frame, and the trace keeps growing, so tests clear the trace between the steps they want to tell
// apart.
const Engine::Math::Matrix4 CameraProjection = Engine::Math::Matrix4::Identity();

// Captures and projections both count here, since the trace does not tell them apart. The result
// covers the time since the last ClearTrace.
std::size_t Draws(ObjectShadowScene& scene) {
    return scene
        .Calls({Method::DrawIndexedPrimitiveUP, Method::DrawPrimitiveUP, Method::DrawIndexedPrimitive})
        .size();
}

TEST(Dx9ObjectShadowCastersTest, OneCasterPerSettingsRecordAndInstance) {
    ObjectShadowScene scene(0);
    ASSERT_TRUE(scene.started);
    vur::ziz::GameObject& owner = scene.Owner(0);
    // Unlike an object from Owner, the part gets no shadow controller, so it reaches a shadow only
    // through the owner passed to Cast.
    vur::ziz::GameObject& part = scene.world.Object().At(0.5f, 0, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
    vur::ziz::GameObject& other = scene.Owner(6);
    scene.Begin();
    scene.Cast(owner, owner);
    scene.Cast(part, owner); // a part drawn into its owner's shadow
    EXPECT_EQ(ObjectShadows::Casters().size(), 1u);
    scene.Cast(other, other);
    EXPECT_EQ(ObjectShadows::Casters().size(), 2u);

    // Both identities share this state and differ in one index, 0 against 1, which is enough to
    // make two casters.
    auto state = std::make_shared<MI::State>();
    const MI::Identity first{state, 0, 0};
    const MI::Identity second{state, 1, 0};
    scene.Cast(owner, owner, -1, &first);
    scene.Cast(owner, owner, -1, &second);
    scene.Cast(owner, owner, -1, &first);
    // Two plain casters plus one for each identity give 2 + 2 = 4; the repeated cast with the
    // first identity finds its existing record.
    EXPECT_EQ(ObjectShadows::Casters().size(), 4u);

    // Casters outlive the frame until their object or settings go.
    scene.Begin();
    EXPECT_EQ(ObjectShadows::Casters().size(), 2u) << "the instances resolve no more";
    // The object itself stays alive and loses just its settings. The next Begin must drop its
    // caster for that alone, so 2 become 1 and the first owner's stays.
    other.shadowModifier->payload.reset();
    scene.Begin();
    ASSERT_EQ(ObjectShadows::Casters().size(), 1u);
    EXPECT_EQ(ObjectShadows::Casters()[0].object.get(), &owner);
}

TEST(Dx9ObjectShadowCastersTest, AMaskCaptureKeepsAOneTexelBorderClear) {
    ObjectShadowScene scene(0, 128);
    ASSERT_TRUE(scene.started);
    vur::ziz::GameObject& owner = scene.Owner(0);
    scene.Begin();
    // In mask mode the capture happens inside this call, so the trace holds it without any
    // projection.
    scene.Cast(owner, owner);
    // The whole target is cleared, then the draw is kept inside its border.
    const auto calls = scene.Calls({Method::SetViewport, Method::Clear, Method::DrawIndexedPrimitiveUP});
    // Clear without rectangles fills the current viewport, not the target. The full viewport
    // therefore has to be set before it and the narrower one after it; in the other order old
    // content would stay in the border.
    EXPECT_TRUE(ContainsInOrder(
        calls, {Call(Method::SetViewport), Call(Method::Clear, 0, 0, D3DCLEAR_TARGET, 0u, 1.0f, 0),
                Call(Method::SetViewport), Call(Method::DrawIndexedPrimitiveUP).Returning(D3D_OK)}))
        << Karnwick::Testing::Describe(calls);
    ASSERT_EQ(ObjectShadows::Casters().size(), 1u);
    // hasWork marks a caster with a captured image that waits for projection.
    EXPECT_TRUE(ObjectShadows::Casters()[0].hasWork);
    // The next capture draws over the kept content without clearing.
    scene.fixture.Layer().Recorder().ClearTrace();
    // This is the same caster in the same frame, so a second clear would wipe the part captured
    // before it.
    scene.Cast(owner, owner);
    EXPECT_TRUE(scene.Calls({Method::Clear}).empty());
}

TEST(Dx9ObjectShadowCastersTest, AFrameWithoutReceiversDrawsNothingAndLeavesNoWork) {
    for (const int game : {0, 2}) {
        SCOPED_TRACE(game);
        ObjectShadowScene scene(game);
        ASSERT_TRUE(scene.started);
        vur::ziz::GameObject& owner = scene.Owner(0);
        scene.Begin();
        scene.Cast(owner, owner);
        // In mask mode the cast above has already drawn its capture, which must not count as a
        // draw of the projection.
        scene.fixture.Layer().Recorder().ClearTrace();
        // Having nothing to project is a success, not a failure.
        EXPECT_TRUE(ObjectShadows::Project(CameraProjection));
        // For depth mode this also means that the caster is not drawn into the shared target when
        // no receiver would use it.
        EXPECT_EQ(Draws(scene), 0u);
        ASSERT_EQ(ObjectShadows::Casters().size(), 1u);
        // The record stays in the list but its work is dropped, so this frame's image does not
        // wait for a later projection.
        EXPECT_FALSE(ObjectShadows::Casters()[0].hasWork);
    }
}

TEST(Dx9ObjectShadowCastersTest, ProjectionDrawsEachReceiverTheCasterReaches) {
    for (const int game : {0, 2}) {
        SCOPED_TRACE(game);
        ObjectShadowScene scene(game);
        ASSERT_TRUE(scene.started);
        vur::ziz::GameObject& owner = scene.Owner(0);
        vur::ziz::GameObject& near = scene.Floor(0);
        // At 200 units the second floor lies far beyond the reach of a caster at 0, so it must add
        // no draw.
        vur::ziz::GameObject& far = scene.Floor(200);
        scene.Begin();
        const int nearIndex = scene.Receive(near);
        // A floor has no shadow controller, so casting it adds no caster; the call passes its
        // drawn mesh along with the receiver's index.
        scene.Cast(near, near, nearIndex, nullptr, &scene.floorMesh);
        const int farIndex = scene.Receive(far);
        scene.Cast(far, far, farIndex, nullptr, &scene.floorMesh);
        // Indices follow the order of the Receive calls, from 0 up.
        ASSERT_EQ(nearIndex, 0);
        ASSERT_EQ(farIndex, 1);
        scene.Cast(owner, owner);
        scene.fixture.Layer().Recorder().ClearTrace();
        ASSERT_TRUE(ObjectShadows::Project(CameraProjection));
        // Depth mode first draws the caster's part into the shared target; then one receiver.
        EXPECT_EQ(Draws(scene), game == 2 ? 2u : 1u);
        // Project empties the list, so an index returned by Receive holds only until then.
        EXPECT_TRUE(ObjectShadows::Receivers().empty());
        const auto blends = scene.Calls({Method::SetRenderState});
        // The destination factor differs because the images mean opposite things. In mask mode the
        // floor keeps one minus the drawn colour, so black leaves it as it was; in depth mode it
        // keeps the colour itself, so white leaves it as it was.
        EXPECT_TRUE(ContainsInOrder(blends, {Call(Method::SetRenderState, D3DRS_DESTBLEND,
                                                  game == 2 ? D3DBLEND_SRCCOLOR : D3DBLEND_INVSRCCOLOR)}));
    }
}

TEST(Dx9ObjectShadowCastersTest, DepthModeClearsTheSharedTargetForEachCaster) {
    ObjectShadowScene scene(2, 64);
    ASSERT_TRUE(scene.started);
    vur::ziz::GameObject& a = scene.Owner(0);
    vur::ziz::GameObject& b = scene.Owner(1);
    vur::ziz::GameObject& floor = scene.Floor(0);
    scene.Begin();
    scene.Cast(floor, floor, scene.Receive(floor), nullptr, &scene.floorMesh);
    scene.Cast(a, a);
    scene.Cast(b, b);
    scene.Cast(b, b); // a second part of the same caster
    scene.fixture.Layer().Recorder().ClearTrace();
    ASSERT_TRUE(ObjectShadows::Project(CameraProjection));
    const auto clears = scene.Calls({Method::Clear});
    // Three casts of owners make two casters, and the second part of b must not clear away the
    // first.
    ASSERT_EQ(clears.size(), 2u);
    for (const auto& clear : clears)
        EXPECT_TRUE(Karnwick::Testing::Matches(
            clear, Call(Method::Clear, 0, 0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0)));
    // Three draws put the parts into the shared target, one for a and two for b; two more project
    // each caster onto the one floor.
    EXPECT_EQ(Draws(scene), 3u + 2u);
}

TEST(Dx9ObjectShadowCastersTest, ASingularReceiverIsSkippedWithoutFailing) {
    ObjectShadowScene scene(2);
    ASSERT_TRUE(scene.started);
    vur::ziz::GameObject& owner = scene.Owner(0);
    vur::ziz::GameObject& floor = scene.Floor(0);
    scene.Begin();
    Engine::Math::Matrix4 flat = Engine::Math::Matrix4::Identity();
    // A zero scale along z makes the determinant 0, so this matrix has no inverse.
    flat.m[2][2] = 0.0f;
    scene.Cast(floor, floor, scene.Receive(floor, &flat), nullptr, &scene.floorMesh);
    scene.Cast(owner, owner);
    scene.fixture.Layer().Recorder().ClearTrace();
    // A receiver that cannot be used is passed over, and the projection still reports success.
    EXPECT_TRUE(ObjectShadows::Project(CameraProjection));
    EXPECT_EQ(Draws(scene), 1u) << "only the caster's part";
}

// Capture and projection drive the device directly: target, viewport and states are as before afterwards,
// in both modes, however often the scopes nest.
TEST(Dx9ObjectShadowCastersTest, TheDeviceStateIsPutBackAfterCaptureAndProjection) {
    for (const int game : {0, 2}) {
        SCOPED_TRACE(game);
        ObjectShadowScene scene(game);
        ASSERT_TRUE(scene.started);
        IDirect3DDevice9* device = scene.fixture.Device();
        vur::ziz::GameObject& owner = scene.Owner(0);
        vur::ziz::GameObject& floor = scene.Floor(0);
        IDirect3DSurface9* before = nullptr;
        // GetRenderTarget adds a reference, so both surfaces are released at the end of the loop
        // body.
        ASSERT_EQ(device->GetRenderTarget(0, &before), D3D_OK);
        D3DVIEWPORT9 viewport{};
        device->GetViewport(&viewport);
        // Known values are set first, so that the check at the end compares against something
        // other than whatever the renderer left behind.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // The second round runs with a caster kept from the first, so its target is reused instead
        // of new.
        for (int frame = 0; frame < 2; ++frame) {
            scene.Begin();
            scene.Cast(floor, floor, scene.Receive(floor), nullptr, &scene.floorMesh);
            scene.Cast(owner, owner);
            ASSERT_TRUE(ObjectShadows::Project(CameraProjection));
        }
        IDirect3DSurface9* after = nullptr;
        ASSERT_EQ(device->GetRenderTarget(0, &after), D3D_OK);
        EXPECT_EQ(after, before);
        D3DVIEWPORT9 now{};
        device->GetViewport(&now);
        EXPECT_EQ(std::tie(now.X, now.Y, now.Width, now.Height),
                  std::tie(viewport.X, viewport.Y, viewport.Width, viewport.Height));
        // The starting values are the opposite of the expected ones (D3DCULL_NONE is 1, FALSE is
        // 0), so a query that writes nothing cannot pass.
        DWORD cull = 0, blend = 1;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_NONE));
        EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
        // Every scope opened during capture and projection has been closed again.
        EXPECT_EQ(ObjectShadows::State().scopeDepth, 0u);
        before->Release();
        after->Release();
    }
}

TEST(Dx9ObjectShadowCastersTest, FailuresLogTheirWarningAndDropTheShadow) {
    struct Case {
        // The name also selects the extra checks further down, so renaming "allocation" or
        // "capture" would silently skip them.
        const char* name;
        int game;
        Method method;
        unsigned nth;
        bool atProjection; // armed after the casts
        const char* line;
    };
    const Case cases[] = {
        {"allocation", 0, Method::CreateTexture, 0, false,
         "[error] render: could not allocate object shadow"},
        {"capture", 0, Method::DrawIndexedPrimitiveUP, 1, false,
         "[error] render: object shadow capture failed"},
        {"projection", 0, Method::SetVertexShaderConstantF, 1, true,
         "[error] render: object shadow projection failed"},
        {"depth projection", 2, Method::Clear, 1, true, "[error] render: object shadow projection failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectShadowScene scene(c.game);
        ASSERT_TRUE(scene.started);
        vur::ziz::GameObject& first = scene.Owner(0);
        vur::ziz::GameObject& second = scene.Owner(1);
        vur::ziz::GameObject& floor = scene.Floor(0);
        scene.Begin();
        scene.Cast(floor, floor, scene.Receive(floor), nullptr, &scene.floorMesh);
        scene.Cast(first, first); // takes the spare target in mask mode
        scene.fixture.LogText();
        // The first owner is cast before this point, so an allocation or capture failure hits the
        // second owner's caster.
        if (!c.atProjection)
            scene.fixture.Layer().Recorder().FailCall(c.method, c.nth, E_OUTOFMEMORY);
        scene.Cast(second, second);
        // The repeated cast stands for a second part of the same object and shows whether a failed
        // capture is tried again within the frame.
        scene.Cast(second, second);
        if (c.atProjection)
            scene.fixture.Layer().Recorder().FailCall(c.method, c.nth, E_OUTOFMEMORY);
        // The projection line is written here when the pass returns false, so for the two
        // projection cases the log check stands for that return value.
        if (ObjectShadows::Device() && !ProjectObjectShadows(scene.context))
            Engine::Log::Error("render: object shadow projection failed");
        // Armed failures must be gone before the recovery frame below.
        scene.fixture.Layer().Recorder().DisarmAll();
        const std::string log = scene.fixture.LogText();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // Receivers are dropped even when the projection fails, so none carries over into the next
        // frame.
        EXPECT_TRUE(ObjectShadows::Receivers().empty());
        // Without a target the second owner gets no caster at all, which leaves the first one's.
        if (std::string(c.name) == "allocation")
            EXPECT_EQ(ObjectShadows::Casters().size(), 1u);
        if (std::string(c.name) == "capture") {
            ASSERT_EQ(ObjectShadows::Casters().size(), 2u);
            const ObjectShadows::Caster& failed = ObjectShadows::Casters()[1];
            // A failed capture keeps its record. The failed flag stops another try in this frame,
            // clearPending asks for a fresh clear, and without hasWork nothing is projected from
            // the half-drawn target.
            EXPECT_TRUE(failed.failed && failed.clearPending && !failed.hasWork);
            // Searching from the front and from the back gives the same position only when the
            // text occurs once.
            EXPECT_EQ(log.find("capture failed"), log.rfind("capture failed")) << "no second try this frame";
        }
        // The next frame works again.
        scene.Begin();
        scene.Cast(floor, floor, scene.Receive(floor), nullptr, &scene.floorMesh);
        scene.Cast(second, second);
        EXPECT_TRUE(ObjectShadows::Project(CameraProjection));
    }
}

} // namespace
