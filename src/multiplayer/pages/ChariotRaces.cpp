/*
 * Builds a column per race holding a picture, a box of best times and a box of mode buttons, then
 * switches between two states: choosing a race and choosing its mode. raceChosen_ and
 * selectedRace_ hold that state; ChooseRace and Back change them, and Refresh carries them over to
 * visibility and focus. A mode button posts the map command. Stick motion is turned into d-pad
 * presses, so the base page does all the navigation.
 */
#include "multiplayer/pages/ChariotRaces.h"

#include "core/Files.h"
#include "input/DeviceState.h"
#include "menus/MenuCommands.h"
#include "multiplayer/pages/TextRow.h"
#include "profiles/ProfileList.h"
#include "profiles/RaceRecords.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/input/NavigationDirection.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/TreeWalks.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace Engine::UI {
namespace {

constexpr std::uint32_t HardcoreColour = 0xFFD23737u;
constexpr std::uint32_t HardcoreFocusColour = 0xFFFF5A5Au;
constexpr std::uint32_t FirstFocusMap = 31;
// The gap between the two limits stops a stick resting near one of them from repeating: at 12000 a
// new push does not count yet, and an earlier one has not ended.
constexpr int StickRelease = 8000;
constexpr int StickPush = 16000;
constexpr int EastPrompt = 1;
constexpr float ColumnWidth = 0.196875f;
constexpr float PartHeight = 0.0833333f;
constexpr float PartPitch = 0.0416667f;

// The records of the active profile, else of the working folder; all zero when they cannot be read (the
// reader logs why).
Profiles::ChariotRaceRecords ReadRecords() {
    Profiles::ChariotRaceRecords records;
    try {
        const std::filesystem::path folder =
            Profiles::IsProfileActive() ? Profiles::ActiveProfileFolder() : Files::ResolvePath("");
        Profiles::ReadChariotRaceRecords(folder, records);
    } catch (const std::exception&) {
        // The reader may have filled some of the records before it threw, so they are reset as a
        // whole.
        records = {};
    }
    return records;
}

std::string ModeText(int mode) {
    return Engine::Text::LookupEngineText(mode == 1 ? "ChariotRaces.Hardcore" : "ChariotRaces.Normal");
}

std::string BestTimeText(std::uint64_t best) {
    // A best time of 0 means that none is recorded, so it is shown as dashes.
    return best == 0 ? std::string("--:--.---") : Profiles::FormatRaceTime(best);
}

Container* AddColumnPart(ChildList& list) {
    Container* part = AddContainer(list, 0);
    // Times and modes get the same minimum size because one is shown in place of the other.
    part->minimumWidth = ColumnWidth;
    part->minimumHeight = PartHeight;
    part->linePitch = PartPitch;
    return part;
}

} // namespace

ChariotRaces::ChariotRaces() {
    // The columns keep their null pointers on this path; Refresh skips them and Back then posts
    // the back action.
    if (!Profiles::ChariotRacesAvailable)
        return;
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 1);
    frame->SetTitle(Engine::Text::LookupEngineText("ChariotRaces.Title"));
    frame->bodyWidthLimit = 426.0f / 640.0f;
    Container* body = frame->body;
    body->spacing = 0.0375f;

    const Profiles::ChariotRaceRecords records = ReadRecords();
    // The race number indexes columns_ too, so the table must not have more rows than its three
    // entries.
    for (unsigned race = 0; race < Profiles::ChariotRaceTable.size(); ++race) {
        const Profiles::ChariotRace& row = Profiles::ChariotRaceTable[race];
        Column& column = columns_[race];
        Container* box = AddContainer(body->OwnChildren(), 0);
        body->SetChildLayout(box, 1.0f);
        box->spacing = 0.0208333f;
        ChildList& parts = box->OwnChildren();

        AddShadowedText(parts, std::string(row.name), 0.0375f, std::nullopt, 1, 2.0f);

        column.image = AddImageButton(parts, {row.id, 0});
        column.image->preferred = {ColumnWidth, 0.2625f};
        column.image->normalColour = 0xFFFFFFFFu;
        column.image->highlightColour = 0xFFFFFFFFu;
        column.image->hoverZoom = 1.1f;
        // The race with menu map 31 asks for the first focus, wherever it stands in the table.
        column.image->focusRequest = row.menuMapId == FirstFocusMap ? 1 : 0;
        column.image->SetAction([this, race] { ChooseRace(race); });

        column.times = AddColumnPart(parts);
        column.modes = AddColumnPart(parts);
        column.modes->SetVisible(false);
        for (int mode = 0; mode < 2; ++mode) {
            const bool hardcore = mode == 1;
            // The times become fixed text here, so a new record shows only once the page is built
            // again.
            AddShadowedText(column.times->OwnChildren(),
                            ModeText(mode) + "  " + BestTimeText(records.times[race][mode].best), 0.0229167f,
                            hardcore ? std::optional<std::uint32_t>(HardcoreColour) : std::nullopt, 1, 2.0f);

            Button* button = AddButton(column.modes->OwnChildren(), ModeText(mode));
            button->normalSize = 0.025f;
            button->hoverSize = 0.0270833f;
            button->alignment = 1;
            if (hardcore) {
                button->normalColour = HardcoreColour;
                button->highlightColour = HardcoreFocusColour;
            } else {
                // Only the Normal button is kept, as it is the one that gets the focus when its
                // race is chosen.
                column.normal = button;
            }
            const int map = static_cast<int>(row.menuMapId);
            // Map and mode (0 Normal, 1 Hardcore) are captured by value because the loop variables
            // are gone when the button is pressed. Availability is tested again at that moment.
            button->SetAction([map, mode] {
                if (Profiles::ChariotRacesAvailable)
                    Menu::Command::Post(Menu::Command::LoadMap(map, mode));
            });
        }
    }

    Button* back =
        AddButton(frame->footer->OwnChildren(), Engine::Text::LookupMenuText("P_StartNewGame", "Back"));
    back->normalSize = 0.0375f;
    back->hoverSize = 0.0395833f;
    back->promptAction = EastPrompt;
    back->focusable = 0;
    back->SetAction([this] { Back(); });

    Refresh();
}

ChariotRaces::~ChariotRaces() = default;

void ChariotRaces::Refresh() {
    for (unsigned race = 0; race < columns_.size(); ++race) {
        Column& column = columns_[race];
        if (!column.image)
            continue;
        // With race 1 chosen, column 1 shows its modes while columns 0 and 2 keep their times, and
        // all the pictures stop being focusable, leaving the mode buttons to the direction keys.
        const bool open = raceChosen_ && selectedRace_ == race;
        column.times->SetVisible(!open);
        column.modes->SetVisible(open);
        column.image->selected = open ? 1 : 0;
        column.image->focusable = raceChosen_ ? 0 : 1;
        column.image->gamepadUsable = raceChosen_ ? 0 : 1;
    }
}

void ChariotRaces::ChooseRace(unsigned race) {
    CancelInteractionOfList(Widgets());
    selectedRace_ = race;
    raceChosen_ = true;
    // This also clears the latch, so a stick still held beyond 16000 counts as a new push at its
    // next motion event.
    ForgetStick();
    // Old requests are cleared in every column first, so that only the chosen race's Normal button
    // asks for the focus below.
    for (Column& column : columns_) {
        column.image->focusRequest = 0;
        column.normal->focusRequest = 0;
    }
    Refresh();
    // Set after Refresh, which has just made this button's container visible.
    columns_[race].normal->focusRequest = 1;
}

void ChariotRaces::Back() {
    if (!raceChosen_ || !columns_[selectedRace_].image) {
        Menu::PostBackAction();
        return;
    }
    CancelInteractionOfList(Widgets());
    raceChosen_ = false;
    columns_[selectedRace_].normal->focusRequest = 0;
    // selectedRace_ outlives the choice, so the picture to return to is still known; Refresh makes
    // it focusable again before it asks for the focus.
    Refresh();
    columns_[selectedRace_].image->focusRequest = 1;
}

void ChariotRaces::ForgetStick() {
    stickX_ = 0;
    stickY_ = 0;
    stickLatched_ = false;
}

bool ChariotRaces::HandleEvent(const Platform::Event& event, Point pointer) {
    if (event.kind == Platform::EventKind::WindowFocusLost ||
        event.kind == Platform::EventKind::GamepadRemoved)
        ForgetStick();
    return Page::HandleEvent(event, pointer);
}

bool ChariotRaces::Navigate(const Platform::Event& event, Point& pointer) {
    if (event.kind != Platform::EventKind::GamepadAxisMotion ||
        (event.gamepadAxis != 0 && event.gamepadAxis != 1))
        return Page::Navigate(event, pointer);
    if (!Input::IsOpenGamepad(event.joystickId))
        return false;
    (event.gamepadAxis == 0 ? stickX_ : stickY_) = event.axisValue;
    // Worked in int, because -32768 has the magnitude 32768, which 16 bits with a sign cannot
    // hold.
    const int x = std::abs(static_cast<int>(stickX_));
    const int y = std::abs(static_cast<int>(stickY_));
    // The larger axis decides both push and release. Going 17000, 12000, 17000 gives one press;
    // going 17000, 7000, 17000 gives two.
    const int m = x > y ? x : y;
    if (m < StickRelease)
        stickLatched_ = false;
    // The motion counts as handled even when it moves nothing, so it does not reach the base page
    // as an axis event.
    if (stickLatched_ || m < StickPush)
        return true;
    stickLatched_ = true;
    Platform::Event press;
    press.kind = Platform::EventKind::GamepadButtonDown;
    press.timestampNs = event.timestampNs;
    press.windowId = event.windowId;
    press.joystickId = event.joystickId;
    // An exact diagonal goes to the vertical axis: 20000 on both gives down, as a negative y means
    // up.
    if (y < x)
        press.gamepadButton = stickX_ < 0 ? Menu::DpadLeftButton : Menu::DpadRightButton;
    else
        press.gamepadButton = stickY_ < 0 ? Menu::DpadUpButton : Menu::DpadDownButton;
    return Page::Navigate(press, pointer);
}

} // namespace Engine::UI
