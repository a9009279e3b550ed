// A gallery movie whose file is missing: the movie driver warns and ends it, and the gallery swallows
// input for its cooldown, then goes on.
#include "menus/pages/Gallery.h"

#include "app/SpineTestSupport.h"
#include "core/Log.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "support/GamePageScope.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieStateScope.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;

TEST(GalleryMovieTest, AMovieWithoutAFileWarnsAndThePageGoesOnAfterItsCooldown) {
    ShellState shell;
    ManualTicks ticks;
    TempFolder folder;
    MovieStateScope movies(2);
    MovieAudioDouble audio;
    GamePageScope scope(2);
    ASSERT_TRUE(Engine::Log::Open());
    {
        Engine::UI::Gallery page(10, std::nullopt);
        Engine::UI::FrameState frame;
        // Long enough to end the cooldown a new gallery starts with; without this update the
        // activation below would be ignored.
        frame.dt = 0.6f;
        page.Update(frame);
        page.ActivateItem(0);
        ASSERT_TRUE(Engine::Movies::IsActive());
        // A single driver update finds no source and ends the request, so the page sees a movie
        // that finished at once.
        Engine::Movies::Update(0.0);
        EXPECT_FALSE(Engine::Movies::IsActive());

        EXPECT_TRUE(page.HandleEvent(KeyPress(41), {})) << "the cooldown swallows";
        EXPECT_TRUE(GamePageScope::TakeCommands().empty());
        // Two updates of 0.25 s use up the half second of cooldown: Escape is still swallowed
        // after the first and works after the second.
        frame.dt = 0.25f;
        page.Update(frame);
        page.HandleEvent(KeyPress(41), {});
        EXPECT_TRUE(GamePageScope::TakeCommands().empty()) << "0.25 s left";
        page.Update(frame);
        EXPECT_TRUE(page.HandleEvent(KeyPress(41), {}));
        EXPECT_EQ(GamePageScope::TakeCommands(), std::vector<std::string>{"0:0"}) << "Escape goes back";
    }
    Engine::Log::Close();
    // The search text stops after the first folder name, so the check does not depend on the rest
    // of the path.
    EXPECT_NE(ReadLog().find("[warn] movie: no source for 'ARTWORKS"), std::string::npos) << ReadLog();
}

} // namespace
