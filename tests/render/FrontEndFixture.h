// The render front end over scripted backends: the Direct3D 9 test environment (SDL's dummy driver, the
// main window, settings, the view projection), the front end's backends replaced by fakes that note each
// call, and the front end's process-wide state put back afterwards.
#pragma once

#include "core/Random.h"
#include "core/RendererSelection.h"
#include "core/Window.h"
#include "debug/DebugUi.h"
#include "fx/screen/ScreenState.h"
#include "render/FrontEndBackends.h"
#include "render/Renderer.h"
#include "render/dx9/Direct3D9.h"
#include "support/Dx9Renderer.h"
#include "support/FrontEndState.h"
#include "world/view/ProjectionSession.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The fakes here stand in for the front end's backend table: an entry that is called appends a
// line to one shared list, and most then return an outcome the test chose beforehand. A test sets
// the outcomes in Script(), drives the front end, and compares the order of calls through
// TakeCalls(). FrontEndTest swaps the table in around each test and puts the previous one back.
// The GPU tests borrow two entries of the same table, so they share the same script.
struct BackendScript {
    bool vulkanUp = true;
    bool recoverThrows = false;
    bool vulkanFrameDraws = true;
    bool dx9Up = true;
    bool releaseWorks = true;
    bool restoreWorks = true;
    std::vector<std::string> calls;
};

// A function-local static in an inline function is one object for all files that include this
// header. Tests reset it by assignment, so references to it stay valid.
inline BackendScript& Script() {
    static BackendScript script;
    return script;
}

// The table is static because the fixture installs its address. The lambdas capture nothing and
// look the script up when called, so an outcome changed after installation applies from the next
// call. The comma expressions note the call first, so a refused activation still shows up in the
// list.
inline const Engine::Render::FrontEndBackends& ScriptedBackends() {
    static const Engine::Render::FrontEndBackends backends{
        .vulkanInitialize =
            [](SDL_Window*) { return Script().calls.emplace_back("vulkan up"), Script().vulkanUp; },
        .vulkanShutdown = [] { Script().calls.emplace_back("vulkan down"); },
        .vulkanRecover =
            [](bool) {
                // Noted before the throw, so a failed recovery is still visible to the test.
                Script().calls.emplace_back("recover");
                if (Script().recoverThrows)
                    throw std::runtime_error("Vulkan presentation recovery failed");
            },
        .vulkanFrame =
            [](bool, const Engine::Movies::MovieFrame*, const Engine::Render::UIFrameBuilder&,
               const Engine::Render::SceneFrameBuilder& scene) {
                // The scene builder is tested for being set: a UI-only frame arrives without one
                // and gives "vulkan frame".
                Script().calls.emplace_back(scene ? "vulkan frame with scene" : "vulkan frame");
                return Script().vulkanFrameDraws;
            },
        .dx9Activate = [] { return Script().calls.emplace_back("dx9 activate"), Script().dx9Up; },
        .dx9ReleaseForVulkan =
            [] { return Script().calls.emplace_back("dx9 release"), Script().releaseWorks; },
        .dx9Restore = [] { return Script().calls.emplace_back("dx9 restore"), Script().restoreWorks; },
        .dx9WarmUp =
            [](std::uint64_t budget) {
                Script().calls.emplace_back("warm-up " + std::to_string(budget));
                return false;
            },
        .dx9RenderFrame = [] { Script().calls.emplace_back("dx9 frame"); },
        .dx9RenderUIOnlyFrame =
            [](const Engine::Render::UIFrameBuilder& ui) {
                Script().calls.emplace_back("dx9 UI frame");
                // The callback runs on a throwaway frame so that a test can count its calls. The
                // Vulkan fake never runs it.
                Engine::Render::UIFrame frame;
                ui(frame);
                return true;
            },
        .dx9RequestScreenshot = [] { Script().calls.emplace_back("dx9 capture"); },
        .dx9ApplyVideoSettingChange =
            [](std::uint32_t kind) {
                Script().calls.emplace_back("dx9 video " + std::to_string(kind));
                return true;
            },
    };
    return backends;
}

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_ = std::make_unique<Dx9RendererFixture>();
        state_ = std::make_unique<FrontEndState>();
        Script() = {};
        previous_ = Engine::Render::SetBackendsForTesting(&ScriptedBackends());
    }
    // Undoes SetUp in reverse: the table goes back first, then the saved state, then the
    // environment. The script outlives the test, so a failure scripted here would otherwise reach
    // the next one.
    void TearDown() override {
        Engine::Render::SetBackendsForTesting(previous_);
        state_.reset();
        environment_.reset();
        Script() = {};
    }
    // Leaves the list empty, so each check sees only the calls made since the previous one.
    std::vector<std::string> TakeCalls() { return std::exchange(Script().calls, {}); }
    std::string Log() { return environment_->LogText(); }
    static std::string Title() { return SDL_GetWindowTitle(Engine::Platform::MainWindow()); }

    std::unique_ptr<Dx9RendererFixture> environment_;
    std::unique_ptr<FrontEndState> state_;
    const Engine::Render::FrontEndBackends* previous_ = nullptr;
};

} // namespace Karnwick::Testing
