/*
 * Sends keys to the program's window and polls its pictures until one fits. NextShownPage presses
 * keys and leaves the waiting to ShownChange, while ShownWhen polls without asking for a settled
 * picture. Both loops end at a StuckProgramWait deadline or when the program stops running.
 * OpenMultiplayerRoot chains the steps, handing each page on as the next one's `before`.
 */
#include "support/ProgramSteps.h"

#include <chrono>
#include <thread>

namespace Karnwick::Testing {

std::optional<TestImage> NextShownPage(ProgramWindow& window, const std::string& suffix,
                                       const TestImage& before, std::initializer_list<const char*> keys,
                                       const PageLook& look, const std::string& name,
                                       const PageShows& shows) {
    for (const char* key : keys)
        if (!window.Press(suffix, key))
            return std::nullopt;
    // `before` dates from ahead of the keys, so a page that changes while they are still being
    // sent counts as a change.
    return ShownChange(window, suffix, before, look, name, shows);
}

std::optional<TestImage> ShownChange(ProgramWindow& window, const std::string& suffix,
                                     const TestImage& before, const PageLook& look, const std::string& name,
                                     const PageShows& shows) {
    // The deadline is checked between pictures only, so a wait already under way can run past it.
    const auto end = std::chrono::steady_clock::now() + StuckProgramWait();
    while (std::chrono::steady_clock::now() < end && window.Running()) {
        // The page before, or one on the way, may settle first: only the page looked for is kept.
        std::optional<TestImage> page = window.SettledShown(suffix, look.stillPage);
        // With RaceFolderPages more than 0.4 % of the picture must differ: over 40 pixels in
        // 10,000. An empty `shows` is tested first because calling an empty std::function throws.
        if (page && ChangedShare(before, *page) > look.otherPage && (!shows || shows(*page))) {
            if (!name.empty())
                page->Write(name);
            return page;
        }
    }
    return std::nullopt;
}

std::optional<TestImage> ShownWhen(ProgramWindow& window, const std::string& suffix,
                                   const std::function<bool(const TestImage&)>& condition,
                                   const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + StuckProgramWait();
    while (std::chrono::steady_clock::now() < end && window.Running()) {
        std::optional<TestImage> picture = window.Shown(suffix);
        // Unlike `shows`, the condition has no empty form here: it must be callable.
        if (picture && condition(*picture)) {
            if (!name.empty())
                picture->Write(name);
            return picture;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::optional<TestImage> OpenMultiplayerRoot(ProgramWindow& window, const std::string& suffix,
                                             const std::string& profile, const std::string& name) {
    const std::optional<TestImage> newProfile = window.SettledShown(suffix, RaceFolderPages.stillPage);
    if (!newProfile || !window.Type(suffix, profile))
        return std::nullopt;
    // The main menu (New Game, Options and Back above Extra Features; Load Game is disabled without
    // saves), then the extras page, whose second entry is the multiplayer root.
    std::optional<TestImage> page = NextShownPage(window, suffix, *newProfile, {"Return"}, RaceFolderPages);
    // A failed step leaves `page` empty and the later ones are skipped. Only the last step passes
    // the name, so no picture of the pages on the way is written.
    if (page)
        page = NextShownPage(window, suffix, *page, {"Down", "Down", "Down", "Return"}, RaceFolderPages);
    if (page)
        page = NextShownPage(window, suffix, *page, {"Down", "Return"}, RaceFolderPages, name);
    return page;
}

} // namespace Karnwick::Testing
