// The look the game's own pages share: the standard page button, the footer's Back button with the
// East-button glyph, a disabled entry, the games' primary colour and the dust-credit line.
#pragma once

#include "ui/widgets/ChildList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine::UI {
class Button;
class Text;
} // namespace Engine::UI

namespace Engine::Menu {

// The page arrows' image buttons (combo list pages, gallery scroll and weapon pages).
inline constexpr float PageArrowWidth = 0.03125f;
inline constexpr float PageArrowHeight = 0.0208333f;
// Movie requests in the current text language.
inline constexpr std::int32_t CurrentMovieLanguage = -1;

// 0xFFBCA07A in the first game, else 0xFFEBEBEB.
std::uint32_t PrimaryColour();

// A centred, pulsing text button of size 0.0458333 (0.05 focused) in the game's button colours.
UI::Button* AddPageButton(UI::ChildList& list, std::string label, std::function<void()> action);
// A button posting the menu command to open the page.
UI::Button* AddOpenPageButton(UI::ChildList& list, std::string label, int menuId);
// The footer's "Back" of the section: size 0.0375 (0.0395833 focused), left-aligned, the East-button glyph
// before it, not reached by the gamepad's focus moves; posts the back action.
UI::Button* AddBackButton(UI::ChildList& footer, std::string_view section);

// The dust line's look: size 0.0375, 0xFFFFB464 with a shadow, right-aligned.
void StyleDustLine(UI::Text& text);
// The text of the section's "DustCredits" key, one blank and the dust credits in decimal.
std::string DustCreditLine(std::string_view section);

} // namespace Engine::Menu
