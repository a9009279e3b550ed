// The subtitle faces of the text language: the configured "subtitles" font, else the system's fonts; the
// second game's caption face and capture slot 0's redraw flag.
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include "core/Log.h"
#include "core/UIFrame.h"
#include "subtitles/SubtitleFile.h"
#include "subtitles/Subtitles.h"
#include "support/GameConfigScope.h"
#include "support/MenuTextsScope.h"
#include "support/TempFolder.h"
#include "support/TrueTypeFonts.h"
#include "text/TextLanguages.h"
#include "ui/gametext/CaptureSlots.h"

#include <gtest/gtest.h>

namespace {

namespace sub = Engine::Subtitles;
namespace kt = Karnwick::Testing;

// Loads the subtitle faces for one made-up language and checks which faces exist, whether capture
// slot 0 asks for a redraw, and what the log says. A test names a font with Configure, selects the
// subtitle language and then calls ReloadFont, which reads both. Language list, font settings,
// selection and log are shared by the whole program, so SetUp saves the settings and selection it
// finds and TearDown puts them back.
class SubtitleFaces : public ::testing::Test {
protected:
    void SetUp() override {
        // Each reading moves the clock on by 2,000,000,000, so no two readings are equal and the
        // test never depends on real time. The function captures the fixture, so TearDown has to
        // remove it before the fixture is gone.
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        saved = Engine::Config::ConfiguredFontSettings();
        selected = sub::SelectedSubtitleLanguage();
        Engine::Text::TextLanguage language;
        language.name = "Languages/Polski";
        language.displayName = "Polski";
        // With a single language in the list, index 0 is the only valid selection.
        Engine::Text::TextLanguages() = {language};
        Engine::Text::CurrentTextLanguageIndex() = 0;
    }
    void TearDown() override {
        sub::DestroyFonts();
        sub::SelectedSubtitleLanguage() = selected;
        Engine::Config::ConfiguredFontSettings() = saved;
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
    }
    void Configure(std::string subtitles) {
        Engine::Config::FontSettings settings = Engine::Config::DefaultFontSettings();
        settings.subtitles = std::move(subtitles);
        // Settings are keyed in lower case and without the folder, "polski" for
        // "Languages/Polski", while the warning in the log uses the display name "Polski".
        Engine::Config::ConfiguredFontSettings()["polski"] = settings;
    }

    kt::TempFolder folder;
    kt::SystemFontFolder fonts;
    kt::MenuTextsScope texts{1};
    kt::GameConfigScope config;
    Engine::Config::FontSettingsMap saved;
    std::optional<std::size_t> selected;
    std::int64_t now = 0;
};

TEST_F(SubtitleFaces, TheConfiguredFontGivesTheSubtitleAndTheSecondGamesCaptionFace) {
    Configure("DejaVuSans.ttf");
    // No game index is set here: the test counts on the second game, index 1, being current.
    sub::SelectedSubtitleLanguage() = 0;
    sub::ReloadFont();
    ASSERT_NE(sub::Faces().subtitleFace, nullptr);
    ASSERT_NE(sub::Faces().captionFace, nullptr) << "the second game";
    EXPECT_TRUE(Engine::Text::CaptureSlots()[Engine::Text::SubtitleCaptureSlot].redraw);
    // Dropping the faces also takes back the redraw flag that loading the caption face had set.
    sub::DestroyFonts();
    EXPECT_FALSE(Engine::Text::CaptureSlots()[Engine::Text::SubtitleCaptureSlot].redraw);
    EXPECT_EQ(sub::Faces().subtitleFace, nullptr);
    EXPECT_EQ(kt::ReadLog().find("[warn]"), std::string::npos);
}

TEST_F(SubtitleFaces, AMissingFontIsReportedAndTheSystemsFontsServe) {
    // Any game but the second has no caption face, so the redraw flag must stay down even though a
    // subtitle face is found.
    Engine::Core::App().gameIndex = 2;
    Configure("Missing.ttf");
    sub::SelectedSubtitleLanguage() = 0;
    sub::ReloadFont();
    EXPECT_NE(sub::Faces().subtitleFace, nullptr) << "the system's fonts";
    EXPECT_EQ(sub::Faces().captionFace, nullptr) << "the second game's only";
    EXPECT_FALSE(Engine::Text::CaptureSlots()[Engine::Text::SubtitleCaptureSlot].redraw);
    EXPECT_NE(kt::ReadLog().find("[warn] subtitles: the Polski font 'Missing.ttf' was not found"), std::string::npos);
    // Without a selected language the reload drops the face it had and does not turn to the
    // system's fonts.
    sub::SelectedSubtitleLanguage().reset();
    sub::ReloadFont();
    EXPECT_EQ(sub::Faces().subtitleFace, nullptr) << "no subtitle language, no face";
}

TEST_F(SubtitleFaces, WithoutAnyReadableFontTheWarningComesOncePerReloadAndNothingIsDrawn) {
    Engine::Core::App().gameIndex = 2;
    Configure("Missing.ttf");
    sub::SelectedSubtitleLanguage() = 0;
    // With the configured file missing and the index empty, neither source can give a face.
    Engine::Config::EmptySystemFontIndexForTesting(); // the fixture's font folder rebuilds it at the end
    const std::string warning = "[warn] subtitles: no readable font among the system's fonts";
    // Reads the whole log anew at each call, so the numbers add up over the test: 1 after the
    // first reload, still 1 after drawing, 2 after the second reload.
    const auto count = [&warning] {
        const std::string log = kt::ReadLog();
        std::size_t n = 0;
        for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
            ++n;
        return n;
    };
    sub::ReloadFont();
    EXPECT_EQ(sub::Faces().subtitleFace, nullptr);
    EXPECT_EQ(count(), 1u);

    Engine::Subtitles::Cue cue;
    cue.text = "Hello";
    Engine::Render::UIFrame frame;
    frame.width = 800;
    frame.height = 600;
    sub::ActiveCues() = {&cue};
    sub::Draw(frame);
    // The list points at the local cue, and this fixture's TearDown does not empty it, so it must
    // be cleared before the test returns.
    sub::ActiveCues().clear();
    EXPECT_TRUE(frame.vertices.empty()) << "no face, nothing drawn";
    EXPECT_EQ(count(), 1u) << "drawing does not warn again";

    sub::ReloadFont();
    EXPECT_EQ(count(), 2u) << "each reload tries again";
}

} // namespace
