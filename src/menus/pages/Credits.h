// The credits page (menu id 42) of the second and third game: after half a second of page updates it
// plays the logo movie, then the credits movie, fades its black backdrop and goes back. The menus are not
// ticked while a movie plays, so each movie's end shows as the next update. Input is swallowed: the page
// cannot be left by input.
#pragma once

#include "ui/widgets/Drawable.h"
#include "ui/widgets/Page.h"

namespace Engine::UI {

// A black quad over the whole canvas at its opacity times the page's.
class CreditsBackdrop : public Drawable {
public:
    void Draw(const DrawContext& context) override;

    float opacity = 1.0f;
};

class Credits : public Page {
public:
    enum class State : int { Waiting = 0, LogoRequested = 1, CreditsRequested = 2, Fading = 3, Done = 4 };

    Credits();

    // One step of the sequence with the frame's seconds; the children are not updated.
    void Update(const FrameState& frame) override;
    // Every event is used and has no effect.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // No pointer over the movies' backdrop.
    bool ShowsPointer() const override;

    State CurrentState() const { return state_; }
    const CreditsBackdrop& Backdrop() const { return *backdrop_; }

private:
    State state_ = State::Waiting;
    float timer_ = 0.5f;
    CreditsBackdrop* backdrop_ = nullptr;
};

} // namespace Engine::UI
