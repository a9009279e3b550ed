/*
 * Shows how a race ended and keeps that current from the race tracker's snapshot. The constructor
 * lays out the widgets with an empty outcome text and, for a networked race, a table whose value
 * cells are remembered by slot. Refresh fills in the texts, at the end of construction and then on
 * each Update before the base page's own. It compares with the kind and tallies shown last, so
 * SetText runs only on a change. The button and Back both post the same menu command.
 */
#include "multiplayer/pages/MultiplayerResult.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/pages/TextRow.h"
#include "text/EngineText.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <string>

namespace Engine::UI {
namespace {

constexpr std::uint32_t OutcomeColour = 0xFFFFF4D6u;
constexpr std::uint32_t CourseColour = 0xFFE8E1D1u;
constexpr std::uint32_t HeaderColour = 0xFFFFDD8Fu;
constexpr std::uint32_t PlayerColour = 0xFFFFFFFFu;
constexpr float HeaderRowPixels = 18.0f; // 0.0375 of the canvas height
constexpr float PlayerRowPixels = 24.0f; // 0.05

// The outcome's engine texts, by the kind OutcomeKind returns.
constexpr const char* OutcomeKeys[] = {"Multiplayer.TimedOut", "Multiplayer.Completed", "Multiplayer.Won",
                                       "Multiplayer.Lost", "Multiplayer.Aborted"};

// The time limit is tested before the phase, so a race with that end reason counts as timed out
// even when its phase is Finished. The result indexes OutcomeKeys, so the order of both must
// change together.
int OutcomeKind(const Multiplayer::RaceTracker& tracker) {
    const Multiplayer::RaceSnapshot& snapshot = tracker.Snapshot();
    if (snapshot.endReason == Multiplayer::RaceEndReason::TimeLimit)
        return 0;
    if (snapshot.phase == Multiplayer::RacePhase::Finished) {
        // Solo is settled before the winner is looked at. In a networked race with the local slot
        // 0, winner 1 gives kind 2 and winner 2 gives kind 3.
        if (Multiplayer::SoloRaceActive())
            return 1;
        // The snapshot's winner 1 is slot 0, 2 is slot 1.
        return snapshot.winner == tracker.Slot() + 1 ? 2 : 3;
    }
    return 4;
}

void PostReturn() {
    Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::ReturnToMaps));
}

} // namespace

MultiplayerResult::MultiplayerResult() {
    const Multiplayer::RaceTracker& tracker = Multiplayer::CurrentRaceTracker();
    const Multiplayer::RaceSnapshot& snapshot = tracker.Snapshot();
    const bool solo = Multiplayer::SoloRaceActive();

    ChildList& content = AddResultPanel(Widgets());

    // Left empty here: outcomeKind_ starts at -1, which no kind equals, so the first Refresh sets
    // the text.
    outcome_ = AddShadowedText(content, std::string(), 0.0541667f, OutcomeColour, 1, 1.0f);

    if (!solo) {
        AddSeparatorLine(content, 0xB4DDB460u);
        if (const Multiplayer::Course* course = Multiplayer::FindCourse(snapshot.rules.courseId))
            AddShadowedText(content, Engine::Text::LookupEngineText(course->textKey), 0.04375f, CourseColour,
                            1, 1.0f);
        Container* table = AddContainer(content, 0);
        table->spacing = 0.0375f;
        std::array<UI::Text*, 3> row{};
        AddTextRow(row, *table, std::string(), Engine::Text::LookupEngineText("Multiplayer.Wins"),
                   Engine::Text::LookupEngineText("Multiplayer.Losses"), HeaderRowPixels, HeaderColour);
        // The local player's row first. A name is drawn as the characters it holds: these Texts expand no
        // action placeholders, so a peer's name never turns into gamepad icons.
        for (std::uint8_t i = 0; i < 2; ++i) {
            // With the local slot 1, i = 0 gives slot 1 and i = 1 gives (1 + 1) % 2 = 0.
            const std::uint8_t slot = static_cast<std::uint8_t>((i + tracker.Slot()) % 2);
            const Multiplayer::PlayerRecord& player = snapshot.players[slot];
            if (!player.present)
                continue;
            AddTextRow(row, *table, player.name, std::string(), std::string(), PlayerRowPixels, PlayerColour);
            // Stored by slot and not by row position, because Refresh pairs the cells with the
            // snapshot's players by index. The name in row[0] is not kept, so it stays as built.
            cells_[slot] = {row[1], row[2]};
        }
    }

    AddSeparatorLine(content, 0x64DDB460u);

    AddResultButton(content,
                    Engine::Text::LookupEngineText(solo ? "Multiplayer.ReturnToMaps" : "Multiplayer.Lobby"),
                    &PostReturn);

    // Refresh uses outcome_ without a null test, so it can run only once the widgets exist.
    Refresh();
    UpdateTopLevelLayout();
}

MultiplayerResult::~MultiplayerResult() = default;

void MultiplayerResult::Refresh() {
    const Multiplayer::RaceTracker& tracker = Multiplayer::CurrentRaceTracker();
    const int kind = OutcomeKind(tracker);
    if (kind != outcomeKind_) {
        outcomeKind_ = kind;
        outcome_->SetText(Engine::Text::LookupEngineText(OutcomeKeys[kind]));
    }
    for (std::size_t slot = 0; slot < cells_.size(); ++slot) {
        const Multiplayer::PlayerRecord& player = tracker.Snapshot().players[slot];
        // A slot's two cells are set together, so testing the first is enough. When a player is no
        // longer present, the tallies last shown stay on the page.
        if (!cells_[slot][0] || !player.present)
            continue;
        const std::uint32_t values[2] = {player.wins, player.losses};
        for (std::size_t cell = 0; cell < 2; ++cell) {
            // An empty optional equals no number, so a first tally of 0 is still written.
            if (shown_[slot][cell] == values[cell])
                continue;
            shown_[slot][cell] = values[cell];
            cells_[slot][cell]->SetText(std::to_string(values[cell]));
        }
    }
}

void MultiplayerResult::Update(const FrameState& frame) {
    Refresh();
    Page::Update(frame);
}

void MultiplayerResult::Back() {
    // The activate sound plays only while the game's audio session is ready.
    if (Core::CurrentGame() != 2)
        Menu::PlayMenuSound(Menu::ActivateSoundId, Menu::WidgetSoundFlags, Menu::IsInGameMenuContext());
    PostReturn();
}

} // namespace Engine::UI
