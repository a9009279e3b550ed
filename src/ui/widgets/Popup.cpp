/*
 * Builds a popup as a centred column holding a message, which may count down, and a list of choice
 * buttons, then puts it on an overlay page. The choices and the countdown's expiry are wrapped by
 * AnswerOnce and share one answered flag, so the first to fire shuts out the rest. Actions may
 * destroy the popup, so callbacks are copied to locals and called as the last step.
 */
#include "ui/widgets/Popup.h"

#include "core/AppState.h"
#include "menus/Menus.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Page.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

constexpr float MessageSize = 20.0f / 480.0f;

std::uint32_t MessageColour() {
    return Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFFFFFFFu;
}

TextStyle MessageStyle(bool shadow) {
    TextStyle style;
    style.size = MessageSize;
    style.alignment = 1;
    style.colour = MessageColour();
    style.shadow = shadow ? 1 : 0;
    return style;
}

// The whole seconds a countdown shows: rounded up, negative as 0 (capped far beyond any countdown).
long long WholeSecondsLeft(float secondsLeft) {
    // A NaN fails the comparison and counts as 0. The cap keeps the cast within range even for an
    // infinite time.
    const double whole = std::ceil(static_cast<double>(secondsLeft > 0.0f ? secondsLeft : 0.0f));
    return whole < 1e9 ? static_cast<long long>(whole) : 1000000000LL;
}

} // namespace

std::string FormatCountdownMessage(const std::string& message, const PopupCountdown& countdown) {
    const long long n = WholeSecondsLeft(countdown.secondsLeft);
    // 1.5 seconds round up to 2 and take the plural line, while 0.6 gives 1 and the singular one.
    // At 0 the singular line still shows 1.
    std::string line = n < 2 ? countdown.singularLine : countdown.pluralLine;
    if (line.size() >= 2) {
        if (const std::size_t at = line.find("%d"); at != std::string::npos)
            line.replace(at, 2, std::to_string(std::max<long long>(n, 1)));
    }
    return line.empty() ? message : message + "\n\n" + line;
}

// text_ is built from message_ and countdown_, not from the moved-out parameters, so both members
// must stay declared before it.
TimedPopupMessage::TimedPopupMessage(std::string message, PopupCountdown countdown, bool shadow)
    : message_(std::move(message)), countdown_(std::move(countdown)), text_(FormatCountdownMessage(message_, countdown_)) {
    text_.SetStyle(MessageStyle(shadow));
}

Size TimedPopupMessage::Measure(float availableWidth) {
    return text_.Measure(availableWidth);
}

void TimedPopupMessage::Arrange(const Rect& rect) {
    text_.Arrange(rect);
}

void TimedPopupMessage::Draw(const DrawContext& context) {
    text_.Draw(context);
}

void TimedPopupMessage::Update(const FrameState& frame) {
    if (finished_ != 0)
        return;
    // The count is taken before the subtraction to detect a change: going from 3.0 to 2.98 still
    // shows 3, while 2.01 to 1.99 goes from 3 to 2 and sets new text.
    const long long shown = WholeSecondsLeft(countdown_.secondsLeft);
    countdown_.secondsLeft = std::max(countdown_.secondsLeft - frame.dt, 0.0f);
    // The text changes only with the whole seconds: no new string in the frames between.
    if (WholeSecondsLeft(countdown_.secondsLeft) != shown)
        text_.SetText(FormatCountdownMessage(message_, countdown_));
    if (countdown_.secondsLeft > 0.0f)
        return;
    finished_ = 1;
    if (countdown_.expiry) {
        // The local copy keeps the function alive if the call destroys this object and countdown_
        // with it. finished_ is set beforehand, so a later Update cannot run it again.
        const std::function<void()> expiry = countdown_.expiry;
        expiry();
    }
}

std::function<void()> Popup::AnswerOnce(std::function<void()> action) {
    // The closure holds a raw pointer to the popup and must not be called after the popup is gone.
    return [this, wrapped = std::move(action)] {
        // The copy is made first because the action may destroy the button that owns this closure.
        // Setting the flag before the call makes a nested activation do nothing, and an empty
        // action still marks the popup as answered.
        const std::function<void()> call = wrapped;
        if (answered_ != 0)
            return;
        answered_ = 1;
        if (call)
            call();
    };
}

Popup::Popup(std::string message, std::vector<PopupChoice> choices, std::optional<PopupCountdown> countdown,
             int frameMode) {
    for (PopupChoice& choice : choices)
        choice.action = AnswerOnce(std::move(choice.action));
    if (countdown)
        countdown->expiry = AnswerOnce(std::move(countdown->expiry));

    const bool framed =
        !(frameMode == 2 || (frameMode == 0 && Core::CurrentGame() == 2 && Menu::IsInGameMenuContext()));
    const bool game0 = Core::CurrentGame() == 0;

    ChildList children;
    Container* column = AddContainer(children, 0);
    // The box is centred on the 640 by 480 canvas, with margins of 40 at the sides and 24 above
    // and below.
    column->placement = {40.0f / 640.0f, 24.0f / 480.0f, 560.0f / 640.0f, 432.0f / 480.0f};
    column->insetX = 24.0f / 640.0f;
    column->insetY = 24.0f / 480.0f;
    column->spacing = 20.0f / 480.0f;
    column->minimumWidth = 248.0f / 640.0f;
    column->minimumHeight = 0.0f;
    column->shrinkToContentWidth = 1;
    column->verticalAlignment = 1;
    column->drawPanel = framed ? 1 : 0;

    // Unframed text gets a shadow, since no panel lies behind it. The message is moved in just one
    // of the two branches.
    if (countdown)
        column->OwnChildren().Emplace<TimedPopupMessage>(std::move(message), std::move(*countdown), !framed);
    else
        AddText(column->OwnChildren(), std::move(message))->SetStyle(MessageStyle(!framed));

    Container* list = AddContainer(column->OwnChildren(), 0);
    list->spacing = 16.0f / 480.0f;
    // A popup without choices hides the empty list.
    list->SetVisible(!choices.empty());
    const bool anyDefault =
        std::any_of(choices.begin(), choices.end(), [](const PopupChoice& c) { return c.isDefault != 0; });
    for (std::size_t i = 0; i < choices.size(); ++i) {
        Button* button = AddButton(list->OwnChildren(), std::move(choices[i].label));
        ButtonStyle style;
        style.normalSize = 22.0f / 480.0f;
        style.hoverSize = 24.0f / 480.0f;
        style.pulse = 1;
        style.alignment = 1;
        style.normalColour = game0 ? 0xFFBCA07Au : 0xFFE1E1E1u;
        style.highlightColour = game0 ? 0xFFFFFFFFu : 0xFFFFFFE0u;
        style.shadowOnlyWhenHighlighted = framed ? 1 : 0;
        button->SetStyle(style);
        button->SetAction(std::move(choices[i].action));
        // If any choice is marked as default, each marked one asks for focus; otherwise the first
        // button does.
        if (anyDefault ? choices[i].isDefault != 0 : i == 0)
            button->focusRequest = 1;
    }
    SetChildren(std::move(children));
}

bool ShowPopup(std::unique_ptr<Popup> popup, Point pointer) {
    Menu::ControllerState& menus = Menu::Controller();
    if (popup == nullptr || menus.overlay != nullptr)
        return false; // the popup goes with the argument
    // A position that is already saved is kept, so a second popup shown before the restore does
    // not overwrite the original one.
    if (!menus.restorePointer) {
        menus.restorePointer = true;
        menus.savedPointer[0] = pointer.x;
        menus.savedPointer[1] = pointer.y;
    }
    // Presses and holds on the page below are dropped before the overlay opens; a SavedGameList,
    // for one, stops its key repeat here.
    if (menus.page != nullptr) {
        ChildList& widgets = menus.page->Widgets();
        for (std::size_t i = 0; i < widgets.size(); ++i)
            if (widgets[i] != nullptr)
                widgets[i]->CancelInteraction();
    }
    ChildList widgets;
    widgets.Add(std::move(popup));
    menus.overlay = std::make_unique<Page>(std::move(widgets));
    return true;
}

} // namespace Engine::UI
