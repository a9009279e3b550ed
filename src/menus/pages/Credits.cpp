/*
 * Runs the credits as a small state machine that takes at most one step per update and none while
 * a movie is active. A movie that does not start holds nothing up, since the next update simply
 * moves on. The page's widget list holds the backdrop, and the page keeps a pointer to it to drive
 * the fade.
 */
#include "menus/pages/Credits.h"

#include "core/UIFrame.h"
#include "menus/MenuCommands.h"
#include "menus/pages/PageStyle.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

constexpr float FadeSeconds = 0.25f;

} // namespace

void CreditsBackdrop::Draw(const DrawContext& context) {
    if (context.frame == nullptr)
        return;
    const float alpha = std::clamp(context.opacity * opacity, 0.0f, 1.0f);
    // Rounds to the nearest byte: 0.5 gives 128. Shifted into the top byte with the colour bits
    // left at zero, it makes translucent black.
    const auto alphaByte = static_cast<std::uint32_t>(static_cast<int>(alpha * 255.0f + 0.5f));
    const Rect& v = context.viewport;
    Render::UIFrame::DrawState state = Render::UIFrame::DefaultDrawState();
    Render::UIFrame::AddQuad(*context.frame, state, v.x, v.y, v.x + v.w, v.y + v.h, 0.0f, 0.0f, 1.0f, 1.0f,
                             alphaByte << 24, 0.0f);
}

Credits::Credits() {
    backdrop_ = Widgets().Emplace<CreditsBackdrop>();
}

void Credits::Update(const FrameState& frame) {
    if (Movies::IsActive())
        return;
    switch (state_) {
    case State::Waiting:
        timer_ -= frame.dt;
        if (timer_ < 0.0f) {
            state_ = State::LogoRequested;
            Movies::RequestMovie("LOGOCRED.BIK", true, false, true, Menu::CurrentMovieLanguage);
        }
        break;
    case State::LogoRequested:
        state_ = State::CreditsRequested;
        Movies::RequestMovie("CREDITS.BIK", true, false, true, Menu::CurrentMovieLanguage);
        break;
    case State::CreditsRequested:
        state_ = State::Fading;
        timer_ = FadeSeconds;
        break;
    case State::Fading:
        timer_ -= frame.dt;
        // With 0.25 s left the opacity is 1.0, at zero it is 0.5, so the page goes back with the
        // backdrop about half opaque.
        backdrop_->opacity = std::clamp(timer_ * 2.0f + 0.5f, 0.0f, 1.0f);
        if (timer_ < 0.0f) {
            state_ = State::Done;
            Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::GoBack));
        }
        break;
    case State::Done:
        break;
    }
}

bool Credits::HandleEvent(const Platform::Event&, Point) {
    return true;
}

bool Credits::ShowsPointer() const {
    return false;
}

} // namespace Engine::UI
