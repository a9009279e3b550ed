// The text field: filtered insertion up to the maximum (typed and pasted), the caret's editing keys,
// focus from the pointer and its suppression after a cancel, submit on the release of the press that
// armed it (the action may destroy the field), the blinking caret and the third game's built-in caret.
#include "core/UIFrame.h"
#include "input/InputFixture.h"
#include "support/ClipboardDouble.h"
#include "support/GameConfigScope.h"
#include "ui/widgets/TextInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace text_input_test {

using namespace Engine::UI;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::ClipboardDouble;

// Drives a text field directly, without a page: hand-built platform events go into HandleEvent,
// hand-built pointer states into SetPointerState, and the checks read text, caret, focus and
// capture mode back. HandleEvent's result counts as "consumed", so a false is as much a part of
// the contract as a true: it leaves the event to the page. Focus, suppression and an armed submit
// press live in the field from one event to the next, so the steps within a test depend on their
// order. Typing, editing keys and submit need focus first, which Focus() gets by placing the
// pointer inside the field.
constexpr Rect FieldRect{0.25f, 0.4f, 0.5f, 31.0f / 480.0f};
constexpr Point Inside{0.5f, 0.42f};
constexpr Point Outside{0.1f, 0.9f};
// SDL's modifier bit for the left Ctrl key; the right one is 0x0080, which the large paste test
// also tries.
constexpr std::uint16_t LeftCtrl = 0x0040;

// Scancodes follow SDL's numbering of key positions: 4 is A, 25 is V, 40 Return, 41 Escape, 44
// Space and 88 the keypad's Enter.
Event Key(bool down, int scancode, std::uint16_t modifiers = 0, bool repeat = false) {
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.scancode = scancode;
    e.modifiers = modifiers;
    e.repeat = repeat;
    return e;
}

// snprintf cuts the text to the event's fixed buffer, terminator included, so long input has to go
// through InsertText or the clipboard double instead.
Event Typed(const char* utf8) {
    Event e;
    e.kind = EventKind::TextInput;
    std::snprintf(e.text, sizeof e.text, "%s", utf8);
    return e;
}

// The joystick id is part of a press's identity: a release submits only if it comes from the pad
// that armed the press, so a test passes another id to stand for a second pad.
Event Pad(bool down, int button, std::int32_t joystick = 3) {
    Event e;
    e.kind = down ? EventKind::GamepadButtonDown : EventKind::GamepadButtonUp;
    e.gamepadButton = button;
    e.joystickId = joystick;
    return e;
}

Event Mouse(bool down) {
    Event e;
    e.kind = down ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
    e.mouseButton = 1;
    e.clicks = 1;
    return e;
}

// The defaults describe an active pointer with no widget under it. overWidget is what separates
// moving away to empty space, which keeps focus, from moving onto another widget, which ends it.
PointerState PointerAt(Point p, bool active = true, bool overWidget = false) {
    PointerState state;
    state.pointer = p;
    state.pointerActive = active;
    state.pointerOverWidget = overWidget;
    state.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    return state;
}

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetInputForTest(1);
        field = AddTextInput(list);
        field->Arrange(FieldRect);
    }
    // The blinking-caret test switches to game 2, so the setting is put back to 1 for whichever
    // test runs next.
    void TearDown() override { Karnwick::Testing::ResetInputForTest(1); }

    // The profile-name field of the new-profile page.
    void ProfileField() {
        // The maximum counts bytes, and 0 means no maximum, as the plain rows of the insertion
        // table show.
        field->maxLength = 10;
        field->SetCharacterFilter(IsProfileNameCharacter);
    }
    // A failed ASSERT in a helper leaves only the helper. The calling test would run on with an
    // unfocused field, and its later failures would follow from that.
    void Focus() {
        field->SetPointerState(PointerAt(Inside));
        ASSERT_TRUE(field->Focused());
    }

    // Members are destroyed in reverse order, so the configuration scope declared first outlives
    // the widget list.
    const Karnwick::Testing::GameConfigScope config;
    ChildList list;
    TextInput* field = nullptr;
};

TEST_F(TextInputTest, ProfileNameCharactersAreTheAsciiLettersAndDigits) {
    int accepted = 0;
    // The counter is an int so that it can reach 256 and end the loop. Where char is signed, the
    // values from 128 up reach the filter as negative characters and still have to be refused.
    for (int b = 0; b < 256; ++b) {
        const bool expected = (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
        EXPECT_EQ(IsProfileNameCharacter(static_cast<char>(b)), expected) << b;
        accepted += expected ? 1 : 0;
    }
    // 10 digits and twice 26 letters.
    EXPECT_EQ(accepted, 62);
}

TEST_F(TextInputTest, InsertionKeepsPrintableFilteredBytesUpToTheMaximum) {
    struct Case {
        const char* name;
        bool profile;
        std::string before;
        std::size_t caret;
        std::string typed;
        std::string after;
        bool inserted;
    };
    // Filtering comes before the limit, so dropped bytes use up no room: "Jo hn-_99 x_y-z Q12"
    // filters to the 12 bytes John99xyzQ12, of which the first 10 stay. The literal is split after
    // \x7F because the c that follows would otherwise be read as another hex digit.
    const Case cases[] = {
        {"plain", false, "", 0, "Ab c", "Ab c", true},
        {"at the caret", false, "ad", 1, "bc", "abcd", true},
        {"control and high bytes dropped", false, "", 0, "a\tb\x7F" "c\n\x80\xFF", "abc", true},
        {"only dropped bytes", false, "x", 1, "\r\n\x1B", "x", false},
        {"profile paste", true, "", 0, "Jo hn-_99 x_y-z Q12", "John99xyzQ", true},
        {"profile, cut at 10", true, "ABCDEFGH", 8, "1 2 3 4", "ABCDEFGH12", true},
        {"profile, full", true, "ABCDEFGHIJ", 10, "K", "ABCDEFGHIJ", false},
        {"profile, accented letter", true, "", 0, "\xC3\xA9", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one field, so the limit and filter left by a profile case are cleared
        // first. Without a filter, control and high bytes are still dropped.
        field->maxLength = 0;
        field->SetCharacterFilter({});
        if (c.profile)
            ProfileField();
        field->text = c.before;
        field->caret = c.caret;
        EXPECT_EQ(field->InsertText(c.typed), c.inserted);
        EXPECT_EQ(field->text, c.after);
        // The caret moves on by the number of bytes that got in, not by the number typed.
        // Insertion never shortens the text, so the unsigned difference cannot wrap.
        EXPECT_EQ(field->caret, c.caret + (c.after.size() - c.before.size()));
    }
}

TEST_F(TextInputTest, TypingAtTheMaximumLeavesTheKeyToThePage) {
    ProfileField();
    Focus();
    field->text = "ABCDEFGHI";
    // Assigning text directly does not move the caret, so the test sets both. With 9 of 10 bytes
    // used, J takes the last place and K finds none.
    field->caret = 9;
    EXPECT_TRUE(field->HandleEvent(Typed("J"), Inside));
    EXPECT_FALSE(field->HandleEvent(Typed("K"), Inside)) << "nothing inserted: not consumed";
    EXPECT_FALSE(field->HandleEvent(Typed("\xC3\xA9"), Inside));
    EXPECT_EQ(field->text, "ABCDEFGHIJ");
}

TEST_F(TextInputTest, AHugeHostilePasteInsertsAtMostTheAllowedBytes) {
    std::string paste(1 << 20, 'a');
    // Every third byte becomes one to be dropped: 0xC3 where the index also divides by 7, a zero
    // byte where it divides by 5, otherwise 0x07. The ten letters that fit the profile field are
    // thus spread over the first 15 bytes.
    for (std::size_t i = 0; i < paste.size(); i += 3)
        paste[i] = static_cast<char>(i % 7 == 0 ? 0xC3 : (i % 5 == 0 ? 0x00 : '\x07'));
    ClipboardDouble clipboard(paste);
    ProfileField();
    Focus();
    EXPECT_TRUE(field->HandleEvent(Key(true, 25, LeftCtrl), Inside));
    EXPECT_EQ(field->text, "aaaaaaaaaa");
    EXPECT_EQ(field->caret, 10u);

    // A field without a maximum takes every allowed byte.
    std::size_t allowed = 0;
    for (const char c : paste)
        allowed += static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127 ? 1 : 0;
    // The first zero byte is at index 15, just after the tenth letter, so the ten-byte result
    // alone could not tell whether a paste stops there. The full count for a field without a limit
    // does.
    TextInput* open = AddTextInput(list);
    open->Arrange(FieldRect);
    open->SetPointerState(PointerAt(Inside));
    EXPECT_TRUE(open->HandleEvent(Key(true, 25, 0x0080), Inside));
    EXPECT_EQ(open->text.size(), allowed);
    EXPECT_EQ(open->text.find_first_not_of('a'), std::string::npos);
}

TEST_F(TextInputTest, CtrlVPastesOnceAndItsRepeatsAreConsumedWithoutEffect) {
    ClipboardDouble clipboard("xy");
    Focus();
    EXPECT_FALSE(field->HandleEvent(Key(true, 25), Inside)) << "V without Ctrl is no edit key";
    EXPECT_TRUE(field->HandleEvent(Key(true, 25, LeftCtrl), Inside));
    // A held key sends repeats. They are consumed so that they do not reach the page, but they
    // neither insert nor read the clipboard again, hence the single read counted below.
    EXPECT_TRUE(field->HandleEvent(Key(true, 25, LeftCtrl, true), Inside));
    EXPECT_TRUE(field->HandleEvent(Key(true, 25, LeftCtrl, true), Inside));
    EXPECT_EQ(field->text, "xy");
    EXPECT_EQ(clipboard.Reads(), 1);
    clipboard.Set("");
    // Paste differs from typing here: the key press is consumed even though nothing is inserted.
    EXPECT_TRUE(field->HandleEvent(Key(true, 25, LeftCtrl), Inside)) << "an empty clipboard still consumes";
}

TEST_F(TextInputTest, EditingKeysMoveTheCaretAndDeleteBytes) {
    Focus();
    field->text = "abcd";
    field->caret = 2;
    struct Step {
        Event event;
        const char* text;
        std::size_t caret;
    };
    // Each row starts from the state the row before it left. From "abcd" with the caret at 2,
    // Backspace takes the b and leaves the caret at 1, then Delete takes the c and leaves the
    // caret alone.
    const Step steps[] = {
        {Key(true, 42), "acd", 1},            // Backspace
        {Key(true, 76), "ad", 1},             // Delete
        {Key(true, 74), "ad", 0},             // Home
        {Key(true, 42), "ad", 0},             // Backspace at 0
        {Key(true, 80), "ad", 0},             // Left at 0
        {Key(true, 79), "ad", 1},             // Right
        {Key(true, 77), "ad", 2},             // End
        {Key(true, 76), "ad", 2},             // Delete at the end
        {Key(true, 79), "ad", 2},             // Right at the end
        {Pad(true, 13), "ad", 1},             // d-pad left
        {Pad(true, 14), "ad", 2},             // d-pad right
    };
    for (const Step& step : steps) {
        // The pointer is outside on purpose: editing keys follow focus, not the pointer. Keys that
        // can do nothing at either end of the text are consumed as well.
        EXPECT_TRUE(field->HandleEvent(step.event, Outside)) << step.text << " " << step.caret;
        EXPECT_EQ(field->text, step.text);
        EXPECT_EQ(field->caret, step.caret);
    }
    EXPECT_FALSE(field->HandleEvent(Key(true, 4), Inside)) << "other keys are left alone";
}

TEST_F(TextInputTest, EscapeIsLeftToThePageAndTheCancelSuppressesFocusUntilThePointerLeaves) {
    Focus();
    EXPECT_EQ(field->CaptureMode(), 2);
    // Escape changes nothing in the field itself. The test then calls CancelInteraction in the
    // page's place.
    EXPECT_FALSE(field->HandleEvent(Key(true, 41), Inside));
    field->CancelInteraction(); // the page's back action
    EXPECT_FALSE(field->Focused());
    EXPECT_EQ(field->CaptureMode(), 0);
    field->SetPointerState(PointerAt(Inside));
    EXPECT_FALSE(field->Focused()) << "the pointer has not left";
    EXPECT_FALSE(field->HandleEvent(Typed("a"), Inside));
    // Leaving ends the suppression but gives no focus back; the pointer has to come in again for
    // that.
    field->SetPointerState(PointerAt(Outside));
    EXPECT_FALSE(field->Suppressed());
    EXPECT_FALSE(field->Focused());
    field->SetPointerState(PointerAt(Inside));
    EXPECT_TRUE(field->Focused());
    // A click inside also ends the suppression, focuses and puts the caret at the end.
    field->text = "abc";
    // The caret starts at 0 so that the 3 checked below can only come from the click.
    field->caret = 0;
    field->CancelInteraction();
    EXPECT_TRUE(field->HandleEvent(Mouse(true), Inside));
    EXPECT_TRUE(field->Focused());
    EXPECT_EQ(field->caret, 3u);
    EXPECT_TRUE(field->HandleEvent(Mouse(false), Inside));
    EXPECT_FALSE(field->HandleEvent(Mouse(true), Outside));
}

TEST_F(TextInputTest, ThePointerOverAnotherWidgetUnfocusesButEmptySpaceDoesNot) {
    Focus();
    field->SetPointerState(PointerAt(Outside, true, false));
    EXPECT_TRUE(field->Focused()) << "empty space";
    // The position is inside here, but with the pointer inactive the state must leave focus as it
    // was.
    field->SetPointerState(PointerAt(Inside, false, false));
    EXPECT_TRUE(field->Focused()) << "inactive pointer";
    EXPECT_TRUE(field->HandleEvent(Typed("q"), Outside)) << "typing goes on while the pointer wanders";
    field->SetPointerState(PointerAt(Outside, true, true));
    EXPECT_FALSE(field->Focused()) << "another widget";
    EXPECT_FALSE(field->HandleEvent(Typed("q"), Outside));
    EXPECT_EQ(field->text, "q");
}

TEST_F(TextInputTest, ReturnSubmitsOnTheReleaseOfTheSameControlOnly) {
    std::vector<std::string> submitted;
    field->SetOnSubmit([&submitted](std::string_view text) { submitted.emplace_back(text); });
    field->text = "Name";
    EXPECT_FALSE(field->HandleEvent(Key(true, 40), Inside)) << "not focused";
    Focus();
    EXPECT_TRUE(field->HandleEvent(Key(true, 40), Inside));
    EXPECT_TRUE(submitted.empty()) << "not on the press";
    // While Return is armed, a second confirming key neither replaces it nor arms beside it, so
    // the release of that second key has nothing to submit.
    EXPECT_FALSE(field->HandleEvent(Key(true, 88), Inside)) << "a press is armed already";
    EXPECT_FALSE(field->HandleEvent(Key(false, 88), Inside)) << "another key's release";
    EXPECT_FALSE(field->HandleEvent(Pad(false, 0), Inside));
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(field->HandleEvent(Key(false, 40), Inside));
    EXPECT_EQ(submitted, std::vector<std::string>{"Name"});
    EXPECT_FALSE(field->HandleEvent(Key(false, 40), Inside)) << "no press armed";
    // Space types; it does not confirm. Keypad Enter and the South button do.
    EXPECT_FALSE(field->HandleEvent(Key(true, 44), Inside));
    ASSERT_TRUE(field->HandleEvent(Key(true, 88), Inside));
    ASSERT_TRUE(field->HandleEvent(Key(false, 88), Inside));
    ASSERT_TRUE(field->HandleEvent(Pad(true, 0), Inside));
    // The release from pad 4 leaves the press of pad 3 armed, so the matching release after it
    // still submits. Return, keypad Enter and South make the three submissions.
    EXPECT_FALSE(field->HandleEvent(Pad(false, 0, 4), Inside)) << "another pad";
    ASSERT_TRUE(field->HandleEvent(Pad(false, 0), Inside));
    EXPECT_EQ(submitted.size(), 3u);
    // A press armed while focused is dropped when focus moves to another widget.
    ASSERT_TRUE(field->HandleEvent(Key(true, 40), Inside));
    field->SetPointerState(PointerAt(Outside, true, true));
    EXPECT_FALSE(field->HandleEvent(Key(false, 40), Inside));
    EXPECT_EQ(submitted.size(), 3u);
}

TEST_F(TextInputTest, TheSubmitActionMayDestroyTheFieldAndStillReadsItsText) {
    auto owned = std::make_unique<TextInput>();
    TextInput* own = owned.get();
    own->Arrange(FieldRect);
    own->text = "Player";
    std::string seen;
    own->SetOnSubmit([&owned, &seen](std::string_view text) {
        // This destroys the field, and with it the callback it stores, while the callback is
        // running. For the next line to work, both the text view and the running callback must
        // live outside the field, and HandleEvent must not touch the field after the call.
        owned.reset(); // a page change destroys the page and its field
        seen = std::string(text);
    });
    own->SetPointerState(PointerAt(Inside));
    ASSERT_TRUE(own->HandleEvent(Key(true, 40), Inside));
    EXPECT_TRUE(own->HandleEvent(Key(false, 40), Inside));
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(seen, "Player");
}

TEST_F(TextInputTest, TheCaretBlinksInTheFirstHalfOfEachSecondWithTheThirdGamesBuiltInImage) {
    Karnwick::Testing::ResetInputForTest(2);
    Focus();
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    context.opacity = 0.5f;
    // Caret quads are recognised by their 16 x 32 image, so batches with other image sizes do not
    // count; each quad is 6 vertices. The frame is emptied first so that only the current draw is
    // counted.
    const auto caretQuads = [&] {
        frame.vertices.clear();
        frame.batches.clear();
        field->Draw(context);
        int quads = 0;
        for (const auto& batch : frame.batches)
            if (batch.state.width == 16 && batch.state.height == 32)
                quads += static_cast<int>(batch.vertexCount / 6);
        return quads;
    };
    FrameState step;
    step.dt = 0.3f;
    EXPECT_EQ(caretQuads(), 1);
    field->Update(step); // 0.3 s
    EXPECT_EQ(caretQuads(), 1);
    field->Update(step); // 0.6 s
    EXPECT_EQ(caretQuads(), 0);
    field->Update(step); // 0.9 s
    EXPECT_EQ(caretQuads(), 0);
    field->Update(step); // 1.2 s: the next second
    // The timer wraps instead of growing: 4 steps of 0.3 s make 1.2 s, which leaves 0.2 s and a
    // visible caret.
    EXPECT_NEAR(field->BlinkTimer(), 0.2f, 1e-5f);
    EXPECT_EQ(caretQuads(), 1);
    field->Update(step);
    field->Update(step); // 1.8 s
    EXPECT_EQ(caretQuads(), 0);
    EXPECT_TRUE(field->InsertText("a")) << "an edit shows the caret at once";
    // The insertion came at 0.8 s into the second, when the caret was hidden, so seeing it now
    // shows that the edit restarted the blink. The checks below read the last batch, which is why
    // this one has to stop the test on failure.
    ASSERT_EQ(caretQuads(), 1);

    // The image: transparent but for rows 6 and 7, drawn flipped vertically, white at the context's
    // opacity; 16 x 32 virtual pixels at the caret (no font here: the text measures 0 wide).
    const auto& batch = frame.batches.back();
    const std::uint32_t* texels = reinterpret_cast<const std::uint32_t*>(batch.state.data);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint32_t t = texels[y * 16 + x];
            if (y == 6 && (x == 3 || x == 14))
                EXPECT_EQ(t, 0x20151518u);
            else if (y == 6 && x >= 4 && x <= 13)
                EXPECT_EQ(t, 0x5D4D6157u);
            else if (y == 7 && (x == 3 || x == 14))
                EXPECT_EQ(t, 0x36333333u);
            else if (y == 7 && x >= 4 && x <= 13)
                EXPECT_EQ(t, 0xD384D6D5u);
            else
                EXPECT_EQ(t, 0u) << x << "," << y;
        }
    float top = 1.0f;
    float left = 1.0f;
    float vAtTop = -1.0f;
    for (std::uint32_t i = batch.firstVertex; i < batch.firstVertex + 6; ++i) {
        const auto& v = frame.vertices[i];
        // The top byte is alpha: half of 255 is 127.5, rounded up to 0x80.
        EXPECT_EQ(v.colour, 0x80FFFFFFu);
        if (v.y < top) {
            top = v.y;
            vAtTop = v.v;
        }
        left = std::min(left, v.x);
    }
    EXPECT_NEAR(left, FieldRect.x, 1e-6f);
    // The terms reduce to the field's top plus 4/480, about 0.4083.
    EXPECT_NEAR(top, FieldRect.y - (0.05f - 22.0f / 480.0f) + 0.05f - 18.0f / 480.0f, 1e-6f);
    EXPECT_EQ(vAtTop, 1.0f) << "flipped: the top samples the last row";
    field->CancelInteraction();
    EXPECT_EQ(caretQuads(), 0) << "no caret without focus";
}

} // namespace text_input_test
