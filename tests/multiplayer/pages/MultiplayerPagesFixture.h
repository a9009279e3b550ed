// The multiplayer pages under test: the chariot race pages' setting (the third game, the demo's menu font,
// SDL for synthetic events, a fresh folder with the log) plus the multiplayer maps present, the race clock
// held, the loopback as the only interface, a relay server on the loopback named by the settings, the
// LAN search aimed at a chosen port of 127.0.0.1, a recording clipboard and a fresh menu controller whose
// open page a test may set. Afterwards no session is left and everything is put back.
#pragma once

#include "menus/Menus.h"
#include "multiplayer/GlobalServer.h"
#include "multiplayer/Session.h"
#include "multiplayer/pages/MultiplayerMenu.h"
#include "multiplayer/pages/RacePagesFixture.h"
#include "support/ClipboardDouble.h"
#include "support/MenuTextsScope.h"
#include "support/RaceNetScopes.h"
#include "support/RaceRelay.h"
#include "support/RaceStubServer.h"
#include "ui/widgets/Popup.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The two menu texts the pages ask for.
inline void InstallMultiplayerMenuTexts() {
    using Engine::Text::MenuTextNameHash;
    std::map<Engine::Text::MenuTextKey, std::string> entries{
        {{MenuTextNameHash("P_CreateProfile"), MenuTextNameHash("Back")}, "Back"},
        {{MenuTextNameHash("VideoBackConfrim"), MenuTextNameHash("Cancel")}, "Cancel"}};
    Engine::Text::MenuTexts().iniTexts = Engine::Text::MenuTextIndex<std::string>(std::move(entries));
}

class MultiplayerPagesTest : public RacePagesTest {
protected:
    void SetUp() override {
        RacePagesTest::SetUp();
        InstallMultiplayerMenuTexts();
        savedMenus_ = std::move(Engine::Menu::Controller());
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        Engine::Profiles::MultiplayerMapsPresent = true;
        ASSERT_TRUE(relay.Listening());
        UseRelay("127.0.0.1", relay.Port());
    }
    void TearDown() override {
        Engine::Menu::Controller().commands.clear();
        Engine::Menu::Controller().overlay.reset();
        Engine::Menu::Controller().page.reset();
        page.reset();
        Engine::Multiplayer::EndMultiplayer();
        Engine::Menu::Controller() = std::move(savedMenus_);
        Engine::Profiles::MultiplayerMapsPresent = mapsPresent_;
        Engine::UI::SetLanSearchTargetForTesting({});
        Engine::Config::IniSection empty;
        Engine::Multiplayer::LoadGlobalServerSettings(empty);
        RacePagesTest::TearDown();
    }

    static void UseRelay(const std::string& host, std::uint16_t port) {
        Engine::Config::IniSection section;
        section.GetOrCreate("global_server_address") = host;
        section.GetOrCreate("global_server_port") = std::to_string(port);
        Engine::Multiplayer::LoadGlobalServerSettings(section);
    }

    // A host's room "AB3DE" on the relay server from a session of its own (not the active one), ready.
    void HostRelayRoom(Engine::Multiplayer::Session& host, const std::string& name) {
        Engine::Multiplayer::SessionIdentity identity;
        identity.playerName = name;
        std::string error;
        ASSERT_TRUE(host.host.Start(host, identity, Engine::Multiplayer::HostConfig{},
                                    Engine::Multiplayer::ServerAddress{"127.0.0.1", relay.Port()}, error))
            << error;
        ASSERT_TRUE(WaitUntil([&] {
            Engine::Multiplayer::HostView view;
            host.host.GetState(view);
            return view.ready;
        }));
    }

    // Builds the page of the id as the controller's open page (idle, no overlay).
    Engine::UI::MultiplayerMenu& Open(int id) {
        Engine::Menu::Controller().page.reset();
        Engine::Menu::Controller().page = std::make_unique<Engine::UI::MultiplayerMenu>(id);
        Engine::Menu::Controller().currentId = id;
        return Current();
    }
    static Engine::UI::MultiplayerMenu& Current() {
        return static_cast<Engine::UI::MultiplayerMenu&>(*Engine::Menu::Controller().page);
    }
    // One frame of the open page (1/60 s unless given).
    static void Update(float dt = 1.0f / 60.0f) {
        Engine::UI::FrameState frame;
        frame.dt = dt;
        Current().Update(frame);
    }
    // Updates the open page until `done` holds (real time, at most 2 s).
    static bool UpdateUntil(const std::function<bool()>& done) {
        return WaitUntil([&] {
            Update();
            return done();
        });
    }

    static std::vector<Engine::Menu::Command>& Commands() { return Engine::Menu::Controller().commands; }
    // The posted popups' message texts, in order.
    static std::vector<std::string> PopupMessages() {
        std::vector<std::string> messages;
        for (const Engine::Menu::Command& command : Commands())
            if (command.kind == Engine::Menu::CommandKind::ShowPopup && command.popup)
                messages.push_back(VisibleWidgets(*command.popup->Children()).Labels().at(0));
        return messages;
    }
    static Engine::Multiplayer::ClientView ClientState() {
        Engine::Multiplayer::ClientView view;
        if (Engine::Multiplayer::Session* session = Engine::Multiplayer::ActiveSession())
            session->client.GetState(view);
        return view;
    }

    MenuTextsScope texts{2};
    NetworkHooksScope hooks{LoopbackInterfaceHooks()};
    RaceClockScope clock{2000000};
    RaceRelay relay{[] { return std::string("AB3DE"); }};
    ClipboardDouble clipboard;
    std::unique_ptr<Engine::UI::MultiplayerMenu> page;

private:
    Engine::Menu::ControllerState savedMenus_;
    bool mapsPresent_ = Engine::Profiles::MultiplayerMapsPresent;
};

} // namespace Karnwick::Testing
