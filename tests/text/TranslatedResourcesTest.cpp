/*
 * Checks how a language's resource packs are compared with the main archive's and what ends up in
 * a ResourceOverlay: changed records as translations, extra records as additions with a position,
 * and changed material textures as remaps. The first tests call DiffParsedPacks on packs built in
 * memory. The fixture's tests write real archives to a temporary folder, mount the main one and
 * then run ReadTranslatedResources on a language archive, which relies on that mount. They also
 * read the log back to check the error lines.
 */
#include "text/TranslatedResources.h"

#include "archive/MainArchive.h"
#include "core/Log.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Karnwick::Testing;
using Engine::Text::DiffParsedPacks;
using vur::Archive::ResourceOverlay;
using vur::Archive::ResourcePack;

constexpr std::uint32_t PackKey = 0xFD1A0001;

ResourcePack Parsed(PackWriter writer) {
    // Goes through the packed bytes, so the tests compare packs as the parser yields them.
    return vur::Archive::ParseResourcePack(writer.Take());
}

// A pack of records {key, text}.
ResourcePack Pack(std::initializer_list<std::pair<std::uint32_t, std::string_view>> records) {
    PackWriter writer;
    for (const auto& [key, text] : records)
        writer.Record(key, text);
    return Parsed(std::move(writer));
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// An addition in a form that compares and prints easily; comparing vectors of these checks their
// order as well.
struct Added {
    std::uint64_t position;
    std::uint32_t key;
    std::string bytes;
    friend bool operator==(const Added&, const Added&) = default;
};

std::vector<Added> AddedRecords(const ResourceOverlay& overlay) {
    std::vector<Added> out;
    // A pack without additions has no entry in the map, which gives the empty list that many cases
    // expect.
    if (const auto found = overlay.additions.find(PackKey); found != overlay.additions.end())
        for (const vur::Archive::AddedRecord& record : found->second)
            out.push_back(
                {record.position, record.key, std::string(record.bytes.begin(), record.bytes.end())});
    return out;
}

TEST(TranslatedResourceDiff, RecordsMatchPerKeyByOccurrence) {
    // An added record's position is an index into these five: one past the furthest base record
    // matched so far. After "d" at index 3 it is 4, and a later match of "a" at index 0 does not
    // move it back. Base records that the language lacks, such as "b" in that case, count as
    // neither translated nor added.
    const ResourcePack base = Pack({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
    struct Case {
        const char* name;
        ResourcePack language;
        std::size_t translated;
        std::vector<Added> added;
    };
    const Case cases[] = {
        {"the same pack", Pack({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}), 0, {}},
        {"reordered", Pack({{5, "e"}, {3, "c"}, {1, "a"}, {2, "b"}, {4, "d"}}), 0, {}},
        {"one more after all five",
         Pack({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {1, "x"}}),
         0,
         {{5, 1, "x"}}},
        {"one more before any match",
         Pack({{9, "new"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}),
         0,
         {{0, 9, "new"}}},
        {"after a late match the position stays",
         Pack({{4, "d"}, {1, "a"}, {7, "late"}}),
         0,
         {{4, 7, "late"}}},
        {"one translated", Pack({{1, "a"}, {2, "B!"}, {3, "c"}, {4, "d"}, {5, "e"}}), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new overlay for each case, because DiffParsedPacks adds to what the overlay already
        // holds.
        ResourceOverlay overlay;
        DiffParsedPacks(c.language, base, PackKey, overlay);
        EXPECT_EQ(overlay.translations.size(), c.translated);
        EXPECT_EQ(AddedRecords(overlay), c.added);
        EXPECT_TRUE(overlay.remaps.empty());
    }
}

TEST(TranslatedResourceDiff, ATranslationIsKeptUnderTheBaseSizeAndTheFirstFoundStays) {
    // Key 7 occurs twice with 4 bytes and key 8 once with 5. The language's second 7 is compared
    // with the second "same", and its second 8 has no partner left, so it becomes an addition.
    const ResourcePack base = Pack({{7, "same"}, {7, "same"}, {8, "eight"}});
    ResourceOverlay overlay;
    DiffParsedPacks(Pack({{7, "same"}, {7, "translated"}, {8, "first"}, {8, "added"}}), base, PackKey,
                    overlay);
    ASSERT_EQ(overlay.translations.size(), 2u);
    // The base size, so that the translation replaces the first occurrence too when the pack is read.
    EXPECT_EQ(overlay.translations.at({7, 4}), Bytes("translated"));
    // "first" is as long as "eight", so the change is found by content and not by size.
    EXPECT_EQ(overlay.translations.at({8, 5}), Bytes("first"));
    // Position 3, as base record 2 is the furthest one matched.
    EXPECT_EQ(AddedRecords(overlay), (std::vector<Added>{{3, 8, "added"}}));

    // A later difference for the same key and base size does not replace the first.
    DiffParsedPacks(Pack({{7, "other"}}), base, PackKey, overlay);
    // "other" differs from the first "same", but the entry for key 7 and size 4 is already taken.
    EXPECT_EQ(overlay.translations.at({7, 4}), Bytes("translated"));
}

// Gives one layer per texture key in the given order and leaves the other fields at their
// defaults, so two of these differ only in their layers.
std::vector<std::uint8_t> Material(std::initializer_list<std::uint32_t> textures) {
    MaterialFields fields;
    for (const std::uint32_t texture : textures)
        fields.layers.push_back(MaterialLayerFields{.textureKey = texture});
    return MaterialResource(fields);
}

TEST(TranslatedResourceDiff, TranslatedMaterialsRedirectTheirChangedLayersOnce) {
    constexpr std::uint32_t A = 0xA, B = 0xB, C = 0xC, D = 0xD, E = 0xE;
    const ResourcePack base = Parsed(PackWriter()
                                         .Record(0x50, Material({D, A}))
                                         .Record(0x51, Material({A}))
                                         .Record(0x52, Material({D, E}))
                                         .Record(0x53, "not a material"));
    ResourceOverlay overlay;
    DiffParsedPacks(Parsed(PackWriter()
                               .Record(0x50, Material({D, B})) // second layer A -> B
                               .Record(0x51, Material({C}))    // A -> C: the first redirect stays
                               .Record(0x52, Material({D}))    // layers past the shorter list: none
                               .Record(0x53, "still no material")),
                    base, PackKey, overlay);
    // Layers are compared by index: D against D gives nothing, A against B gives the one redirect.
    // The C for A in record 0x51 comes too late, and E has no counterpart.
    EXPECT_EQ(overlay.remaps, (std::map<std::uint32_t, std::uint32_t>{{A, B}}));
    // All four records differ in their bytes, so each is kept as a translation whether or not it
    // led to a redirect.
    EXPECT_EQ(overlay.translations.size(), 4u);
}

// Language archives on a mounted main archive of the second game.
class TranslatedResourceArchiveThreaded : public ::testing::Test {
protected:
    // Tests read the log back, so it must be open before anything is loaded.
    void SetUp() override {
        ResetResourceState(1);
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        Engine::Log::Close();
        ResetResourceState();
    }
    // A pack of one record under a key with a given size-table entry.
    static void AddPack(MainArchiveWriter& archive, std::uint32_t key, std::string_view text,
                        std::uint32_t size) {
        // The size comes from the caller and need not fit the text, which lets a test give two
        // different packs equal sizes. The final false keeps Pack from writing a size entry
        // itself.
        archive.Pack(key, PackWriter().Record(0x100, text).Take(), BlockKind::Lzo, 0x20000, false)
            .Size(key, size);
    }
    // GoogleTest makes a new fixture for each test and destroys it after TearDown, so the folder
    // outlives the state reset there.
    TempFolder folder;
};

TEST_F(TranslatedResourceArchiveThreaded, OnlyThePacksOfTheOrdinalWithChangedSizesAreCompared) {
    MainArchiveWriter main;
    AddPack(main, 0xFD2A0001, "french", 100);
    AddPack(main, 0xFD3A0001, "spanish", 100);
    AddPack(main, 0xFD2A0002, "french two", 100);
    AddPack(main, 0xFD8A0001, "beyond the built-in languages", 100);
    AddPack(main, 0xFD2A0004, "french four", 100);
    // Write and mount this before reading the language archive, whose sizes and packs are compared
    // with the mounted ones.
    main.Write(folder.Path(), 1);
    ASSERT_TRUE(vur::Archive::MountMainArchive());

    MainArchiveWriter language;
    AddPack(language, 0xFD2A0001, "francais", 101);    // ordinal 1, changed
    AddPack(language, 0xFD3A0001, "espanol", 101);     // ordinal 2: not this language's
    // The text differs, but both tables say 100, and the tables alone decide whether a pack is
    // looked at.
    AddPack(language, 0xFD2A0002, "french two!", 100); // same size: not opened
    AddPack(language, 0xFD8A0001, "other", 101);       // no built-in language
    AddPack(language, 0xFD2A0003, "not in the main archive", 101);
    // A record whose payload runs past the pack's end: the pack does not split and is skipped.
    language
        .Pack(0xFD2A0004, PackWriter().RawRecord(1000, PackMarker, 0x100, Bytes("short")).Take(), BlockKind::Lzo,
              0x20000, false)
        .Size(0xFD2A0004, 101);
    // A folder of its own keeps this archive apart from the main one, which is written with the
    // same index.
    const std::filesystem::path path = language.Write(folder.Path() / "pack", 1);

    ResourceOverlay overlay;
    Engine::Text::ReadTranslatedResources("Languages/pack", path, 1, overlay);
    // Of the six packs only 0xFD2A0001 passes every test: right ordinal, present in the main
    // archive, changed size and readable records.
    ASSERT_EQ(overlay.translations.size(), 1u);
    EXPECT_EQ(overlay.translations.begin()->second, Bytes("francais"));

    vur::Archive::BigFile archive;
    std::string error;
    ASSERT_TRUE(archive.Open(path, error));
    // Here the sizes are checked for all languages at once, so 0xFD3A0001 brings in ordinal 2.
    // 0xFD8A0001 changed too but belongs to no built-in language and adds nothing.
    EXPECT_EQ(Engine::Text::OrdinalsWithChangedSizes(vur::Archive::ReadResourceSizeMap(archive).sizes),
              (std::set<int>{1, 2}));
}

TEST_F(TranslatedResourceArchiveThreaded, AnArchiveThatCannotBeReadGivesAnEmptyOverlayAndItsLine) {
    MainArchiveWriter main;
    AddPack(main, 0xFD1A0001, "english", 100);
    main.Write(folder.Path(), 1);
    ASSERT_TRUE(vur::Archive::MountMainArchive());
    const std::filesystem::path garbage = folder.Write("garbage.bf", "not a BIG archive at all");
    const std::filesystem::path damaged = folder.Path() / "damaged.bf";
    // The size table's entry holds 12 bytes: one pair and four bytes that are not zero.
    MainArchiveWriter broken;
    // WithoutSizeTable stops the writer from adding its own table, leaving these 12 bytes as the
    // only entry under that key.
    broken.Entry(vur::Archive::ResourceSizeTableKey, std::vector<std::uint8_t>(12, 1)).WithoutSizeTable();
    broken.Build(1).Write(damaged);

    ResourceOverlay overlay;
    // A leftover entry, so that the check below proves the overlay is emptied and not merely left
    // unfilled.
    overlay.remaps[1] = 2;
    // The line feed in the name is logged as a question mark, so a name cannot split its log line
    // in two.
    Engine::Text::ReadTranslatedResources("Languages/Gar\nbage", garbage, 0, overlay);
    EXPECT_TRUE(overlay.remaps.empty());
    Engine::Text::ReadTranslatedResources("Languages/Damaged", damaged, 0, overlay);
    EXPECT_TRUE(overlay.translations.empty());
    Engine::Log::Close();
    const std::string log = ReadLog();
    EXPECT_NE(log.find("[error] text language: Languages/Gar?bage: "), std::string::npos) << log;
    EXPECT_NE(log.find("[error] text language: Languages/Damaged has an invalid resource-size table"),
              std::string::npos)
        << log;
    // Opened again because TearDown closes the log.
    ASSERT_TRUE(Engine::Log::Open());
}

// A language archive needs its resource-size table: without one, or with an invalid one, the load logs the
// error and gives the empty overlay; an empty table is valid, and the menu packs are still compared.
TEST_F(TranslatedResourceArchiveThreaded, ALanguageArchiveWithoutAValidSizeTableGivesTheEmptyOverlay) {
    // The language archive's Empty case has no size for this pack and still expects "menu!!", so
    // menu packs are compared whatever the size table says.
    constexpr std::uint32_t MenuPack = 0xFF0B5CBA;
    MainArchiveWriter main;
    AddPack(main, 0xFD2A0001, "french", 100);
    AddPack(main, MenuPack, "menu", 100);
    main.Write(folder.Path(), 1);
    ASSERT_TRUE(vur::Archive::MountMainArchive());

    // None has no table entry at all, while Empty has a table without pairs. The first is an error
    // and the second is not.
    enum class Table { None, Truncated, Empty, Good };
    struct Case {
        const char* name;
        Table table;
        bool errorLogged;
        std::vector<std::string> translated;
    };
    const Case cases[] = {
        {"None", Table::None, true, {}},
        {"Truncated", Table::Truncated, true, {}},
        {"Empty", Table::Empty, false, {"menu!!"}},
        {"Good", Table::Good, false, {"francais", "menu!!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainArchiveWriter language;
        const bool sizes = c.table == Table::Good;
        language.Pack(0xFD2A0001, PackWriter().Record(0x100, "francais").Take(), BlockKind::Lzo, 0x20000, sizes);
        language.Pack(MenuPack, PackWriter().Record(0x100, "menu!!").Take(), BlockKind::Lzo, 0x20000, sizes);
        // The main archive lists 100 for this pack, so 101 marks it as changed.
        if (sizes)
            language.Size(0xFD2A0001, 101);
        if (c.table == Table::None || c.table == Table::Truncated)
            language.WithoutSizeTable();
        // The first pair is whole and reads 0xFD2A0001 with size 101, which would mark the French
        // pack as changed. Nothing is translated even so: a damaged table is refused as a whole.
        if (c.table == Table::Truncated) // one pair and three bytes of a second one
            language.Entry(vur::Archive::ResourceSizeTableKey,
                           std::vector<std::uint8_t>{0x01, 0x00, 0x2A, 0xFD, 0x65, 0, 0, 0, 0x02, 0x00, 0x2A});
        const std::filesystem::path path = language.Write(folder.Path() / c.name, 1);

        ResourceOverlay overlay;
        overlay.remaps[1] = 2;
        Engine::Text::ReadTranslatedResources(std::string("Languages/") + c.name, path, 1, overlay);
        std::vector<std::string> translated;
        for (const auto& [key, bytes] : overlay.translations)
            translated.emplace_back(bytes.begin(), bytes.end());
        // Both records have key 0x100 and differ in base size, 6 bytes for "french" and 4 for
        // "menu". Sorting by text keeps the expected lists independent of the overlay's order.
        std::sort(translated.begin(), translated.end());
        EXPECT_EQ(translated, c.translated);
        EXPECT_TRUE(overlay.remaps.empty());
        Engine::Log::Close();
        const std::string log = ReadLog();
        // Opening starts an empty log. Otherwise the second case would also find the first one's
        // line, and the exact comparison below would fail.
        ASSERT_TRUE(Engine::Log::Open());
        const std::string line =
            std::string("[error] text language: Languages/") + c.name + " has an invalid resource-size table\n";
        EXPECT_EQ(log == line, c.errorLogged) << log;
        // The comparison above only rules out that one line; a valid table must log nothing at
        // all.
        if (!c.errorLogged)
            EXPECT_EQ(log, "");
    }
}

} // namespace
