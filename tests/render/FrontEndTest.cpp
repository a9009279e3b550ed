// The front end's state machine over scripted backends: the start and its fallback, switching, the frame
// entries with their fallback inside one frame, video changes and the title suffix.
#include "FrontEndFixture.h"

#include "core/config/Settings.h"
#include "render/GammaRamp.h"
#include "render/Screenshot.h"
#include "support/DeferredRingScope.h"
#include "world/view/ViewProjection.h"

using namespace Karnwick::Testing;
namespace render = Engine::Render;

namespace {

using Calls = std::vector<std::string>;

// Drives the renderer's public entry points and compares four things: the calls that reached the
// backends, the active backend, the window title and the log. Most tests start the renderer,
// discard the start's calls with TakeCalls(), and then act, so that the expected list holds only
// what the action caused. A switch is first requested and later carried out, either by
// ApplyRendererSwitch() or by the next frame entry. The outcomes in Script() are set before the
// step that should meet them.
TEST_F(FrontEndTest, StartRunsItsStepsInOrderAndBringsVulkanUp) {
    // Moves the ramp away from the identity, which the check on its levels below depends on.
    Engine::Config::CurrentSettings().video.gamma = 80;
    std::vector<std::string> journal;
    render::SetRendererStartJournal(&journal);
    // A value other than 1, so the check below can tell that the start seeded the state again.
    Engine::Core::SimulationRandomState() = 12345;
    render::Flags().screenshotRequest = true;
    const std::string base = Title();
    const bool started = render::StartRenderer(0);
    // Detached before the first assertion: ASSERT_TRUE returns from the test on failure, and the
    // front end would keep a pointer to a destroyed vector.
    render::SetRendererStartJournal(nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(journal,
              (Calls{"clear ready", "release scene scratch", "select backend", "seed random states",
                     "gamma ramp", "reset render state", "view projection", "debug UI", "activate backend"}));
    EXPECT_EQ(TakeCalls(), Calls{"vulkan up"});
    EXPECT_TRUE(render::IsRendererReady());
    EXPECT_EQ(render::ActiveBackend(), render::BackendVulkan);
    EXPECT_FALSE(render::Flags().screenshotRequest);
    EXPECT_EQ(Engine::Core::SimulationRandomState(), 1u);
    EXPECT_EQ(render::RenderRandomState(), 1u);
    EXPECT_NE(render::CurrentGammaRamp().levels, render::GammaRamp::Identity().levels);
    ASSERT_NE(Engine::World::InitialisedViewProjection(), nullptr);
    EXPECT_EQ(Engine::World::InitialisedViewProjection()->width, 64u);
    EXPECT_EQ(Title(), base + " [Vulkan]");
    const std::string log = Log();
    EXPECT_NE(log.find("[info] renderer: selected Vulkan 1.3"), std::string::npos) << log;
    render::RestoreWindowTitle();
    EXPECT_EQ(Title(), base);
}

// Walks through the configured values and the outcomes of both backends. Value 1 goes straight to
// Direct3D 9, while 0 and the unlisted 5 try Vulkan. A failed Vulkan start is still shut down
// before Direct3D 9 is activated. If that fails as well, the renderer is not ready and the title
// gets no suffix, yet the active backend reads Direct3D 9.
TEST_F(FrontEndTest, StartFallsBackToDirect3D9) {
    struct Case {
        std::uint32_t configured;
        bool vulkanUp;
        bool dx9Up;
        bool ready;
        std::uint32_t active;
        const char* suffix;
        Calls calls;
        const char* logged;
    };
    const Case cases[] = {
        {5,
         true,
         true,
         true,
         render::BackendVulkan,
         " [Vulkan]",
         {"vulkan up"},
         "[info] renderer: selected Vulkan 1.3"},
        {0,
         false,
         true,
         true,
         render::BackendDirect3D9,
         " [DX9]",
         {"vulkan up", "vulkan down", "dx9 activate"},
         "[error] renderer: switch failed: Vulkan initialization failed; returning to Direct3D 9"},
        {1, true, true, true, render::BackendDirect3D9, " [DX9]", {"dx9 activate"}, nullptr},
        {1, true, false, false, render::BackendDirect3D9, "", {"dx9 activate"}, nullptr},
        {0,
         false,
         false,
         false,
         render::BackendDirect3D9,
         "",
         {"vulkan up", "vulkan down", "dx9 activate"},
         "renderer: switch failed"},
    };
    const std::string base = Title();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        Script() = {};
        Script().vulkanUp = c.vulkanUp;
        Script().dx9Up = c.dx9Up;
        // The rows share one process, so readiness and the other flags from the previous row must
        // not carry over.
        render::Flags() = {};
        EXPECT_EQ(render::StartRenderer(c.configured), c.ready);
        EXPECT_EQ(render::IsRendererReady(), c.ready);
        EXPECT_EQ(render::ActiveBackend(), c.active);
        EXPECT_EQ(Title(), base + c.suffix);
        EXPECT_EQ(TakeCalls(), c.calls);
        const std::string log = Log();
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Takes the suffix off again, since the next row compares against the plain title.
        render::RestoreWindowTitle();
    }
}

TEST_F(FrontEndTest, SwitchingBackAndForthKeepsOneDirect3D9Device) {
    ASSERT_TRUE(render::StartRenderer(0));
    TakeCalls();
    // F2 twice within one frame asks for the other backend once.
    render::RequestOtherRenderer();
    // The other backend is worked out from the active one, not from the pending request. Vulkan is
    // still active here, so the second call asks for Direct3D 9 again instead of cancelling the
    // first.
    render::RequestOtherRenderer();
    EXPECT_EQ(render::Selection().requested, render::BackendDirect3D9);
    // The frame carries out the pending switch before it draws, so the new backend already draws
    // this frame.
    render::RenderFrame();
    EXPECT_EQ(TakeCalls(), (Calls{"vulkan down", "dx9 activate", "warm-up 1000000", "dx9 frame"}));
    EXPECT_NE(Log().find("[info] renderer: selected Direct3D 9"), std::string::npos);
    EXPECT_TRUE(Title().ends_with(" [DX9]"));

    render::RequestOtherRenderer();
    render::ApplyRendererSwitch();
    EXPECT_EQ(TakeCalls(), (Calls{"dx9 release", "vulkan up"}));
    EXPECT_EQ(render::ActiveBackend(), render::BackendVulkan);
    // The device stays up while Vulkan draws. That is why the way back below is "dx9 restore",
    // where the first switch needed "dx9 activate".
    EXPECT_TRUE(render::Flags().direct3D9Up);
    EXPECT_TRUE(Title().ends_with(" [Vulkan]"));

    render::RequestOtherRenderer();
    render::ApplyRendererSwitch();
    EXPECT_EQ(TakeCalls(), (Calls{"vulkan down", "dx9 restore"})) << "the kept device comes back";
    EXPECT_EQ(render::ActiveBackend(), render::BackendDirect3D9);
}

TEST_F(FrontEndTest, RequestingTheActiveBackendChangesNothing) {
    ASSERT_TRUE(render::StartRenderer(1));
    TakeCalls();
    // Reading the log also empties it, which lets the check below expect no text at all.
    Log(); // the start's lines
    render::RequestRendererSwitch(render::BackendDirect3D9);
    render::ApplyRendererSwitch();
    EXPECT_FALSE(render::Selection().switchPending);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(Log(), "");
    render::RequestRendererSwitch(7); // not a backend: no request
    EXPECT_FALSE(render::Selection().switchPending);
}

TEST_F(FrontEndTest, AFailedVulkanRequestLeavesDirect3D9Drawing) {
    ASSERT_TRUE(render::StartRenderer(1));
    TakeCalls();
    Script().vulkanUp = false;
    render::RequestRendererSwitch(render::BackendVulkan);
    render::ApplyRendererSwitch();
    // Direct3D 9 lets go before Vulkan tries to start, so a failed start must be shut down and the
    // kept device restored.
    EXPECT_EQ(TakeCalls(), (Calls{"dx9 release", "vulkan up", "vulkan down", "dx9 restore"}));
    // The request keeps naming Vulkan although Direct3D 9 is active. A difference between the two
    // is therefore not enough to start another attempt; the frame below shows that.
    EXPECT_EQ(render::Selection().requested, render::BackendVulkan);
    EXPECT_EQ(render::ActiveBackend(), render::BackendDirect3D9);
    render::RenderFrame();
    EXPECT_EQ(TakeCalls(), (Calls{"warm-up 1000000", "dx9 frame"}))
        << "nothing retries until the next request";

    Script().vulkanUp = false;
    // With the restore failing too, no backend is left to draw with, and the switch throws instead
    // of returning.
    Script().restoreWorks = false;
    render::RequestRendererSwitch(render::BackendVulkan);
    // Caught by hand so that the message can be compared as well as the type.
    try {
        render::ApplyRendererSwitch();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to activate Direct3D 9 renderer");
    }
}

TEST_F(FrontEndTest, AFailedVulkanFrameIsDrawnByDirect3D9InTheSameFrame) {
    struct Case {
        bool recoverThrows;
        const char* logged;
        Calls calls;
    };
    // The first row fails by returning false from the frame, the second by throwing in the
    // recovery, so no Vulkan frame is noted there. In both, the pending screenshot passes to
    // Direct3D 9 before it draws.
    const Case cases[] = {
        {false,
         "[error] renderer: Vulkan frame failed; returning to Direct3D 9",
         {"recover", "vulkan frame with scene", "vulkan down", "dx9 activate", "dx9 capture",
          "warm-up 1000000", "dx9 frame"}},
        {true,
         "[error] renderer: Vulkan failed: Vulkan presentation recovery failed; returning to Direct3D 9",
         {"recover", "vulkan down", "dx9 activate", "dx9 capture", "warm-up 1000000", "dx9 frame"}},
    };
    for (const Case& c : cases) {
        // Also clears direct3D9Up, which the previous row left set. Both rows can then expect "dx9
        // activate" for a first use.
        render::Flags() = {};
        ASSERT_TRUE(render::StartRenderer(0));
        TakeCalls();
        Script().vulkanFrameDraws = false;
        Script().recoverThrows = c.recoverThrows;
        render::Flags().screenshotRequest = true;
        render::RenderFrame();
        EXPECT_EQ(TakeCalls(), c.calls);
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(render::ActiveBackend(), render::BackendDirect3D9);
        EXPECT_FALSE(render::Flags().screenshotRequest);
        Script() = {};
    }
}

TEST_F(FrontEndTest, FrameEntriesDrawThroughTheActiveBackend) {
    ASSERT_TRUE(render::StartRenderer(0));
    TakeCalls();
    int uiCalls = 0;
    const render::UICallback ui = [&uiCalls](render::UIFrame&) { ++uiCalls; };
    DeferredRingScope ring;
    const std::uint64_t counter = (*ring).frameCounter;
    // An arbitrary value, different from the seed 1 that the start stores, so the copy into the
    // render state can be recognised.
    Engine::Core::SimulationRandomState() = 777;
    render::RenderUIOnlyFrame(ui);
    EXPECT_EQ((*ring).frameCounter, counter) << "only the world frame counts";
    render::RenderFrame();
    EXPECT_EQ(TakeCalls(), (Calls{"recover", "vulkan frame", "recover", "vulkan frame with scene"}));
    EXPECT_EQ((*ring).frameCounter, counter + 1);
    EXPECT_EQ(render::RenderRandomState(), 777u) << "the frame's draws start from the simulation's state";

    // Left pending on purpose: the UI-only entry must carry out the switch itself, just as the
    // world frame does.
    render::RequestOtherRenderer();
    render::Flags().screenshotRequest = true;
    render::RenderUIOnlyFrame(ui);
    EXPECT_EQ(TakeCalls(), (Calls{"vulkan down", "dx9 activate", "dx9 capture", "dx9 UI frame"}));
    // Two UI-only frames were requested, but the Vulkan fake does not run the callback, so only
    // the Direct3D 9 one counts.
    EXPECT_EQ(uiCalls, 1);
    EXPECT_FALSE(render::Flags().screenshotRequest) << "served by the drawn frame";
}

TEST_F(FrontEndTest, VideoChangesFollowTheActiveBackend) {
    EXPECT_FALSE(render::ApplyVideoSettingChange(0, 64, 48)) << "not ready";
    ASSERT_TRUE(render::StartRenderer(1));
    TakeCalls();
    EXPECT_TRUE(render::ApplyVideoSettingChange(2, 64, 48));
    EXPECT_EQ(TakeCalls(), Calls{"dx9 video 2"});
    render::RequestOtherRenderer();
    render::ApplyRendererSwitch();
    // Drops the calls of the switch, so the empty list at the end speaks for the video changes
    // alone.
    TakeCalls();
    // Under Vulkan, kinds 0 and 1 succeed without reaching any entry of the backend table, while
    // the same kind 2 that Direct3D 9 accepted above is refused.
    EXPECT_TRUE(render::ApplyVideoSettingChange(0, 64, 48));
    EXPECT_TRUE(render::ApplyVideoSettingChange(1, 64, 48));
    EXPECT_FALSE(render::ApplyVideoSettingChange(2, 64, 48))
        << "no Vulkan device behind the scripted backend";
    EXPECT_TRUE(TakeCalls().empty());
}

} // namespace
