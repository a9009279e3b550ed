/*
 * Checks which subtitle cues are shown for the sounds that are playing. The fixture puts a small
 * document straight into LoadedDocument(), so no language pack is read. One test asks FindCue
 * directly; the others describe the playing sounds through kt::PlayingSounds, call Update() and
 * then compare the texts of ActiveCues(). Document and settings are global, so a test must call
 * Update() after changing either, and the fixture cleans up behind it.
 */
#include "subtitles/Subtitles.h"

#include "core/config/Settings.h"
#include "support/PlayingSounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::Subtitles;
namespace kt = Karnwick::Testing;

Cue MakeCue(float start, std::optional<float> end, std::string text) {
    Cue cue;
    cue.start = start;
    // An open cue holds end 0, so end means something only while hasEnd is true.
    cue.end = end.value_or(0.0f);
    cue.hasEnd = end.has_value();
    cue.text = std::move(text);
    return cue;
}

// A document installed as the selected one, the subtitle settings put back afterwards.
class ActiveCuesTest : public ::testing::Test {
protected:
    ActiveCuesTest() : saved(Engine::Config::CurrentSettings().game) {
        Document document;
        // The two cues leave a gap from 2 to 3 seconds, in which this line has nothing to show.
        Line& talk = document.soundLines[0x10];
        talk.cues = {MakeCue(0, 2, "zero to two"), MakeCue(3, std::nullopt, "from three")};
        for (std::uint32_t id = 0x20; id < 0x24; ++id)
            document.soundLines[id].cues = {MakeCue(0, std::nullopt, "sound " + std::to_string(id - 0x20))};
        Line& scene = document.soundLines[0x30];
        scene.cutscene = true;
        scene.cues = {MakeCue(1, std::nullopt, "scene")};
        LoadedDocument() = std::move(document);
    }
    ~ActiveCuesTest() override {
        ResetSelection();
        Engine::Config::CurrentSettings().game = saved;
    }
    static std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const Cue* cue : ActiveCues())
            texts.push_back(cue->text);
        return texts;
    }
    // at() throws for an unknown ID, where operator[] would quietly add an empty line.
    static const Line& LineOf(std::uint32_t id) { return LoadedDocument()->soundLines.at(id); }

    Engine::Config::GameSettings saved;
    kt::PlayingSounds sounds;
};

TEST_F(ActiveCuesTest, TheLastStartedCueShowsWhileItRuns) {
    struct Case {
        double t;
        const char* text; // null: nothing
    };
    const Case cases[] = {
        {-0.5, nullptr}, {0.0, "zero to two"}, {1.99, "zero to two"}, {2.0, nullptr}, // end exclusive
        {2.5, nullptr},  {3.0, "from three"},  {100.0, "from three"},
    };
    for (const Case& c : cases) {
        const Cue* cue = FindCue(LineOf(0x10), c.t);
        EXPECT_EQ(cue ? cue->text : std::string("(none)"), c.text ? c.text : "(none)") << c.t;
    }
    EXPECT_EQ(FindCue(Line{}, 1.0), nullptr);
}

TEST_F(ActiveCuesTest, TheCuesOfTheLastThreeSoundsShowOnceEach) {
    // 0x99 has no line in the document and 0x21 plays twice, so neither may use up a place; 0x20
    // is the one that drops out.
    sounds.Play(0x20, 1).Play(0x99, 1).Play(0x21, 1).Play(0x22, 1).Play(0x21, 1).Play(0x23, 1);
    Update();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"sound 1", "sound 2", "sound 3"}));

    sounds.Clear();
    // The cue of 0x20 is open from 0, so at 5 seconds only the held flag keeps it off the list.
    sounds.Play(0x10, 2.5).Play(0x10, 0.5).Play(0x10, 0.7).Play(0x20, 5, /*held=*/true);
    Update();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"zero to two"})); // a gap, the same cue twice, a held one
}

TEST_F(ActiveCuesTest, TheSettingsChooseWhatShows) {
    sounds.Play(0x10, 0.5).Play(0x30, 1);
    struct Case {
        bool enabled;
        std::int32_t mode;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {true, 0, {"zero to two", "scene"}},
        {true, 1, {"scene"}}, // cutscenes only
        {false, 0, {}},
    };
    for (const Case& c : cases) {
        Engine::Config::CurrentSettings().game.subtitlesEnabled = c.enabled;
        Engine::Config::CurrentSettings().game.subtitleMode = c.mode;
        Update();
        EXPECT_EQ(Shown(), c.shown) << c.enabled << " " << c.mode;
    }
    LoadedDocument().reset();
    // The last case left subtitles off, which would empty the list by itself; switched on again,
    // only the absent document can.
    Engine::Config::CurrentSettings().game.subtitlesEnabled = true;
    Update();
    EXPECT_TRUE(ActiveCues().empty());
}

} // namespace
