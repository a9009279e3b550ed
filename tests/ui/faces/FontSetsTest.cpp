// The font sets of the text language: their files from the "[fonts.<language>]" settings and the system
// fonts, faces per pixel size, capture slot 1's redraw flag and the faces a frame keeps.
#include "ui/faces/FontSets.h"

#include "core/Log.h"
#include "support/MenuTextsScope.h"
#include "support/TempFolder.h"
#include "support/TrueTypeFonts.h"
#include "text/TextLanguages.h"
#include "ui/TextFrame.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/gametext/CaptureSlots.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace ui = Engine::UI;
namespace kt = Karnwick::Testing;

class FontSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        saved = Engine::Config::ConfiguredFontSettings();
    }
    void TearDown() override {
        ui::ClearFontSets();
        ui::EndTextFrame();
        Engine::Config::ConfiguredFontSettings() = saved;
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
    }
    // The current text language: a pack whose folder (and native name) is "Polski".
    void Language(std::string name, std::string nativeName) {
        Engine::Text::TextLanguage language;
        language.name = std::move(name);
        language.displayName = std::move(nativeName);
        Engine::Text::TextLanguages() = {language};
        Engine::Text::CurrentTextLanguageIndex() = 0;
    }
    void Configure(const std::string& section, std::string menu, std::string tutorial) {
        Engine::Config::FontSettings settings = Engine::Config::DefaultFontSettings();
        settings.menu = std::move(menu);
        settings.tutorial = std::move(tutorial);
        Engine::Config::ConfiguredFontSettings()[section] = settings;
    }

    kt::TempFolder folder;
    kt::SystemFontFolder fonts;
    kt::MenuTextsScope texts{1};
    Engine::Config::FontSettingsMap saved;
    std::int64_t now = 0;
};

TEST_F(FontSetsTest, TheFallbackListFollowsThePreferredFile) {
    const std::span<const std::string_view> names = ui::SystemFallbackFonts();
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "arial.ttf");
    EXPECT_EQ(names[3], "DejaVuSans.ttf");
    EXPECT_EQ(names.back(), "NotoSansDevanagari-Regular.ttf");
    const std::vector<std::string> list = ui::BuildFontFileList("/fonts/own.ttf");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "/fonts/own.ttf");
    EXPECT_NE(std::find_if(list.begin() + 1, list.end(),
                           [](const std::string& path) { return path.ends_with("DejaVuSans.ttf"); }),
              list.end());
    const std::vector<std::string> fallbacks = ui::BuildFontFileList("");
    EXPECT_EQ(fallbacks.size(), list.size() - 1) << "an empty preferred path is left out";
}

// "[fonts.polski]" names the menu and tutorial files; the menu file is also a fallback font, so it is in
// the set twice, and its glyphs come from the first copy. The missing tutorial file is reported.
TEST_F(FontSetsTest, ReloadBuildsTheSetsOfTheLanguage) {
    Language("Languages/Polski", "Polski");
    Configure("polski", "DejaVuSans.ttf", "Missing.ttf");
    const std::uint64_t generation = ui::FontSetGeneration();
    ui::ReloadFontSets();
    EXPECT_GT(ui::FontSetGeneration(), generation);
    ASSERT_NE(ui::CurrentFontSettings(), nullptr);
    EXPECT_EQ(ui::CurrentFontSettings()->menu, "DejaVuSans.ttf");
    ASSERT_NE(ui::FontSets()[ui::MenuFontSet], nullptr);
    EXPECT_EQ(ui::FontSets()[ui::TutorialFontSet], nullptr);
    const std::vector<std::string>& paths = ui::FontSets()[ui::MenuFontSet]->Paths();
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                            [](const std::string& p) { return p.ends_with("DejaVuSans.ttf"); }),
              2);
    ui::TextFace* face = ui::FontSets()[ui::MenuFontSet]->FaceForSize(20);
    ASSERT_NE(face, nullptr);
    const ui::GlyphInfo a = face->Glyph('A');
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.fontIndex, 0u);
    EXPECT_NE(face->Kerning(a, face->Glyph('V')), 0.0f);
    EXPECT_NE(kt::ReadLog().find("[warn] ui: the Polski font 'Missing.ttf' was not found"),
              std::string::npos);
}

// The English name is the second choice of section; without either the defaults hold and no set exists.
TEST_F(FontSetsTest, SettingsComeFromTheNativeThenTheEnglishName) {
    Language("French", "Fran\xC3\xA7"
                       "ais");
    Configure("french", "", "DejaVuSans.ttf");
    ui::ReloadFontSets();
    EXPECT_EQ(ui::FontSets()[ui::MenuFontSet], nullptr) << "no file, no set and no warning";
    EXPECT_NE(ui::FontSets()[ui::TutorialFontSet], nullptr);
    Engine::Config::ConfiguredFontSettings().clear();
    ui::ReloadFontSets();
    ASSERT_NE(ui::CurrentFontSettings(), nullptr);
    EXPECT_TRUE(ui::CurrentFontSettings()->tutorial.empty());
    EXPECT_EQ(ui::FontSets()[ui::TutorialFontSet], nullptr);
    EXPECT_EQ(kt::ReadLog().find("[warn]"), std::string::npos);
}

// Slot 1's texts are redrawn with the tutorial set outside the third game; reloading and clearing drop the
// texts captured so far.
TEST_F(FontSetsTest, TheTutorialSetDecidesCaptureSlotOnesRedraw) {
    Language("Languages/Polski", "Polski");
    Engine::Text::CaptureSlot& slot = Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot];
    const struct {
        int game;
        const char* tutorial;
        bool redraw;
    } cases[] = {{0, "DejaVuSans.ttf", true},
                 {1, "DejaVuSans.ttf", true},
                 {2, "DejaVuSans.ttf", false},
                 {1, "", false}};
    for (const auto& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        Configure("polski", "", c.tutorial);
        slot.texts.push_back({"captured"});
        ui::ReloadFontSets();
        EXPECT_EQ(slot.redraw, c.redraw) << c.game << " " << c.tutorial;
        EXPECT_TRUE(slot.texts.empty());
    }
    Configure("polski", "", "DejaVuSans.ttf");
    Engine::Core::App().gameIndex = 1;
    ui::ReloadFontSets();
    slot.texts.push_back({"captured"});
    const std::uint64_t generation = ui::FontSetGeneration();
    ui::ClearFontSets();
    EXPECT_FALSE(slot.redraw);
    EXPECT_TRUE(slot.texts.empty());
    EXPECT_EQ(ui::CurrentFontSettings(), nullptr);
    EXPECT_EQ(ui::FontSets()[ui::TutorialFontSet], nullptr);
    EXPECT_EQ(ui::FontSetGeneration(), generation + 1);
}

TEST_F(FontSetsTest, FacesAreMadePerClampedSize) {
    ui::FontSet set(ui::BuildFontFileList(""));
    ui::TextFace* small = set.FaceForSize(3);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->PixelHeight(), 6);
    EXPECT_EQ(set.FaceForSize(6), small);
    EXPECT_EQ(set.FaceForSize(300)->PixelHeight(), 256);
    EXPECT_EQ(set.FaceForSize(256), set.FaceForSize(1000));
    EXPECT_EQ(set.FaceCount(), 2u);
    ui::FontSet broken({"/nonexistent/a.ttf"});
    EXPECT_EQ(broken.FaceForSize(20), nullptr);
    EXPECT_EQ(broken.FaceForSize(20), nullptr) << "tried again, still none";
}

// Past the end of a frame a set keeps the eight faces used last; the others go (their texels with them).
TEST_F(FontSetsTest, TheFrameEndKeepsTheEightFacesUsedLast) {
    Language("Languages/Polski", "Polski");
    Configure("polski", "DejaVuSans.ttf", "");
    ui::ReloadFontSets();
    ui::FontSet& set = *ui::FontSets()[ui::MenuFontSet];
    for (int size = 10; size < 20; ++size)
        set.FaceForSize(size);
    set.FaceForSize(10); // used again: now the newest
    EXPECT_EQ(set.FaceCount(), 10u) << "kept for the frame";
    ui::EndTextFrame();
    EXPECT_EQ(set.FaceCount(), 8u);
    EXPECT_EQ(ui::ResourcesKeptForFrame(), 0u);
    // 11 and 12 were used least recently: they are made anew, which the others are not.
    ui::TextFace* kept = set.FaceForSize(10);
    EXPECT_EQ(set.FaceCount(), 8u);
    set.FaceForSize(11);
    EXPECT_EQ(set.FaceCount(), 9u);
    EXPECT_EQ(set.FaceForSize(10), kept);
}

} // namespace
