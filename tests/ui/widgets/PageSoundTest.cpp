// The focus sound of a navigation move: the first game's menu sound, the slot sound of the others, with
// the controller's focus-sound flag; none when the pointer stays. A real session on the loopback output.
#include "input/InputFixture.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/SessionSounds.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Page.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::UI;
using Karnwick::Testing::AddProbe;
using Karnwick::Testing::MenuSoundRecorder;
using Karnwick::Testing::SessionSounds;

constexpr std::uint32_t SlotSound = 0x190002;

Engine::Platform::Event Right() {
    Engine::Platform::Event event;
    event.kind = Engine::Platform::EventKind::KeyDown;
    event.scancode = 79;
    return event;
}

// Two widgets side by side; the pointer on the first.
struct TwoWidgets {
    Page page;
    TwoWidgets() {
        AddProbe(page.Widgets(), "left", nullptr, Rect{0.125f, 0.25f, 0.125f, 0.125f});
        AddProbe(page.Widgets(), "right", nullptr, Rect{0.5f, 0.25f, 0.125f, 0.125f});
    }
};

TEST(PageSoundThreadedTest, AMoveSetsTheFlagAndPlaysTheGamesFocusSound) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        const Karnwick::Testing::GameConfigScope config;
        Karnwick::Testing::ResetInputForTest(game);
        SessionSounds sounds(game, {SlotSound});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        const MenuSoundRecorder recorder;
        TwoWidgets widgets;
        Engine::Menu::FocusSoundPlayed() = false;

        Point pointer{0.1875f, 0.3125f};
        ASSERT_TRUE(widgets.page.Navigate(Right(), pointer));
        EXPECT_EQ(pointer, (Point{0.5625f, 0.3125f}));
        EXPECT_TRUE(Engine::Menu::FocusSoundPlayed());
        if (game == 0) {
            EXPECT_EQ(recorder.Sounds(), (std::vector<MenuSoundRecorder::Played>{{0xF00E0006u, 2u, false}}));
            EXPECT_TRUE(sounds.Events().empty());
        } else {
            EXPECT_TRUE(recorder.Sounds().empty());
            EXPECT_EQ(sounds.Events(), std::vector<std::uint32_t>{SlotSound});
        }

        // Wrapping back to the first widget, in the in-game menu.
        Engine::Menu::Controller().inGameMenuOpen = true;
        ASSERT_TRUE(widgets.page.Navigate(Right(), pointer));
        Engine::Menu::Controller().inGameMenuOpen = false;
        EXPECT_EQ(pointer, (Point{0.1875f, 0.3125f}));
        if (game == 0)
            EXPECT_TRUE(recorder.Sounds().back().inGameMenu);

        // A move that ends where the pointer is plays nothing.
        Engine::Menu::FocusSoundPlayed() = false;
        const std::size_t before = sounds.Events().size() + recorder.Sounds().size();
        Point still{0.75f, 0.9f};
        widgets.page.Widgets().Emplace<Karnwick::Testing::WidgetProbe>("target")->bounds =
            Rect{0.75f - 0.0625f, 0.9f - 0.0625f, 0.125f, 0.125f};
        ASSERT_TRUE(widgets.page.Navigate(Right(), still));
        EXPECT_EQ(still, (Point{0.75f, 0.9f})) << "nothing to the right of the widget under the pointer";
        EXPECT_EQ(sounds.Events().size() + recorder.Sounds().size(), before);
        EXPECT_FALSE(Engine::Menu::FocusSoundPlayed());
        Karnwick::Testing::ResetInputForTest(1);
    }
}

} // namespace
