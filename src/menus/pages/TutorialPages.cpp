/*
 * Builds the widget lists for the tutorial hint and for the popups that answer scripts. The hint's
 * box is placed from the text size and the subtitles active at the moment it is built, so a later
 * change needs a new build. The popups share `PopupList`, and their buttons post the answer
 * together with the token they were given.
 */
#include "menus/pages/TutorialPages.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/ScriptMenus.h"
#include "subtitles/Subtitles.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/subtitles/SubtitleFaceState.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {

bool Tutorial::HandleEvent(const Platform::Event&, Point) {
    // Reports each event as unhandled, so the hint consumes no input.
    return false;
}

bool Tutorial::ShowsPointer() const {
    return false;
}

bool Tutorial::PlaysMenuSounds() const {
    return false;
}

bool Tutorial::DrawsWithBackdrop() const {
    return true;
}

} // namespace Engine::UI

namespace Engine::Menu {
namespace {

// The tutorial box: its bottom without a subtitle, its height at text size 100 (480ths of the canvas).
constexpr float TutorialBottom = 432.0f;
constexpr float TutorialHeight = 112.0f;

// The bottom of the tutorial box above a subtitle line drawn at the text size, from the subtitle face's
// metrics (defaults without a face).
float BottomAboveSubtitles(float textSize) {
    // Text size 100 means 0.036 of the canvas height. The face's metrics below are divided by its
    // pixel height, so they become multiples of this size.
    const float s = textSize * 0.036f / 100.0f;
    float line = 1.2f;
    float descent = 0.25f;
    float cap = 0.7f;
    UI::TextFace* face = Subtitles::Faces().subtitleFace.get();
    if (face && face->PixelHeight() > 0) {
        const float px = static_cast<float>(face->PixelHeight());
        line = std::ceil(face->LineHeight()) / px;
        descent = face->Descent() / px;
        const UI::GlyphInfo h = face->Glyph('H');
        // The top of the H is negative above the baseline, so negating it gives the capital
        // height.
        cap = h.valid ? -h.y / px : 0.7f;
    }
    // With the default metrics at size 100 the sum is about 0.846, or 406 units, less 6 gives 400,
    // so the box rises by 32. Very small text would give more than 432, which the minimum
    // prevents.
    const float bottom = (0.93f - 0.45f * descent * s - line * s - cap * s - 0.32f * s) * 480.0f - 6.0f;
    return std::min(TutorialBottom, bottom);
}

UI::ChildList PopupList(std::string message, std::vector<UI::PopupChoice> choices) {
    UI::ChildList widgets;
    widgets.Add(UI::MakeChoicePopup(Text::FormatLocalized(message), std::move(choices)));
    return widgets;
}

} // namespace

UI::ChildList BuildTutorialBody(std::string text) {
    const Config::GameSettings& game = Config::CurrentSettings().game;
    const float textSize = static_cast<float>(game.textSize);
    const float k = textSize / 100.0f;
    float bottom = TutorialBottom;
    if (game.subtitlesEnabled && !Subtitles::ActiveCues().empty())
        bottom = BottomAboveSubtitles(textSize);

    UI::ChildList widgets;
    UI::Container* box = UI::AddContainer(widgets, 0);
    // The bottom edge stays fixed and the box grows upwards with the text: at size 100 it spans
    // 320 to 432, at size 50 it spans 376 to 432. The side margins are equal.
    box->placement = {0.1171875f, (bottom - TutorialHeight * k) / 480.0f, 0.765625f, TutorialHeight * k / 480.0f};
    box->verticalAlignment = 2;
    UI::ChildList inside;
    UI::Text* label = UI::AddText(inside, std::move(text));
    // Starts from the label's own style, so fields not set here keep their values.
    UI::TextStyle style = label->Style();
    style.size = 0.0375f * k;
    style.colour = Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    style.alignment = 1;
    style.shadow = 1;
    style.shadowDx = 2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = 0xFF000000u;
    style.gameGlyphs = 1;
    style.fontSelector = 1;
    label->SetStyle(style);
    box->SetChildren(std::move(inside));
    return widgets;
}

UI::ChildList BuildMessageBox(int id, std::uint32_t token) {
    // Any id other than 44 gets the "NoSavedGames" text.
    const char* key = id == 44 ? "ProfileUnavailable" : "NoSavedGames";
    std::vector<UI::PopupChoice> choices(1);
    choices[0].label = Text::LookupMenuText("P_MessageBox", "OK");
    choices[0].action = [token] { Command::Post(Command::AnswerScript(token, 1)); };
    return PopupList(Text::LookupEngineText(key), std::move(choices));
}

UI::ChildList BuildScriptChoicePopup(const ScriptMessage& message, std::uint32_t token) {
    std::vector<UI::PopupChoice> choices;
    for (int i = 0; i < 3; ++i) {
        if (message.choice[i].empty())
            continue;
        UI::PopupChoice& choice = choices.emplace_back();
        choice.label = message.choice[i];
        // The answer follows the choice's position in the message, not its place among the
        // buttons: if the second choice is empty, the other two still answer 1 and 3.
        choice.action = [token, i] { Command::Post(Command::AnswerScript(token, i + 1)); };
        // If the default names an empty choice, no button is marked.
        choice.isDefault = i == message.defaultChoice ? 1 : 0;
    }
    return PopupList(message.text, std::move(choices));
}

} // namespace Engine::Menu
