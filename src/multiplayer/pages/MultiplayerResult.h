// The multiplayer result page (menu id 16), opened by the race frame hook when a race is over: the
// outcome, and after a networked race the course and both players' tallies of wins and losses, with one
// button back to the race pages (the solo page after a solo race, the lobby otherwise). It reads the race
// tracker on the main thread and keeps the outcome and the tallies current while it is open.
#pragma once

#include "ui/widgets/Page.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Engine::UI {

class Text;

class MultiplayerResult : public Page {
public:
    // Builds the page for the race the tracker follows; a solo race (a solo race state exists now) gets
    // no course and no table.
    MultiplayerResult();
    ~MultiplayerResult() override;

    // The outcome and the tallies from the tracker's snapshot, then the page's own update.
    void Update(const FrameState& frame) override;
    // Like the return button: the activate sound in the first two games, then the return to the race
    // pages.
    void Back() override;

private:
    // The outcome's engine text and the present players' tallies; texts change only when their values do.
    void Refresh();

    Text* outcome_ = nullptr;
    int outcomeKind_ = -1;
    // Each slot's wins and losses cells; null for a slot that had no row when the page was built.
    std::array<std::array<Text*, 2>, 2> cells_{};
    std::array<std::array<std::optional<std::uint32_t>, 2>, 2> shown_{};
};

} // namespace Engine::UI
