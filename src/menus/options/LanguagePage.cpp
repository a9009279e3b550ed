/*
 * Builds the page for text language, voice pack, subtitles, text size and text backdrop, and moves
 * values between its widgets and the live settings. Rows depend on what is available, so the
 * selectors and button arrays may stay null and are tested before use. Most edits go into the
 * settings at once and are compared with a snapshot, which a restore puts back through the same
 * routine that applies the defaults. The text language stands outside the snapshot: picking one
 * switches, saves and then asks for the page to be rebuilt.
 */
#include "menus/options/LanguagePage.h"

#include "ai/objects/MenuBridge.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "menus/MenuCommands.h"
#include "menus/Menus.h"
#include "menus/TextLanguageSwitch.h"
#include "menus/options/OptionRows.h"
#include "subtitles/Subtitles.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "text/TextLanguages.h"
#include "ui/faces/CodePoints.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Engine::UI {
namespace {

constexpr OptionsSections LanguageSections{"P_GameOptions", "GameOptionsBackConfrim",
                                           "GameOptionsDefaultConfirm"};
constexpr std::int32_t SubtitlesMessage = 2008;
constexpr float SelectorTextSize = 0.0208333f;
// The defaults are the member initialisers of LanguageSnapshot, such as 100 percent text size and
// 40 percent backdrop, so editing those changes what a reset applies.
const LanguageSnapshot DefaultLanguage{};

// The values are matched to the members of LanguageSnapshot by position. Swapping two of the same
// type, such as text size and backdrop, would still compile, so keep both orders in step.
LanguageSnapshot CurrentLanguage() {
    const Config::Settings& settings = Config::CurrentSettings();
    return {settings.sound.voicePack,           settings.game.subtitlesEnabled, settings.game.subtitleMode,
            settings.game.subtitleSpeakerNames, settings.game.textSize,         settings.game.textBackdrop};
}

bool HasSubtitleFiles() {
    return !Subtitles::SubtitleLanguages().empty();
}

// The subtitle display row: always in the second and third game, in the first only with subtitle files.
bool OffersSubtitleDisplay() {
    return Core::CurrentGame() != 0 || HasSubtitleFiles();
}

// Subtitles on or off, announced to the scripts of the second and third game.
void StoreSubtitlesEnabled(bool enabled) {
    Config::CurrentSettings().game.subtitlesEnabled = enabled;
    if (Core::CurrentGame() != 0)
        AI::PostMenuControllerMessage(SubtitlesMessage, enabled ? 1u : 0u);
}

// An index outside the list falls back to the first entry: with three languages, 5 gives 0. An
// empty list gives 0 as well.
std::size_t CurrentTextLanguageEntry() {
    const std::size_t current = Engine::Text::CurrentTextLanguageIndex();
    return current < Engine::Text::TextLanguages().size() ? current : 0;
}

// Rounds to the nearest step of ten: a stored 44 gives position 4, and 45 gives 5.
int BackdropPosition() {
    return (Config::CurrentSettings().game.textBackdrop + 5) / 10;
}

Selector* AddRowSelector(OptionRow& row, std::vector<std::string> options, std::uint64_t index) {
    SelectorStyle style;
    style.textSize = SelectorTextSize;
    return AddSelector(row.values->OwnChildren(), style, std::move(options), index);
}

} // namespace

LanguageOptions::LanguageOptions() : OptionsPage(LanguageSections) {
    CaptureSnapshot();
    MenuFrame* frame = AddTitledOptionsFrame(Widgets(), Engine::Text::LookupEngineText("Language.Title"));

    // Needs a real choice and is left out while the in-game menu is open. The null selector then
    // also tells ResetToDefaults to leave the text language alone.
    if (Engine::Text::TextLanguages().size() >= 2 && !Menu::Controller().inGameMenuOpen) {
        OptionRow row = AddOptionRow(*frame->body, Engine::Text::LookupEngineText("Language.Text"));
        textLanguageSelector_ = AddRowSelector(row, TextLanguageNames(), CurrentTextLanguageEntry());
        textLanguageSelector_->SetOnChange([this](std::uint64_t i) { SelectTextLanguage(i); });
    }
    if (!Audio::Session::VoicePacks().empty()) {
        OptionRow row = AddOptionRow(*frame->body, Engine::Text::LookupEngineText("Sound.VoiceLanguage"));
        voiceSelector_ = AddRowSelector(row, VoicePackNames(), SelectedVoicePackIndex());
        voiceSelector_->SetOnChange([](std::uint64_t i) { SelectVoice(i); });
    }
    if (OffersSubtitleDisplay()) {
        OptionRow row = AddOptionRow(*frame->body, Engine::Text::LookupEngineText("Game.SubtitleDisplay"));
        // No mode means off, while 0 and 1 turn the subtitles on in that mode.
        subtitleButtons_[0] =
            AddChoiceButton(row, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOff"),
                            [this] { SetSubtitleDisplay(std::nullopt); });
        subtitleButtons_[1] = AddChoiceButton(row, Engine::Text::LookupEngineText("Game.SubtitleFull"),
                                              [this] { SetSubtitleDisplay(0); });
        subtitleButtons_[2] = AddChoiceButton(row, Engine::Text::LookupEngineText("Game.SubtitleCutscenes"),
                                              [this] { SetSubtitleDisplay(1); });
    }
    if (HasSubtitleFiles()) {
        OptionRow row = AddOptionRow(*frame->body, Engine::Text::LookupEngineText("Game.SubtitleSpeakers"));
        // Each button's handler keeps its own copy of this lambda, so it outlives the
        // constructor's scope. What it captures is the page itself.
        const auto setSpeakers = [this](bool on) {
            Config::CurrentSettings().game.subtitleSpeakerNames = on;
            RefreshChoices();
        };
        speakerButtons_[0] =
            AddChoiceButton(row, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOn"),
                            [setSpeakers] { setSpeakers(true); });
        speakerButtons_[1] =
            AddChoiceButton(row, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOff"),
                            [setSpeakers] { setSpeakers(false); });
    }

    OptionSliderRow size =
        AddOptionSliderRow(*frame->body, Engine::Text::LookupEngineText("Language.TextSize"));
    textSizeSlider_ = size.slider;
    textSizeValue_ = size.value;
    // Six sizes give the positions 0 to 5. The range follows the array if a size is added.
    textSizeSlider_->SetRange(0, static_cast<int>(TextSizeSteps.size()) - 1);
    textSizeSlider_->SetValue(TextSizeStep());
    textSizeValue_->SetText(FormatTextSize(textSizeSlider_->Value()));
    textSizeSlider_->SetOnChange([value = textSizeValue_](int step) {
        // Keeps the array access in bounds whatever position arrives. Position 3 stores 115.
        const int i = std::clamp(step, 0, static_cast<int>(TextSizeSteps.size()) - 1);
        Config::CurrentSettings().game.textSize =
            std::clamp(TextSizeSteps[static_cast<std::size_t>(i)], 75, 150);
        value->SetText(FormatTextSize(i));
    });

    OptionSliderRow backdrop =
        AddOptionSliderRow(*frame->body, Engine::Text::LookupEngineText("Language.TextBackdrop"));
    backdropSlider_ = backdrop.slider;
    backdropValue_ = backdrop.value;
    backdropSlider_->SetRange(0, 10);
    backdropSlider_->SetValue(BackdropPosition());
    backdropValue_->SetText(FormatBackdrop(backdropSlider_->Value()));
    // One position is ten percent: position 7 stores 70 and shows the same figure.
    backdropSlider_->SetOnChange([value = backdropValue_](int p) {
        Config::CurrentSettings().game.textBackdrop = std::clamp(p * 10, 0, 100);
        value->SetText(FormatBackdrop(p));
    });

    AddOptionsFooter(
        *frame, LanguageSections.title, [this] { Back(); }, [this] { ConfirmDefaults(); });
    RefreshChoices();
}

LanguageOptions::~LanguageOptions() = default;

void LanguageOptions::CaptureSnapshot() {
    snapshot_ = CurrentLanguage();
}

// A pending text language cannot show up here, as the snapshot has no field for it.
bool LanguageOptions::Changed() const {
    return !(CurrentLanguage() == snapshot_);
}

void LanguageOptions::ApplySnapshot() {
    ApplySnapshot(snapshot_);
}

// Stores first and fills the widgets afterwards, because their positions and marks are read back
// from the settings. Serves both the restore and the defaults.
void LanguageOptions::ApplySnapshot(const LanguageSnapshot& s) {
    // A copy: s may be the snapshot that a save renews.
    const LanguageSnapshot wanted = s;
    Config::GameSettings& game = Config::CurrentSettings().game;
    // Compared first, so that a pack already in force is not loaded again.
    if (wanted.voicePack != Config::CurrentSettings().sound.voicePack)
        Menu::SelectVoicePack(wanted.voicePack);
    // Where the subtitle row is not offered the switch keeps its value, even on a reset. An equal
    // value is skipped, so the scripts hear of real changes only.
    if (OffersSubtitleDisplay() && wanted.subtitlesEnabled != game.subtitlesEnabled)
        StoreSubtitlesEnabled(wanted.subtitlesEnabled);
    // The mode is brought to 0 or 1, and the two percentages below are clamped to 75..150 and
    // 0..100, so an odd value in the snapshot does not reach the settings.
    game.subtitleMode = wanted.subtitleMode == 1 ? 1 : 0;
    game.subtitleSpeakerNames = wanted.speakerNames;
    game.textSize = std::clamp(wanted.textSize, 75, 150);
    game.textBackdrop = std::clamp(wanted.textBackdrop, 0, 100);
    if (textLanguageSelector_)
        textLanguageSelector_->SetOptions(TextLanguageNames(), CurrentTextLanguageEntry());
    // Read after the pack was selected above, so the selector lands on the pack now in force.
    if (voiceSelector_)
        voiceSelector_->SetOptions(VoicePackNames(), SelectedVoicePackIndex());
    textSizeSlider_->SetValue(TextSizeStep());
    textSizeValue_->SetText(FormatTextSize(textSizeSlider_->Value()));
    backdropSlider_->SetValue(BackdropPosition());
    backdropValue_->SetText(FormatBackdrop(backdropSlider_->Value()));
    RefreshChoices();
}

void LanguageOptions::ApplyDefaults() {
    ApplySnapshot(DefaultLanguage);
}

// Applies the defaults before the save, so that the file receives them. The order of the steps
// matters: the text language is switched in between, and the question is closed before the save
// runs.
void LanguageOptions::ResetToDefaults() {
    ApplyDefaults();
    // Without the selector the switch is not attempted, and the page is then not rebuilt.
    const bool switched = textLanguageSelector_ != nullptr && Menu::ApplyTextLanguage(std::string());
    Menu::PostClosePopup();
    // The save stands left of the && so that it runs even when no language was switched. The
    // rebuild needs both.
    if (Save(false) && switched)
        Menu::Command::Post(Menu::Command::RebuildPage());
}

// The index comes from the selector, whose entries are in the order of the language list.
void LanguageOptions::SelectTextLanguage(std::uint64_t i) {
    const std::vector<Engine::Text::TextLanguage>& list = Engine::Text::TextLanguages();
    if (i >= list.size())
        return;
    const bool switched = Menu::ApplyTextLanguage(list[i].name);
    // The selector already shows the entry the player picked, so after a failed switch it is set
    // back to the language still in use.
    if (!switched && textLanguageSelector_)
        textLanguageSelector_->SetOptions(TextLanguageNames(), CurrentTextLanguageEntry());
    // The save runs whether or not the switch worked and takes the other rows' pending edits with
    // it. The rebuild is posted as a command, as this method is called from a selector belonging
    // to the page.
    if (Save(false) && switched)
        Menu::Command::Post(Menu::Command::RebuildPage());
}

// The pack is passed on by its id, the same kind of value the snapshot keeps, so a restore does
// not depend on the order of the list.
void LanguageOptions::SelectVoice(std::uint64_t i) {
    const std::vector<Audio::Session::VoicePack>& packs = Audio::Session::VoicePacks();
    if (i >= packs.size())
        return;
    Menu::SelectVoicePack(packs[i].id);
}

// With cutscenes only chosen, Off clears the enabled flag and leaves the mode at 1.
void LanguageOptions::SetSubtitleDisplay(std::optional<std::int32_t> mode) {
    Config::GameSettings& game = Config::CurrentSettings().game;
    if (mode)
        game.subtitleMode = *mode == 1 ? 1 : 0;
    const bool enabled = mode.has_value();
    // Going from full to cutscenes only changes the mode but not the flag, so no message is
    // posted.
    if (enabled != game.subtitlesEnabled)
        StoreSubtitlesEnabled(enabled);
    RefreshChoices();
}

void LanguageOptions::RefreshChoices() {
    const Config::GameSettings& game = Config::CurrentSettings().game;
    if (subtitleButtons_[0]) {
        // The button order is off, full, cutscenes only. Off wins over the mode: disabled with
        // mode 1 marks button 0, enabled with mode 1 marks button 2.
        const int shown = !game.subtitlesEnabled ? 0 : game.subtitleMode == 1 ? 2 : 1;
        for (std::size_t i = 0; i < subtitleButtons_.size(); ++i)
            subtitleButtons_[i]->selected = static_cast<int>(i) == shown ? 1 : 0;
    }
    if (speakerButtons_[0]) {
        speakerButtons_[0]->selected = game.subtitleSpeakerNames ? 1 : 0;
        speakerButtons_[1]->selected = game.subtitleSpeakerNames ? 0 : 1;
    }
}

int LanguageOptions::TextSizeStep() {
    const std::int32_t size = Config::CurrentSettings().game.textSize;
    int best = 0;
    // The strict comparison keeps the earlier step on a tie. A stored 95 is 5 away from both 90
    // and 100, so the result stays at step 1, which is 90.
    for (std::size_t i = 1; i < TextSizeSteps.size(); ++i)
        if (std::abs(TextSizeSteps[i] - size) <
            std::abs(TextSizeSteps[static_cast<std::size_t>(best)] - size))
            best = static_cast<int>(i);
    return best;
}

// A step outside the list takes the nearest end: 9 becomes 5 and gives 150 percent.
std::string LanguageOptions::FormatTextSize(int step) {
    const int i = std::clamp(step, 0, static_cast<int>(TextSizeSteps.size()) - 1);
    return FormatPercent(TextSizeSteps[static_cast<std::size_t>(i)]);
}

std::string LanguageOptions::FormatBackdrop(int position) {
    if (position == 0)
        return Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOff");
    return FormatPercent(position * 10);
}

// Adds one name per language without skipping or sorting, because SelectTextLanguage uses the
// selector's index directly on the language list.
std::vector<std::string> LanguageOptions::TextLanguageNames() {
    std::vector<std::string> names;
    for (const Engine::Text::TextLanguage& language : Engine::Text::TextLanguages())
        names.push_back(Engine::Text::DecodeBraceHexEscapes(language.displayName));
    return names;
}

// Keeps the order of the pack list for the same reason: SelectVoice looks the pack up by the
// selector's index.
std::vector<std::string> LanguageOptions::VoicePackNames() {
    std::vector<std::string> names;
    for (const Audio::Session::VoicePack& pack : Audio::Session::VoicePacks())
        names.push_back(Engine::Text::DecodeBraceHexEscapes(pack.displayName));
    return names;
}

// The fallback 0 makes the selector show the first pack when none is selected. The callers here
// ask only when the voice selector is being built or exists, and so when there was a pack to list.
std::size_t LanguageOptions::SelectedVoicePackIndex() {
    return Audio::Session::SelectedVoicePack().value_or(0);
}

} // namespace Engine::UI
