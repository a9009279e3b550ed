// Modal questions and notices shown over the current page: a message, an optional countdown that answers
// by itself when it runs out, and a column of choice buttons. A popup is answered once: whichever comes
// first, a choice or the countdown's expiry, runs its action, and every later activation does nothing.
// ShowPopup installs it as the menu controller's overlay page.
#pragma once

#include "ui/widgets/Compound.h"
#include "ui/widgets/Text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::UI {

struct PopupChoice {
    std::string label;
    std::function<void()> action;
    std::uint8_t isDefault = 0; // gets the initial focus
};

struct PopupCountdown {
    float secondsLeft = 0.0f;
    std::string pluralLine;   // while the whole seconds left are 2 or more; its first "%d" is the count
    std::string singularLine; // below 2
    std::function<void()> expiry;
};

// The message and the countdown line two line breaks below it: the seconds left rounded up (negative
// counts as 0) choose the line, and the line's first "%d" shows that count, at least 1.
std::string FormatCountdownMessage(const std::string& message, const PopupCountdown& countdown);

// The message text that counts down: Update lowers the seconds left by the frame's step, shows the new
// count and, on reaching 0, runs the expiry once.
class TimedPopupMessage : public Drawable {
public:
    TimedPopupMessage(std::string message, PopupCountdown countdown, bool shadow);

    const Text& Label() const { return text_; }
    float SecondsLeft() const { return countdown_.secondsLeft; }
    bool Finished() const { return finished_ != 0; }

    Size Measure(float availableWidth) override;
    void Arrange(const Rect& rect) override;
    // The expiry is the last thing it does: it may destroy the popup.
    void Update(const FrameState& frame) override;
    void Draw(const DrawContext& context) override;

private:
    std::string message_;
    PopupCountdown countdown_;
    Text text_;
    std::uint8_t finished_ = 0;
};

class Popup : public Compound {
public:
    // Frame mode 0 automatic (framed, except in the third game's in-game menu), 1 framed, 2 unframed.
    Popup(std::string message, std::vector<PopupChoice> choices, std::optional<PopupCountdown> countdown,
          int frameMode);

    bool Answered() const { return answered_ != 0; }

private:
    // The action run only when the popup is still unanswered (which it then becomes).
    std::function<void()> AnswerOnce(std::function<void()> action);

    std::uint8_t answered_ = 0;
};

// Shows the popup as the menu controller's overlay page, saving the pointer position (canvas units) to
// restore once no overlay is open, after cancelling the interactions of the current page. False, and the
// popup destroyed, when an overlay is open already or there is no popup.
bool ShowPopup(std::unique_ptr<Popup> popup, Point pointer);

} // namespace Engine::UI
