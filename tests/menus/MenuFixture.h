// Tests of the menu controller: the script machine's world with a global game resource loader that is
// also the menus' loader, a 640 x 480 menu window, pages from CountingPages, the log open in a fresh
// working folder, and the controller, the script requests and the menu sounds put back afterwards. The
// scripts' two menu-controller objects (the bridge's targets) are registered on demand through a
// MenuBridgeDouble: a request to one that is absent is refused with the bridge's error line.
#pragma once

#include "ai/ScriptObjectsFixture.h"

#include "ai/objects/MessageInbox.h"
#include "core/Log.h"
#include "menus/Canvas.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "support/CountingPages.h"
#include "support/MenuBridgeDouble.h"
#include "support/TempFolder.h"
#include "ui/widgets/Page.h"

#include <utility>
#include <vector>

namespace Karnwick::Testing {

class MenuTest : public ScriptObjectsTest {
protected:
    static constexpr std::uint32_t InGameKey = MenuBridgeDouble::InGameKey;
    static constexpr std::uint32_t FrontEndKey = MenuBridgeDouble::FrontEndKey;

    void SetUp() override {
        ScriptObjectsTest::SetUp();
        ASSERT_TRUE(Engine::Log::Open());
        saved_ = std::move(Engine::Menu::Controller());
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        Engine::Menu::Controller().menuLoader = &loader;
        Engine::Menu::ResetScriptRequests();
        Engine::Menu::ResetMenuSounds();
        Engine::Menu::SetMenuWindowSizeForTesting(640, 480);
        savedFrameDelta_ = Engine::Core::Clock::Data().frameDelta;
    }
    void TearDown() override {
        Engine::Menu::CloseMenus();
        Engine::Core::Clock::Data().frameDelta = savedFrameDelta_;
        Engine::Menu::SetMenuWindowSizeForTesting(0, 0);
        Engine::Menu::ResetMenuSounds();
        Engine::Menu::ResetScriptRequests();
        Engine::Menu::Controller() = std::move(saved_);
        Engine::Log::Close();
        ScriptObjectsTest::TearDown();
    }

    // The scripts' menu controller under its key: requests to it are accepted and land in its inbox.
    vur::ziz::GameObject& MenuController(std::uint32_t key) {
        return bridge.Register(key, Scripted(Script(VariableSetWriter().Int(0xA1, 0))));
    }
    static std::uint32_t Delivered(const vur::ziz::GameObject& object) { return MenuBridgeDouble::Delivered(object); }
    static std::vector<MenuBridgeDouble::Request> Requests(const vur::ziz::GameObject& object) {
        return MenuBridgeDouble::Requests(object);
    }

    // Ticks of dt seconds.
    static void Ticks(int count, float dt = 0.25f) {
        for (int i = 0; i < count; ++i)
            Engine::Menu::Tick(dt);
    }
    // A key pressed and released, queued as the event pump queues them, then one frame.
    static void PressKey(int scancode) {
        Engine::Platform::Event event;
        event.kind = Engine::Platform::EventKind::KeyDown;
        event.scancode = scancode;
        Engine::Menu::QueueInputEvent(event);
        event.kind = Engine::Platform::EventKind::KeyUp;
        Engine::Menu::QueueInputEvent(event);
        Ticks(1, 1.0f / 60.0f);
    }
    // Opens the page and ticks until its fade-in has ended.
    static bool Show(int id, Engine::Menu::OpenMode mode = Engine::Menu::OpenMode::Forward) {
        if (!Engine::Menu::OpenMenu(id, mode))
            return false;
        Ticks(5);
        return Engine::Menu::Controller().state == Engine::Menu::TransitionState::Idle;
    }

    TempFolder folder;
    CountingPages pages;
    MenuBridgeDouble bridge{loader};

private:
    Engine::Menu::ControllerState saved_;
    std::int64_t savedFrameDelta_ = 0;
};

} // namespace Karnwick::Testing
