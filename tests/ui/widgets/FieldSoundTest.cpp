// The sounds of the text field, the lists and the binding widgets with a real audio session on the
// loopback output: the activate sound of a submit, a double-clicked save and an activated key (first two
// games), the selection sound of a list move (focus sound in the first game, slot 1's sound in the
// others, the tick's focus-sound flag taken), the activate cue of a row action, and the hover sounds
// only while the flag is clear.
#include "input/InputFixture.h"
#include "menus/MenuSounds.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/SavedGameEntries.h"
#include "support/SessionSounds.h"
#include "ui/widgets/BindingKey.h"
#include "ui/widgets/BindingList.h"
#include "ui/widgets/SavedGameList.h"
#include "ui/widgets/Scrollable.h"
#include "ui/widgets/TextInput.h"

#include <gtest/gtest.h>

#include <memory>

namespace field_sound_test {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::MenuSoundRecorder;
using Played = MenuSoundRecorder::Played;

constexpr Played Focus{Engine::Menu::FocusSoundId, 2, false};
constexpr Played Activate{Engine::Menu::ActivateSoundId, 2, false};
constexpr std::uint32_t Slot = Engine::Menu::SlotFocusSoundId;

Event Key(bool down, int scancode) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    return e;
}

Event Mouse(bool down, int clicks) {
    Event e;
    e.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
    e.mouseButton = 1;
    e.clicks = clicks;
    return e;
}

FrameState PointerFrame(Point p) {
    FrameState frame;
    frame.pointer = p;
    frame.pointerActive = true;
    frame.dt = 1.0f / 60.0f;
    return frame;
}

TEST(FieldSoundThreadedTest, EachGamesSoundsOfFieldsListsAndKeys) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        const Karnwick::Testing::GameConfigScope config;
        Karnwick::Testing::ResetInputForTest(game);
        Karnwick::Testing::SessionSounds sounds(game, {Slot});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        const MenuSoundRecorder recorder;
        const bool first = game == 0;
        const bool withActivate = game < 2;

        // The text field's submit: the activate sound before the action.
        {
            TextInput field;
            field.Arrange({0.1f, 0.1f, 0.5f, 0.06f});
            std::size_t heardBefore = 99;
            field.SetOnSubmit([&](std::string_view) { heardBefore = recorder.Sounds().size(); });
            field.SetPointerState({{0.2f, 0.12f}, true, true, {0.0f, 0.0f, 1.0f, 1.0f}});
            ASSERT_TRUE(field.HandleEvent(Key(true, 40), {0.2f, 0.12f}));
            ASSERT_TRUE(field.HandleEvent(Key(false, 40), {0.2f, 0.12f}));
            EXPECT_EQ(heardBefore, withActivate ? 1u : 0u);
            EXPECT_EQ(recorder.Sounds(), withActivate ? std::vector<Played>{Activate} : std::vector<Played>{});
            recorder.Clear();
        }

        // The scrolling list: a selection with sound, none without; a row action's cue.
        {
            std::vector<ScrollableItem> items(3);
            int ran = 0;
            items[2].action = [&ran] { ++ran; };
            ScrollableStyle style;
            style.rect = {0.1f, 0.1f, 0.6f, 0.6f};
            style.rowHeight = 0.05f;
            style.rowWidth = 0.5f;
            style.visibleRows = 3;
            Scrollable list(style, std::move(items));
            Engine::Menu::FocusSoundPlayed() = false;
            list.Select(1, false);
            EXPECT_FALSE(Engine::Menu::FocusSoundPlayed());
            EXPECT_TRUE(recorder.Sounds().empty());
            EXPECT_TRUE(sounds.Events().empty());
            list.Select(0, true);
            EXPECT_TRUE(Engine::Menu::FocusSoundPlayed());
            EXPECT_EQ(recorder.Sounds(), first ? std::vector<Played>{Focus} : std::vector<Played>{});
            EXPECT_EQ(sounds.Events(), first ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{Slot});
            list.RunItemAction(2, 0);
            EXPECT_EQ(ran, 1);
            EXPECT_EQ(recorder.Cues(), withActivate ? std::vector<int>{Engine::Menu::ActivateCue} : std::vector<int>{});
            recorder.Clear();
        }

        // The saved-game list: a single click selects with the focus sound (first game) or the slot sound;
        // a double click adds the activate sound before the callback (first two games).
        {
            std::size_t heardBefore = 99;
            SavedGameList list(0.1f, 0.1f, Karnwick::Testing::SavedGameEntries(game, 4),
                               [&] { heardBefore = recorder.Sounds().size(); });
            const std::size_t slotBefore = sounds.Events().size();
            SavedGameListRow* row = list.Row(1);
            const Point at = RectCentre(row->Area());
            ASSERT_TRUE(row->HandleEvent(Mouse(true, 1), at));
            ASSERT_TRUE(row->HandleEvent(Mouse(false, 1), at));
            EXPECT_EQ(recorder.Sounds(), first ? std::vector<Played>{Focus} : std::vector<Played>{});
            EXPECT_EQ(sounds.Events().size(), slotBefore + (first ? 0u : 1u));
            EXPECT_EQ(heardBefore, 99u) << "a single click does not activate";
            recorder.Clear();
            list.SetPointerState({});
            row = list.Row(2);
            ASSERT_TRUE(row->HandleEvent(Mouse(true, 2), RectCentre(row->Area())));
            ASSERT_TRUE(row->HandleEvent(Mouse(false, 2), RectCentre(row->Area())));
            const std::vector<Played> expected = game == 0   ? std::vector<Played>{Focus, Activate}
                                                 : game == 1 ? std::vector<Played>{Activate}
                                                             : std::vector<Played>{};
            EXPECT_EQ(recorder.Sounds(), expected);
            EXPECT_EQ(heardBefore, expected.size()) << "the sounds come before the callback";
            recorder.Clear();

            // Hovering a row plays the focus sound in the first two games while the flag is clear.
            list.SetPointerState({});
            SavedGameListRow* hovered = list.Row(0);
            Engine::Menu::FocusSoundPlayed() = true;
            hovered->Update(PointerFrame(RectCentre(hovered->Area())));
            EXPECT_TRUE(recorder.Sounds().empty());
            hovered->Update(PointerFrame({0.0f, 0.0f}));
            Engine::Menu::FocusSoundPlayed() = false;
            hovered->Update(PointerFrame(RectCentre(hovered->Area())));
            EXPECT_EQ(recorder.Sounds(), withActivate ? std::vector<Played>{Focus} : std::vector<Played>{});
            recorder.Clear();
        }

        // The binding list: Home on the first row moves nothing and is silent; up plays the move's sound.
        // A key's activation plays the activate sound (first two games).
        {
            Engine::UI::BindingList list({{0, "A"}, {1, "B"}});
            list.Arrange({0.1f, 0.1f, 0.8f, 0.2f});
            const Point firstKey = RectCentre(list.Rows()[0].keys[0]->rect);
            const std::size_t slotBefore = sounds.Events().size();
            EXPECT_TRUE(list.HandleEvent(Key(true, 74), firstKey));
            EXPECT_TRUE(list.PollFocusRequest());
            EXPECT_TRUE(recorder.Sounds().empty());
            EXPECT_EQ(sounds.Events().size(), slotBefore);
            EXPECT_TRUE(list.HandleEvent(Key(true, 82), firstKey));
            EXPECT_EQ(recorder.Sounds(), first ? std::vector<Played>{Focus} : std::vector<Played>{});
            EXPECT_EQ(sounds.Events().size(), slotBefore + (first ? 0u : 1u));
            recorder.Clear();
            BindingKey* key = list.Rows()[1].keys[0];
            ASSERT_TRUE(key->HandleEvent(Key(true, 40), RectCentre(key->rect)));
            ASSERT_TRUE(key->HandleEvent(Key(false, 40), RectCentre(key->rect)));
            EXPECT_EQ(recorder.Sounds(), withActivate ? std::vector<Played>{Activate} : std::vector<Played>{});
            recorder.Clear();
        }
        Engine::Menu::FocusSoundPlayed() = false;
        Karnwick::Testing::ResetInputForTest(1);
    }
}

} // namespace field_sound_test
