/*
 * Lays out the result of a chariot race once from the race session and refreshes nothing
 * afterwards. The session's state, taken as 0 when the race index lies outside the table, picks
 * the title and the time, while the record and mode lines depend on the session's result and
 * variant alone. The texts go through one helper that fixes their centring and shadow.
 */
#include "multiplayer/pages/RaceResult.h"

#include "menus/MenuCommands.h"
#include "multiplayer/pages/TextRow.h"
#include "profiles/RaceRecords.h"
#include "text/EngineText.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <string>

namespace Engine::Menu {
namespace {

constexpr std::uint32_t HeadingColour = 0xFFFFF4D6u;
constexpr std::uint32_t PlainColour = 0xFFE8E1D1u;

// "mm.ss.mmm" of a time in milliseconds.
std::string DottedTime(std::uint64_t milliseconds) {
    std::string text = Profiles::FormatRaceTime(milliseconds);
    std::replace(text.begin(), text.end(), ':', '.');
    return text;
}

UI::Text* AddResultText(UI::ChildList& list, std::string label, float size, std::uint32_t colour) {
    return UI::AddShadowedText(list, std::move(label), size, colour, 1, 1.0f);
}

} // namespace

void BuildRaceResult(UI::ChildList& widgets) {
    const Profiles::ChariotRaceSession& session = Profiles::RaceSession();
    // The scripts fill the index: one outside the table counts as no run at all.
    const bool known = session.raceIndex < Profiles::ChariotRaceTable.size();
    const std::int32_t state = known ? session.state : 0;
    // The session counts microseconds and the division drops the remainder: 83456789 becomes 83456
    // ms, shown as 01.23.456.
    const std::string time = state == 2 ? DottedTime(session.elapsedMicros / 1000) : std::string("--.--.---");

    UI::ChildList& content = UI::AddResultPanel(widgets);

    // A non-zero state implies a known race, so the table is not indexed out of range here.
    const std::string name = state != 0 ? std::string(Profiles::ChariotRaceTable[session.raceIndex].name)
                                        : Text::LookupEngineText("ChariotRaces.Title");
    AddResultText(content, name + " - " + Text::LookupEngineText("ChariotRaces.Finished"), 0.0541667f,
                  HeadingColour);
    UI::AddSeparatorLine(content, 0xB4DDB460u);

    UI::Container* lines = UI::AddContainer(content, 0);
    lines->spacing = 0.025f;
    AddResultText(lines->OwnChildren(), Text::LookupEngineText("ChariotRaces.Time") + " " + time, 0.0791667f,
                  0xFFFFFFFFu);
    // An empty result means no record line at all, which is different from a result of 0.
    if (session.result) {
        UI::Container* record = UI::AddContainer(lines->OwnChildren(), 1);
        record->shrinkToContentWidth = 1;
        record->spacing = 0.0125f;
        AddResultText(record->OwnChildren(), Text::LookupEngineText("ChariotRaces.NewRecord"), 0.0416667f,
                      0xFFFFDD8Fu);
        // A record with a margin of 0 shows the text alone; a margin of 1500 ms adds (-00.01.500)
        // beside it.
        if (*session.result != 0)
            AddResultText(record->OwnChildren(), "(-" + DottedTime(*session.result) + ")", 0.0416667f,
                          0xFF90E088u);
    }
    // Every variant other than 1 is shown as normal.
    const bool hardcore = session.variant == 1;
    AddResultText(lines->OwnChildren(),
                  Text::LookupEngineText("ChariotRaces.Mode") + " " +
                      Text::LookupEngineText(hardcore ? "ChariotRaces.Hardcore" : "ChariotRaces.Normal"),
                  0.04375f, hardcore ? 0xFFFF8470u : PlainColour);

    UI::AddSeparatorLine(content, 0x64DDB460u);

    // The lambda captures nothing, so it converts to the plain function pointer the button takes;
    // with a capture it would not compile.
    UI::AddResultButton(content, Text::LookupEngineText("ChariotRaces.Exit"),
                        [] { Command::Post(Command::Action(MenuAction::QuitToMainMenu)); });
}

} // namespace Engine::Menu
