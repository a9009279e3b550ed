/*
 * Builds the page's buttons once in the constructor and watches the input for the hidden sequence.
 * HandleEvent turns a press into an action id, AdvanceSequence compares it with the next expected
 * one, and Update drops the progress after too long a pause. Completing the sequence sets the
 * extra unlock flag, which the next Layout reads through VideoGalleryOpen to enable the video
 * button without rebuilding the page.
 */
#include "menus/pages/ExtraFeatures.h"

#include "core/AppState.h"
#include "input/Bindings.h"
#include "input/DeviceState.h"
#include "menus/Unlocks.h"
#include "menus/pages/DustCredits.h"
#include "menus/pages/PageStyle.h"
#include "menus/pages/SaveListLayout.h"
#include "profiles/RaceRecords.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"

#include <limits>
#include <optional>

namespace Engine::Menu {

bool VideoGalleryOpen() {
    constexpr std::uint64_t VideoBit = 32;
    if (Core::CurrentGame() != 2)
        return true;
    // Bit 32 lies in word 0 at position 32; the shift brings it down to the lowest bit for the
    // test.
    return (Unlocks().bits[VideoBit / 64] >> (VideoBit % 64) & 1u) != 0 || ExtraUnlockFlag();
}

} // namespace Engine::Menu

namespace Engine::UI {
namespace {

constexpr float BodyWidth = 220.0f / 640.0f;
constexpr float ItemPitch = 0.1041667f;
constexpr float MinimumGap = 0.0541667f;
constexpr int RaceRecordsMenuId = 29;
constexpr int MultiplayerMenuId = 3;

// The menu directions of the cursor keys and the d-pad; other inputs go through the bindings.
std::optional<std::uint8_t> ActionOf(const Platform::Event& event) {
    using Platform::EventKind;
    if (event.kind == EventKind::KeyDown) {
        // Scancodes 82, 79, 81 and 80 are cursor up, right, down and left. They map to fixed
        // actions, so the sequence can be entered with them whatever the bindings say.
        switch (event.scancode) {
        case 82: return 12;
        case 79: return 13;
        case 81: return 14;
        case 80: return 15;
        default: return Input::FindActionForBinding(Input::KeyboardBinding{static_cast<std::uint32_t>(event.scancode)});
        }
    }
    if (event.kind == EventKind::MouseButtonDown)
        return Input::FindActionForBinding(Input::MouseButtonBinding{static_cast<std::uint8_t>(event.mouseButton)});
    // Whatever is neither a key nor a mouse press is read as a gamepad button, so callers must
    // filter events with IsSequenceInput first.
    switch (event.gamepadButton) {
    case 11: return 12;
    case 14: return 13;
    case 12: return 14;
    case 13: return 15;
    default:
        return Input::FindActionForBinding(Input::GamepadButtonBinding{static_cast<std::uint32_t>(event.gamepadButton)});
    }
}

bool IsSequenceInput(const Platform::Event& event) {
    using Platform::EventKind;
    // Key repeats are left out, otherwise holding Up would count as the two separate presses the
    // sequence starts with.
    return (event.kind == EventKind::KeyDown && !event.repeat) || event.kind == EventKind::MouseButtonDown ||
           (event.kind == EventKind::GamepadButtonDown && Input::IsOpenGamepad(event.joystickId));
}

} // namespace

ExtraFeatures::ExtraFeatures() {
    const bool third = Core::CurrentGame() == 2;
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 0u);
    frame->SetTitle(Engine::Text::LookupMenuText("P_ExtraFeatures", "Title"));
    Container* body = frame->SetBodyPanel(false, BodyWidth);
    body->linePitch = ItemPitch;
    body->spacing = MinimumGap;
    ChildList& entries = body->OwnChildren();
    if (Profiles::ChariotRacesAvailable)
        Menu::AddOpenPageButton(entries, Engine::Text::LookupEngineText("ChariotRaces.Title"), RaceRecordsMenuId);
    if (Profiles::MultiplayerMapsPresent)
        Menu::AddOpenPageButton(entries, Engine::Text::LookupEngineText("Multiplayer.Title"), MultiplayerMenuId);
    videoGallery_ = Menu::AddOpenPageButton(entries, Engine::Text::LookupMenuText("P_ExtraFeatures", "Video Gallery"), 32);
    Menu::SetButtonEnabled(*videoGallery_, Menu::VideoGalleryOpen());
    Menu::AddOpenPageButton(entries, Engine::Text::LookupMenuText("P_ExtraFeatures", "Artwork Gallery"), 31);
    if (!third)
        Menu::AddOpenPageButton(entries, Engine::Text::LookupMenuText("P_ExtraFeatures", "Weapon Gallery"), 33);
    Menu::AddOpenPageButton(entries, Engine::Text::LookupMenuText(third ? "P_Options" : "P_ExtraFeatures", "Credits"), 42);
    Menu::AddBackButton(frame->footer->OwnChildren(), "P_ExtraFeatures");
    if (third)
        AddDustCredits(frame->footer->OwnChildren());
}

ExtraFeatures::~ExtraFeatures() = default;

void ExtraFeatures::ResetSequence() {
    position_ = 0;
    idleUpdates_ = 0;
}

void ExtraFeatures::Update(const FrameState& frame) {
    // Counting starts with the first matched step and each further match sets it back to zero, so
    // the thirtieth update in a row without a match clears the progress.
    if (position_ > 0 && ++idleUpdates_ >= IdleLimit)
        ResetSequence();
    Page::Update(frame);
}

bool ExtraFeatures::HandleEvent(const Platform::Event& event, Point pointer) {
    using Platform::EventKind;
    if (event.kind == EventKind::WindowFocusLost || event.kind == EventKind::GamepadRemoved)
        ResetSequence();
    else if (Core::CurrentGame() == 2 && IsSequenceInput(event)) {
        if (const std::optional<std::uint8_t> action = ActionOf(event))
            AdvanceSequence(*action);
    }
    // The page gets the event in either case, so presses that belong to the sequence also navigate
    // the menu as usual.
    return Page::HandleEvent(event, pointer);
}

void ExtraFeatures::Layout(const PointerState& state) {
    Menu::SetButtonEnabled(*videoGallery_, Menu::VideoGalleryOpen());
    Page::Layout(state);
}

void ExtraFeatures::AdvanceSequence(std::uint8_t action) {
    // A wrong action neither resets the position nor renews the idle time. With Up, Up, Up, Down
    // the third Up is ignored and Down still matches the third step.
    if (action != Sequence[position_])
        return;
    idleUpdates_ = 0;
    if (++position_ < Sequence.size())
        return;
    position_ = 0;
    if (Core::CurrentGame() != 2)
        return;
    Menu::ExtraUnlockFlag() = true;
    std::int32_t& credits = Menu::DustCredits();
    constexpr std::int32_t Most = std::numeric_limits<std::int32_t>::max();
    // Compares before adding, because signed overflow is undefined. Above 2147483472 the sum would
    // pass the largest value, so the credits stop at 2147483647.
    credits = credits > Most - SequenceCredits ? Most : credits + SequenceCredits;
}

} // namespace Engine::UI
