#include "app/Startup.h"

#include "app/SpineTestSupport.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "resources/GameResourceLoader.h"
#include "support/AudioSessionKit.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/MenuArchiveFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"
#include "text/TextLanguages.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace Karnwick::Testing;
using Engine::Resource::GameResourceLoader;

constexpr std::uint32_t Txg = 0x6778742E; // ".txg"
constexpr std::uint32_t ListKey = 0x0A000500;
constexpr std::uint32_t ItemKey = 0x0A000510;
constexpr std::uint32_t PackItemKey = 0x0A000610;
// ListKey's language packs: 0xFD000000 | (language + 1) << 20 | 0xA << 16 | 0x0500.
constexpr std::uint32_t FirstLanguagePack = 0xFD1A0500;
constexpr std::uint32_t SecondLanguagePack = 0xFD2A0500;

std::vector<std::uint8_t> List(std::uint32_t item) {
    return ByteWriter().U32(item).U32(Txg).Take();
}

// A text group item with one {offsets key, -, strings key, -} entry per language, of one string.
std::vector<std::uint8_t> Item(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> languages) {
    ByteWriter w;
    for (const auto& [offsets, strings] : languages)
        w.U32(offsets).U32(0).U32(strings).U32(0);
    return w.U32(68).Take();
}

std::vector<std::uint8_t> Text(std::string_view text) {
    return ByteWriter().CString(text).Take();
}

// A language pack of the list, its item and the item's arrays, in the order the requests read them.
std::vector<std::uint8_t> LanguagePack(std::string_view text) {
    return PackWriter()
        .Record(ListKey, List(PackItemKey))
        .Record(PackItemKey, Item({{0x0A000611, 0x0A000612}}))
        .Record(0x0A000611, ByteWriter().U32(0).Take())
        .Record(0x0A000612, Text(text))
        .Take();
}

// The program's own start-up on a main archive with texts in two languages: the text groups of the
// program's resource loader follow the current text language that start-up sets and the text-language
// code changes, with no service installed by the test.
class StartupTextLanguageThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShell();
        savedLanguage = Engine::Text::CurrentTextLanguageOrdinal();
    }
    void TearDown() override { Engine::Text::CurrentTextLanguageOrdinal() = savedLanguage; }
    Karnwick::Testing::GameConfigScope gameConfig;
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    EngineCoreInstallsGuard engineCore; // start-up's engine core set-up installs the game's natives
    TempFolder folder;
    char program[9] = "karnwick";
    char* argv[2] = {program, nullptr};
    int savedLanguage = 0;
};

TEST_F(StartupTextLanguageThreaded, TextGroupsReadTheCurrentLanguage) {
    MainArchiveWriter archive;
    archive.Entry(1, std::vector<std::uint8_t>{}); // the fallback list, empty
    archive.Entry(ListKey, List(ItemKey));
    archive.Entry(ItemKey, Item({{0x0A000511, 0x0A000512}, {0x0A000521, 0x0A000522}}));
    archive.Entry(0x0A000511, ByteWriter().U32(0).Take()).Entry(0x0A000512, Text("english"));
    archive.Entry(0x0A000521, ByteWriter().U32(0).Take()).Entry(0x0A000522, Text("deutsch"));
    archive.Pack(FirstLanguagePack, LanguagePack("first pack"), BlockKind::Lzo, 64);
    archive.Pack(SecondLanguagePack, LanguagePack("second pack"), BlockKind::Lzo, 64);
    AddMinimalMenuPacks(archive);
    archive.Write(folder.Path(), 1);
    WriteMinimalVurData(folder.Path());
    WriteMinimalSoundArchives(folder.Path(), 1);

    Engine::Text::CurrentTextLanguageOrdinal() = 1; // left from before: start-up chooses anew
    ASSERT_TRUE(Engine::Core::Startup(1, argv));
    ASSERT_EQ(Engine::Text::CurrentTextLanguageOrdinal(), 0) << "the installed English";
    ASSERT_EQ(Engine::Text::CurrentTextLanguageIndex(), Engine::Text::InstalledTextLanguageIndex());
    GameResourceLoader* loader = GameResourceLoader::Instance();
    ASSERT_NE(loader, nullptr);

    struct Expected {
        int language;
        const char* itemText;
        std::uint32_t pack;
        const char* packText;
    };
    const Expected expected[] = {{0, "english", FirstLanguagePack, "first pack"},
                                 {1, "deutsch", SecondLanguagePack, "second pack"}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.language);
        Engine::Text::CurrentTextLanguageOrdinal() = e.language; // as the text-language code selects one
        Engine::Resource::PurgeLoadedResources();
        loader->LoadTextureGroup(ListKey);
        EXPECT_STREQ(loader->FindString(ItemKey, 0), e.itemText);
        loader->LoadLanguageTextGroup(ListKey);
        EXPECT_EQ(loader->CurrentPackKey(), e.pack);
        EXPECT_STREQ(loader->FindString(PackItemKey, 0), e.packText);
    }
    Engine::Core::Teardown();
}

} // namespace
