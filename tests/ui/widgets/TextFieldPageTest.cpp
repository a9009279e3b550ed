// A profile-name field on a page driven like the menu controller drives it, with SDL's own text-input,
// key and mouse events read back through the platform layer: focus from a click, typing filtered to the
// name's characters and length, editing, the capture mode that switches text input, and submit on the
// release of Return. Under a private X server the field pastes what SDL put on the real clipboard.
#include "core/platform/Clipboard.h"
#include "input/InputFixture.h"
#include "support/EventScript.h"
#include "support/GameConfigScope.h"
#include "support/PageHarness.h"
#include "support/ScopedEnvironment.h"
#include "support/SdlSession.h"
#include "support/XvfbServer.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/TextInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_field_page_test {

using namespace Engine::UI;
using namespace Karnwick::Testing;

constexpr Rect FieldRect{0.25f, 0.4f, 0.5f, 31.0f / 480.0f};

TextInput* AddNameField(Page& page, std::vector<std::string>& submitted) {
    TextInput* field = AddTextInput(page.Widgets());
    field->Arrange(FieldRect);
    field->maxLength = 10;
    field->SetCharacterFilter(IsProfileNameCharacter);
    field->SetOnSubmit([&submitted](std::string_view text) { submitted.emplace_back(text); });
    return field;
}

TEST(TextFieldPageTest, AProfileNameIsTypedEditedAndSubmittedThroughTheEventPump) {
    const GameConfigScope config;
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    ResetInputForTest(1);
    Page page;
    std::vector<std::string> submitted;
    TextInput* field = AddNameField(page, submitted);
    Button* other = AddImageButton(page.Widgets(), {1, 1});
    other->Arrange({0.25f, 0.7f, 0.1f, 0.1f});
    PageHarness harness(page);

    EventScript script;
    const Point fieldPixel = harness.ToWindow({0.5f, 0.42f});
    script.Click(1, fieldPixel.x, fieldPixel.y);
    harness.Send(script);
    EXPECT_TRUE(field->Focused());
    EXPECT_EQ(page.CaptureMode(), 2) << "the controller switches text input on";

    // Away over empty space the field keeps focus and typing goes on.
    const Point empty = harness.ToWindow({0.9f, 0.1f});
    script.MouseMove(empty.x, empty.y).TextInput("Ann-").TextInput("a_ 7").TextInput("\xC3\xA9").Key(42);
    harness.Send(script);
    harness.Frame();
    EXPECT_EQ(field->text, "Anna");
    script.TextInput("Marie-Louise").Key(80).Key(80).Key(76);
    harness.Send(script);
    EXPECT_EQ(field->text, "AnnaMariL") << "AnnaMarieL (10 bytes at most), two lefts and a delete";
    EXPECT_EQ(field->caret, 8u);

    script.KeyDown(40);
    harness.Send(script);
    EXPECT_TRUE(submitted.empty()) << "not on the press";
    script.KeyUp(40);
    harness.Send(script);
    EXPECT_EQ(submitted, std::vector<std::string>{"AnnaMariL"});

    // Over the other button the field lets focus go, and text input with it.
    const Point button = harness.ToWindow({0.3f, 0.75f});
    script.MouseMove(button.x, button.y).TextInput("x");
    harness.Send(script);
    EXPECT_FALSE(field->Focused());
    EXPECT_EQ(page.CaptureMode(), 0);
    EXPECT_EQ(field->text, "AnnaMariL");
}

TEST(TextFieldPageTest, PlatformStartUpAsksForGamepadButtonsByPosition) {
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    const char* hint = SDL_GetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS);
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint, "0");
}

TEST(TextFieldPageTest, CtrlVPastesTheRealClipboardUnderX11) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    ASSERT_TRUE(server.Running());
    const ScopedEnvironment display("DISPLAY", server.Display());
    const ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");
    const GameConfigScope config;
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    ResetInputForTest(1);
    SDL_Window* window = SDL_CreateWindow("paste", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_SetClipboardText("Zoe 2-x\tq\xC3\xA9 long name"), 0) << SDL_GetError();
    EXPECT_EQ(Engine::Platform::ClipboardText(), "Zoe 2-x\tq\xC3\xA9 long name");

    Page page;
    std::vector<std::string> submitted;
    TextInput* field = AddNameField(page, submitted);
    PageHarness harness(page);
    harness.SetPointer({0.5f, 0.42f});
    harness.Layout();
    ASSERT_TRUE(field->Focused());
    Engine::Platform::Event paste;
    paste.kind = Engine::Platform::EventKind::KeyDown;
    paste.scancode = 25;
    paste.modifiers = KMOD_LCTRL;
    EXPECT_TRUE(harness.Send(paste));
    EXPECT_EQ(field->text, "Zoe2xqlong");
    SDL_DestroyWindow(window);
}

} // namespace text_field_page_test
