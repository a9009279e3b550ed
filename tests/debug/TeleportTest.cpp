// T puts the player where the free camera is: directly, and through the event pump's key handling.
#include "debug/FreeCamera.h"

#include "app/EventPump.h"
#include "app/SpineTestSupport.h"
#include "ai/machine/ValueTypes.h"
#include "collision/contacts/Contact.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/Window.h"
#include "core/WindowFocus.h"
#include "debug/DebugUi.h"
#include "support/ContactBuilders.h"
#include "support/DebugWorldKit.h"
#include "support/ImGuiTestContext.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/streaming/StreamingZone.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;

// Small whole numbers are exact as floats, and they differ from the player's start at the origin,
// so the comparison needs no tolerance.
constexpr float CameraX = 5.0f, CameraY = 6.0f, CameraZ = 7.0f;

bool PlayerAtCamera(const vur::ziz::GameObject& player) {
    const auto& m = player.worldTransform.matrix.m;
    return m[3][0] == CameraX && m[3][1] == CameraY && m[3][2] == CameraZ;
}

// A contact counts once even when the object is on both sides, because the two comparisons are
// joined before they are added.
std::size_t ContactsOf(const vur::ziz::WorldContainer& world, const vur::ziz::GameObject* object) {
    std::size_t count = 0;
    for (const Engine::Collision::Contact& contact : world.contacts)
        count += contact.objectA == object || contact.objectB == object;
    return count;
}

// Arranges a state in which a teleport is allowed and each of its effects is visible: the player
// has speed, contacts in two worlds and blending history, and a streaming zone is cached.
class TeleportTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = &kit.Player({0, 0, 0}, 0.5f);
        // Any nonzero velocity will do; it makes the zeros expected after the jump meaningful.
        DebugWorldKit::SetVelocity(*player, {1, 2, 3});
        // Gives the player one contact in its own world, the one that the refused teleports below
        // must leave in place.
        kit.Partner(*player, "Crate", 0x1234);
        other = &kit.Builder().OtherWorld();
        vur::ziz::GameObject& stranger = kit.Builder().BoxAt(9, 9, 9, 1);
        // The other world gets one contact with the player and one without, so a teleport must
        // take its count from 2 to 1.
        AddContact(*other, &stranger, player, 0, {0, 0, 1});
        AddContact(*other, &stranger, &stranger, 0, {0, 0, 1});
        player->interpolation.hasHistory = 1;
        Debug::FreeCamera() = {};
        Debug::FreeCameraState& camera = Debug::FreeCamera();
        camera.enabled = true;
        camera.viewWorld = &kit.World();
        camera.cameraMatrix.m[3][0] = CameraX;
        camera.cameraMatrix.m[3][1] = CameraY;
        camera.cameraMatrix.m[3][2] = CameraZ;
        // Static, because the cache keeps the pointer after SetUp has returned.
        static const Engine::World::Streaming::StreamingZone zone{};
        Engine::World::Streaming::CachedZone() = &zone;
        Engine::World::Session().broadphaseRefresh = false;
    }
    void TearDown() override {
        Debug::FreeCamera() = {};
        // The cache is global, so the zone must not stay in it for the next test.
        Engine::World::Streaming::ForgetCachedZone();
    }

    DebugWorldKit kit;
    vur::ziz::GameObject* player = nullptr;
    vur::ziz::WorldContainer* other = nullptr;
};

TEST_F(TeleportTest, ThePlayerJumpsToTheCameraWithoutMotionContactsOrHistory) {
    Debug::TeleportPlayerToCamera();
    EXPECT_TRUE(PlayerAtCamera(*player));
    EXPECT_EQ(player->worldTransform.flags.hasTranslation, 1);
    const Engine::Math::Vec3 velocity = player->dynamics->Velocity();
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(velocity.y, 0.0f);
    EXPECT_EQ(velocity.z, 0.0f);
    // The previous transform has to jump as well. If it stayed at the origin, the next collision
    // sweep would run from there to the camera.
    EXPECT_EQ(player->shapeSet->previousTransform.matrix.m[3][2], CameraZ) << "no sweep from the old place";
    EXPECT_EQ(ContactsOf(kit.World(), player), 0u);
    EXPECT_EQ(ContactsOf(*other, player), 0u);
    EXPECT_EQ(other->contacts.size(), 1u) << "contacts of other objects stay";
    EXPECT_EQ(Engine::World::Streaming::CachedZone(), nullptr) << "streaming chooses again";
    EXPECT_TRUE(Engine::World::Session().broadphaseRefresh);
    EXPECT_EQ(player->interpolation.hasHistory, 0) << "the jump is not blended";
}

TEST_F(TeleportTest, NothingHappensUnlessTheCameraDrivesTheRenderedWorldAndThePlayerIsWorldActive) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case breaks a single condition of the arranged state. The lambdas capture the fixture
    // rather than the player, since SetUp replaces the player before each case.
    const Case cases[] = {
        {"free camera off", [] { Debug::FreeCamera().enabled = false; }},
        {"the rendered world is not the controlled one", [this] { Debug::FreeCamera().viewWorld = other; }},
        {"nothing adopted yet", [] { Debug::FreeCamera().viewWorld = nullptr; }},
        {"the player is not world-active", [this] { player->state.active = 0; }},
        {"no player", [] { Engine::AI::Designated.slot[0] = 0; }},
    };
    for (const Case& c : cases) {
        // Builds the player, contacts and camera anew, so a case doesn't inherit what the previous
        // one broke.
        SetUp();
        c.arrange();
        Debug::TeleportPlayerToCamera();
        EXPECT_FALSE(PlayerAtCamera(*player)) << c.name;
        // The contact must survive too: a refused teleport may not have done part of its work.
        EXPECT_EQ(ContactsOf(kit.World(), player), 1u) << c.name;
    }
}

// The event pump hands T to the teleport only while ImGui takes no text.
TEST_F(TeleportTest, TheTKeyTeleportsUnlessImGuiTakesText) {
    ManualTicks ticks;
    ResetShell();
    DebugUiTestContext ui;
    ASSERT_TRUE(ui.Started());
    bool focus = true;
    Engine::Platform::SetMainWindowFocusForTesting(&focus);
    // Both events go into the queue before one pump. The release matters for the second call,
    // which must look like a new press and not like a key that was held.
    const auto pressT = [] {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = SDL_SCANCODE_T;
        event.key.state = SDL_PRESSED;
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        SDL_PushEvent(&event);
        Engine::Core::PumpEvents(false);
    };
    // Set by hand in place of a focused text field. The second press below differs only in this
    // flag.
    ImGui::GetIO().WantTextInput = true;
    pressT();
    EXPECT_FALSE(PlayerAtCamera(*player)) << "ImGui takes text";
    ImGui::GetIO().WantTextInput = false;
    pressT();
    EXPECT_TRUE(PlayerAtCamera(*player));
    // The platform layer still points at the local variable, so it must be detached before the
    // test returns.
    Engine::Platform::SetMainWindowFocusForTesting(nullptr);
    ResetShell();
}

} // namespace
