/*
 * Tests the loading of text against small archives that each test writes for itself. A list entry
 * names items, an item picks an offsets array and a strings array for the current language, and
 * FindString turns an item key and an index into text. LoadTextureGroup resolves the requested
 * list into the main slot and the list of key 1 into the fallback slot; reference counts on the
 * items then decide what a release frees, while a purge frees everything. Game index, language and
 * text services are process-wide and are read during loading, so a test sets them before it
 * resolves. Script code blocks and function tables are tested with the same fixture.
 */
#include "resources/TextGroups.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/machine/VmHooks.h"
#include "archive/BigFile.h"
#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/BigWriter.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace Engine::Resource;
namespace AI = Engine::AI;
using namespace Karnwick::Testing;

namespace {

// The lowest byte is the first character in the file: 0x2E is the dot, followed by 0x74, 0x78 and
// 0x67 for t, x and g.
constexpr std::uint32_t Txg = 0x6778742E; // ".txg"
constexpr std::uint32_t Bra = 0x6172622E; // ".bra"
constexpr std::uint32_t Tex = 0x7865742E; // ".tex"

// A NUL follows each text, so "hello" takes 6 bytes and "world" begins at offset 6. The offsets
// written by the tests depend on this.
std::vector<std::uint8_t> Strings(std::initializer_list<std::string_view> texts) {
    ByteWriter w;
    for (std::string_view t : texts)
        w.CString(t);
    return w.Take();
}

// One word per string, giving the byte position of its start in the strings array.
std::vector<std::uint8_t> Offsets(std::initializer_list<std::uint32_t> offsets) {
    ByteWriter w;
    for (std::uint32_t o : offsets)
        w.U32(o);
    return w.Take();
}

// Form A item: one {offsets key, -, strings key, -} entry per language, then the trailer.
std::vector<std::uint8_t> ItemA(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> languages,
                                std::uint32_t strings) {
    ByteWriter w;
    // An entry is 16 bytes long. 0xEEEE fills the two words that the format comment marks with a
    // dash.
    for (const auto& [offsets, text] : languages)
        w.U32(offsets).U32(0xEEEE).U32(text).U32(0xEEEE);
    // The trailer holds the string count times 68: for 2 strings it is 136, which must be read
    // back as a stringCount of 2.
    return w.U32(strings * 68).Take();
}

// There is no count in front, so the number of items follows from the length of the entry at 8
// bytes per pair.
std::vector<std::uint8_t> List(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries) {
    ByteWriter w;
    for (const auto& [key, tag] : entries)
        w.U32(key).U32(tag);
    return w.Take();
}

class TextGroups : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(1);
        // The language belongs to the process, not to the loader, so it is saved here and restored
        // in TearDown.
        savedLanguage = Engine::Text::CurrentTextLanguageOrdinal();
        Engine::Text::CurrentTextLanguageOrdinal() = 0;
        // Starts without any string package services; a test that needs them installs its own, and
        // TearDown removes them.
        InstalledTextServices() = {};
    }
    void TearDown() override {
        loader.reset();
        InstalledTextServices() = {};
        Engine::Text::CurrentTextLanguageOrdinal() = savedLanguage;
        ResetResourceState();
    }
    // Writes the archive, opens it and puts a new loader on it. Tests that call this in a loop
    // drop the old loader first, as it was made for the previous contents.
    void Open(BigWriter& big) {
        big.Write(folder / "text.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(folder / "text.bf", error)) << error;
        loader = std::make_unique<GameResourceLoader>(&archive);
    }
    TempFolder folder;
    vur::Archive::BigFile archive;
    // Declared after archive and so destroyed before it, since the loader is given a pointer to
    // it.
    std::unique_ptr<GameResourceLoader> loader;
    int savedLanguage = 0;
};

TEST_F(TextGroups, ListItemsStringsAndFallback) {
    BigWriter big;
    // Five entries give five positions in the list. The ".tex" entry and the two with no key, 0
    // and 0xFFFFFFFF, stay as null positions, so an index in the list matches the index in the
    // file.
    big.Entry(0x500, List({{0x510, Txg}, {0x520, Bra}, {0x530, Tex}, {0, Txg}, {0xFFFFFFFF, Bra}}));
    big.Entry(0x510, ItemA({{0x511, 0x512}}, 2));
    big.Entry(0x511, Offsets({0, 6}));
    big.Entry(0x512, Strings({"hello", "world"}));
    big.Entry(0x520, ItemA({{0x521, 0x522}}, 1));
    big.Entry(0x521, Offsets({0}));
    big.Entry(0x522, Strings({"second"}));
    // A well-formed item behind a ".tex" tag: it could be read, so its absence from the cache
    // below shows that the tag alone kept it from being requested.
    big.Entry(0x530, ItemA({{0x521, 0x522}}, 1));
    // Key 1 is the fallback list, which is loaded along with the requested one.
    big.Entry(1, List({{0x540, Txg}}));
    big.Entry(0x540, ItemA({{0x521, 0x522}}, 1));
    Open(big);

    loader->LoadTextureGroup(0x500);
    TextGroupList* list = loader->MainTextGroups();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 5u);
    EXPECT_EQ(loader->MainTextGroupCount(), 5u);
    EXPECT_NE(list->items[0], nullptr);
    EXPECT_NE(list->items[1], nullptr);
    EXPECT_EQ(list->items[2], nullptr); // ".tex" names no item
    EXPECT_EQ(list->items[3], nullptr);
    EXPECT_EQ(list->items[4], nullptr);
    EXPECT_EQ(list->items[0]->referenceCount, 1);
    EXPECT_EQ(list->items[0]->stringCount, 2u);
    // The cache is searched by identity, not by key, so the key goes through ResolveKey first.
    EXPECT_EQ(loader->FindLoaded(archive.ResolveKey(0x530)), std::nullopt);

    ASSERT_NE(loader->FallbackTextGroups(), nullptr);
    EXPECT_EQ(loader->FallbackTextGroupCount(), 1u);
    EXPECT_EQ(loader->FallbackTextGroups()->items[0]->referenceCount, 1);

    EXPECT_STREQ(loader->FindString(0x510, 0), "hello");
    EXPECT_STREQ(loader->FindString(0x510, 1), "world");
    EXPECT_EQ(loader->FindString(0x510, 2), nullptr);
    EXPECT_STREQ(loader->FindString(0x520, 0), "second");
    // Item 0x540 is in the fallback list and not in the main one, yet it is found in the same way.
    EXPECT_STREQ(loader->FindString(0x540, 0), "second");
    EXPECT_EQ(loader->FindString(0x511, 0), nullptr); // a word array, not an item
    EXPECT_EQ(loader->FindString(0x999, 0), nullptr);

    // A second world load keeps the fallback list as it is.
    TextGroupList* fallback = loader->FallbackTextGroups();
    // The cached list is taken again and its items gain a reference, from 1 to 2. The fallback
    // slot is already filled, so its item stays at 1.
    loader->LoadTextureGroup(0x500);
    EXPECT_EQ(loader->FallbackTextGroups(), fallback);
    EXPECT_EQ(fallback->items[0]->referenceCount, 1);
    // Loaded twice, released once: the items stay alive.
    EXPECT_EQ(list->items[0]->referenceCount, 2);
    // With false, only the main slot is released. The slot becomes empty, but the count of its
    // items goes from 2 to 1, so their strings can still be found.
    loader->ReleaseTextGroups(false);
    EXPECT_EQ(loader->MainTextGroups(), nullptr);
    EXPECT_EQ(loader->MainTextGroupCount(), 0u);
    EXPECT_STREQ(loader->FindString(0x510, 1), "world");
    EXPECT_NE(loader->FallbackTextGroups(), nullptr);

    // A purge does not look at reference counts: item 0x510 still has one reference here and is
    // freed all the same, together with the fallback list.
    loader->Purge();
    EXPECT_EQ(loader->FindString(0x510, 1), nullptr);
    EXPECT_EQ(loader->FallbackTextGroups(), nullptr);
    EXPECT_EQ(loader->CachedCount(), 0u);
    EXPECT_TRUE(loader->Owned<TextGroupItem>().empty());
    EXPECT_TRUE(loader->Owned<WordArray>().empty());
    EXPECT_TRUE(loader->Owned<ByteArray>().empty());
    EXPECT_TRUE(loader->Owned<TextGroupList>().empty());
}

TEST_F(TextGroups, ReleasingTheLastReferenceFreesTheItemAndItsArrays) {
    BigWriter big;
    big.Entry(0x500, List({{0x510, Txg}}));
    big.Entry(0x510, ItemA({{0x511, 0x512}}, 1));
    big.Entry(0x511, Offsets({0}));
    big.Entry(0x512, Strings({"only"}));
    Open(big);
    loader->LoadTextureGroup(0x500);
    EXPECT_EQ(loader->Owned<TextGroupItem>().size(), 1u);
    // The single reference goes, so the item is freed and its two arrays with it. The cache entry
    // must go as well, or a later lookup would return a pointer to freed memory.
    loader->ReleaseTextGroups(false);
    EXPECT_TRUE(loader->Owned<TextGroupItem>().empty());
    EXPECT_TRUE(loader->Owned<WordArray>().empty());
    EXPECT_TRUE(loader->Owned<ByteArray>().empty());
    EXPECT_EQ(loader->FindLoaded(archive.ResolveKey(0x510)), std::nullopt);
    EXPECT_EQ(loader->FindString(0x510, 0), nullptr);
}

TEST_F(TextGroups, LanguageEntryByOrdinalOfValidEntries) {
    BigWriter big;
    // Entry 0 is skipped (no offsets key); valid entries: English (ordinal 0), German (ordinal 1).
    big.Entry(0x600, ItemA({{0, 0x699}, {0x601, 0x602}, {0x603, 0x604}}, 1));
    big.Entry(0x601, Offsets({0}));
    big.Entry(0x602, Strings({"english"}));
    big.Entry(0x603, Offsets({0}));
    big.Entry(0x604, Strings({"deutsch"}));
    Open(big);
    // Two entries are valid, so ordinals 0 and 1 select them. Ordinals 2 and 7 lie past the end
    // and fall back to the first valid entry, the English one.
    const struct {
        int language;
        const char* text;
    } cases[] = {{0, "english"}, {1, "deutsch"}, {2, "english"}, {7, "english"}};
    for (const auto& c : cases) {
        // The language is applied when the item is built. Without the purge the next request would
        // get the cached item with the text of the previous language.
        loader->Purge();
        Engine::Text::CurrentTextLanguageOrdinal() = c.language;
        TextGroupItem* item = nullptr;
        Requests::Enqueue(0x600, &item, LoadTextGroupItem);
        Requests::Resolve(*loader);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(loader->FindString(0x600, 0), c.text) << c.language;
    }
}

TEST_F(TextGroups, BoundsOfStringsAndOffsets) {
    BigWriter big;
    big.Entry(0x700, ItemA({{0x701, 0x702}}, 5));
    // The strings area is 9 bytes long: "ab" at 0, "cd" at 3 and "xyz" at 6. Offset 100 lies
    // outside it, and offset 7 lands on "yz", which runs to the end without a NUL. Two strings may
    // share an offset, as the first and the last do.
    big.Entry(0x701, Offsets({0, 3, 100, 7, 0}));
    big.Entry(0x702, ByteWriter().CString("ab").Bytes("cd").U8(0).Bytes("xyz").Take()); // last has no NUL
    // This entry is just the 4-byte trailer. It declares one string but has no arrays to take it
    // from.
    big.Entry(0x710, ItemA({}, 1));                      // no language entry at all
    // 8 bytes leave 4 after the trailer is taken off, which is neither a multiple of 16 as in form
    // A nor 8 more than one as in form B.
    big.Entry(0x720, ByteWriter().U32(1).U32(2).Take()); // neither form
    Open(big);
    for (std::uint32_t key : {0x700u, 0x710u, 0x720u})
        Requests::Enqueue(key, nullptr, LoadTextGroupItem);
    Requests::Resolve(*loader);
    EXPECT_STREQ(loader->FindString(0x700, 0), "ab");
    EXPECT_STREQ(loader->FindString(0x700, 1), "cd");
    EXPECT_EQ(loader->FindString(0x700, 2), nullptr); // offset outside the strings
    EXPECT_EQ(loader->FindString(0x700, 3), nullptr); // no NUL before the end
    EXPECT_STREQ(loader->FindString(0x700, 4), "ab");
    EXPECT_EQ(loader->FindString(0x700, 5), nullptr); // string count 5
    EXPECT_EQ(loader->FindString(0x710, 0), nullptr);
    EXPECT_EQ(loader->FindString(0x720, 0), nullptr);
}

// The strings are found here by stepping over NULs. Used as an offset, the word 1 would make
// string 0 read "ero" instead of "zero".
TEST_F(TextGroups, ThirdGameSkipsStringsWhenOffsetsAreNotUsed) {
    Engine::Core::App().gameIndex = 2;
    BigWriter big;
    big.Entry(0x800, ItemA({{0x801, 0x802}}, 4));
    big.Entry(0x801, Offsets({1}));
    std::vector<std::uint8_t> strings = Strings({"zero", "one"});
    // The length matters when the string has to be stepped over: index 2 returns all 8001
    // characters, while index 3, which lies behind it, gives the marker text instead of "three".
    const std::vector<std::uint8_t> longOne = Strings({std::string(8001, 'x')});
    strings.insert(strings.end(), longOne.begin(), longOne.end());
    const std::vector<std::uint8_t> tail = Strings({"three"});
    strings.insert(strings.end(), tail.begin(), tail.end());
    big.Entry(0x802, strings);
    Open(big);
    Requests::Enqueue(0x800, nullptr, LoadTextGroupItem);
    Requests::Resolve(*loader);
    EXPECT_STREQ(loader->FindString(0x800, 0), "zero");
    EXPECT_STREQ(loader->FindString(0x800, 1), "one");
    EXPECT_EQ(std::strlen(loader->FindString(0x800, 2)), 8001u);
    EXPECT_STREQ(loader->FindString(0x800, 3), "<String too long!>");
}

// Counts the calls of the package loader. It is at namespace level because the service lambda
// captures nothing.
std::uint32_t packageCount = 0;

TEST_F(TextGroups, ThirdGameFormBTakesStringsFromThePackage) {
    Engine::Core::App().gameIndex = 2;
    InstalledTextServices().hasStringPackage = [](std::uint32_t key) { return key == 0x900 || key == 0x910; };
    InstalledTextServices().loadStringPackage = [](std::uint32_t, std::vector<std::uint8_t>& text,
                                                   std::uint32_t& count) {
        text = Strings({"pkg0", "pkg1"});
        // The first call reports 2 strings and the second 3. The trailer of 0x900 is 0, so its
        // stringCount of 2 can only come from the package.
        count = ++packageCount + 1;
        return true;
    };
    packageCount = 0;
    BigWriter big;
    // (N - 4) % 16 == 8: words at 0, 8, 16 before the trailer; the first valid names the offsets.
    big.Entry(0x900, ByteWriter().U32(0).U32(0xAAAA).U32(0x901).U32(0xBBBB).U32(0x902).U32(0).U32(0).Take());
    // "pkg0" takes 5 bytes with its NUL, so offset 5 is the start of "pkg1".
    big.Entry(0x901, Offsets({0, 5}));
    big.Entry(0x910, ByteWriter().U32(0).Take());                   // N == 4 with a package: strings only
    big.Entry(0x920, ByteWriter().U32(0x901).U32(0).U32(0).Take()); // form B without a package: empty
    Open(big);
    TextGroupItem* a = nullptr;
    TextGroupItem* b = nullptr;
    TextGroupItem* c = nullptr;
    Requests::Enqueue(0x900, &a, LoadTextGroupItem);
    Requests::Enqueue(0x910, &b, LoadTextGroupItem);
    Requests::Enqueue(0x920, &c, LoadTextGroupItem);
    Requests::Resolve(*loader);
    // All three requests give an item. Without a package the third one is an empty item with
    // neither array, not a null result.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->stringCount, 2u);
    ASSERT_NE(a->offsets, nullptr);
    EXPECT_STREQ(loader->FindString(0x900, 1), "pkg1");
    EXPECT_EQ(b->offsets, nullptr);
    EXPECT_NE(b->strings, nullptr);
    EXPECT_EQ(c->offsets, nullptr);
    EXPECT_EQ(c->strings, nullptr);
}

TEST_F(TextGroups, LanguageTextGroupOfNoKeyDoesNothing) {
    BigWriter big;
    big.Entry(0x500, List({}));
    Open(big);
    // The no-key value must leave the loader untouched: no list is made and the current pack key
    // stays 0.
    loader->LoadLanguageTextGroup(0xFFFFFFFF);
    EXPECT_EQ(loader->Owned<TextGroupList>().size(), 0u);
    EXPECT_EQ(loader->CurrentPackKey(), 0u);
}

TEST_F(TextGroups, WordArraysEndInAZeroWord) {
    BigWriter big;
    // The bytes after the last whole word are filled up with zeros: 9 is the fifth byte and
    // becomes a word of its own with value 9.
    big.Entry(0x50, ByteWriter().U32(7).U8(9).Take());
    // An entry that exists but is empty still gives an array, with 0 / 4 + 1 = 1 word. A key that
    // is not in the archive gives null.
    big.Entry(0x51, std::vector<std::uint8_t>{});
    Open(big);
    WordArray* words = nullptr;
    WordArray* empty = nullptr;
    // A non-null marker that is never dereferenced; the request for a missing key must overwrite
    // it.
    ByteArray* missing = reinterpret_cast<ByteArray*>(1);
    Requests::Enqueue(0x50, &words, LoadWordArray);
    Requests::Enqueue(0x51, &empty, LoadWordArray);
    Requests::Enqueue(0x7FFFFFF0, &missing, LoadByteArray);
    Requests::Resolve(*loader);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->words, (std::vector<std::uint32_t>{7, 9})); // floor(5 / 4) + 1 words
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->words, std::vector<std::uint32_t>{0});
    EXPECT_EQ(missing, nullptr);
}

// Script items.
std::vector<std::vector<std::uint8_t>> descriptors;

TEST_F(TextGroups, FunctionCodeItems) {
    BigWriter big;
    // N = 20: two whole nodes; then 3 data bytes.
    ByteWriter ofc;
    ofc.U32(0xC0DE).U32(20);
    // The bytes count from 1 to 16, so a field shows where it was read from: a comes from bytes 1
    // to 4, lowest first, and the kind of the second node is the sixteenth byte.
    for (int i = 0; i < 16; ++i)
        ofc.U8(static_cast<std::uint8_t>(i + 1));
    ofc.U32(3).Bytes("xyz");
    big.Entry(0x60, ofc.Data());
    big.Entry(0x61, ByteWriter().U32(0xC0DE).U32(800).U32(0).Take()); // nodes run past the end
    big.Entry(0x62, ByteWriter().U32(0xC0DE).U32(0).U32(50).Take());  // data runs past the end
    big.Entry(0x63, ByteWriter().U32(0xC0DE).Take());                 // too short for its header
    Open(big);
    AI::CodeBlock* item = nullptr;
    AI::CodeBlock* again = nullptr;
    Requests::Enqueue(0x60, &item, AI::LoadFunctionCode);
    Requests::Resolve(*loader);
    Requests::Enqueue(0x60, &again, AI::LoadFunctionCode, Requests::LoadOnly);
    Requests::Resolve(*loader);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, again);
    EXPECT_EQ(item->useCount, 1); // a cached hit in the queue does not call the deserializer
    // A direct call does run the deserializer. It finds the block already cached, returns the same
    // one and raises its useCount to 2. It takes an identity, hence ResolveKey.
    EXPECT_EQ(AI::LoadFunctionCode(*loader, archive.ResolveKey(0x60)), item);
    EXPECT_EQ(item->useCount, 2);
    EXPECT_EQ(item->functionId, 0xC0DEu);
    ASSERT_EQ(item->nodes.size(), 2u);
    EXPECT_EQ(item->nodes[0].a, 0x04030201u);
    EXPECT_EQ(item->nodes[1].kind, 16);
    // DataSize counts the 3 bytes from the file. The data vector holds at least one more, the
    // closing zero checked below.
    ASSERT_EQ(item->DataSize(), 3u);
    EXPECT_EQ(std::string(item->data.begin(), item->data.begin() + 3), "xyz");
    EXPECT_EQ(item->data.back(), 0) << "texts of the data area always end inside it";
    // Three damaged entries and one missing key. Each gives an empty block instead of null, and
    // nothing is half filled: functionId is 0 even where 0xC0DE could be read.
    for (std::uint32_t key : {0x61u, 0x62u, 0x63u, 0x7FFFFFF0u}) {
        auto* bad = static_cast<AI::CodeBlock*>(AI::LoadFunctionCode(*loader, archive.ResolveKey(key)));
        ASSERT_NE(bad, nullptr);
        SCOPED_TRACE(key);
        EXPECT_EQ(bad->useCount, 1);
        EXPECT_TRUE(bad->nodes.empty());
        EXPECT_EQ(bad->DataSize(), 0u);
        EXPECT_EQ(bad->functionId, 0u);
    }
}

TEST_F(TextGroups, FunctionTablesPassRecordsToTheHook) {
    BigWriter big;
    ByteWriter ttt;
    // A table is a count followed by records of 22 words, or 88 bytes. Word w of record r holds r
    // * 100 + w, so the second record starts with 100 and ends with 121 at byte 84.
    ttt.U32(2);
    for (int r = 0; r < 2; ++r)
        for (int w = 0; w < 22; ++w)
            ttt.U32(static_cast<std::uint32_t>(r * 100 + w));
    big.Entry(0x70, ttt.Data());
    big.Entry(0x71, ByteWriter().U32(3).Fill(88 * 2).Take()); // declares more records than it holds
    Open(big);
    descriptors.clear();
    const auto saved = AI::VmHooks();
    AI::VmHooks().functionDescriptor = [](const std::uint8_t(&record)[88]) {
        // The record is copied, so the checks below do not depend on how long the hook's argument
        // lives.
        descriptors.emplace_back(record, record + 88);
    };
    // The result is null even for a good table: its records go to the hook and no object is left
    // to cache.
    EXPECT_EQ(AI::LoadFunctionTable(*loader, archive.ResolveKey(0x70)), nullptr);
    EXPECT_EQ(AI::LoadFunctionTable(*loader, archive.ResolveKey(0x71)), nullptr);
    AI::VmHooks() = saved;
    // Both descriptors come from 0x70. The table that declares 3 records but holds 2 passes on
    // none of them, not even the two that are complete.
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(ReadU32(descriptors[1], 0), 100u);
    EXPECT_EQ(ReadU32(descriptors[1], 84), 121u);
}

} // namespace

namespace {

// Both items name 0x511 and 0x512, so they point to the same cached arrays. If releasing 0x510
// took the arrays with it, item 0x520 would be left with pointers to freed memory.
TEST_F(TextGroups, ReleasingOneItemKeepsArraysAnotherItemShares) {
    BigWriter big;
    big.Entry(0x500, List({{0x510, Txg}}));
    big.Entry(0x501, List({{0x520, Txg}}));
    big.Entry(0x510, ItemA({{0x511, 0x512}}, 1));
    big.Entry(0x520, ItemA({{0x511, 0x512}}, 1)); // the same offsets and strings
    big.Entry(0x511, Offsets({0}));
    big.Entry(0x512, Strings({"shared"}));
    Open(big);
    // Loading another list replaces the one in the main slot without releasing its items, so item
    // 0x520 keeps its reference through the release below.
    loader->LoadTextureGroup(0x501); // item 0x520 stays referenced (its list is replaced below)
    loader->LoadTextureGroup(0x500); // item 0x510 takes the cached arrays
    ASSERT_EQ(loader->Owned<TextGroupItem>().size(), 2u);
    loader->ReleaseTextGroups(false); // frees item 0x510 but not the arrays item 0x520 holds
    EXPECT_EQ(loader->FindString(0x510, 0), nullptr);
    EXPECT_STREQ(loader->FindString(0x520, 0), "shared");
    EXPECT_EQ(loader->Owned<TextGroupItem>().size(), 1u);
}

} // namespace

namespace {

// What one resolution of a crafted archive leaves behind.
struct Confusion {
    const char* what;
    std::uint32_t confusedKey; // the request that meets an object of another kind
    // Writes the entries that differ from case to case. The loop adds 0x511 and 0x512, which all
    // cases use.
    void (*write)(BigWriter& big);
};

// A key used in two roles (a list that names itself as its item, an item whose offsets key is the
// fallback list's key 1, two keys that share one entry) never hands an object of one kind to the
// deserializer of another: that request reads as unreadable, with its log line, and the rest loads.
TEST_F(TextGroups, AnObjectOfAnotherKindIsUnreadable) {
    const Confusion cases[] = {
        {"list naming itself as an item", 0x500,
         [](BigWriter& big) {
             // The list is already cached under its own identity when its first item is requested,
             // so that request meets a list where an item should be.
             big.Entry(0x500, List({{0x500, Txg}, {0x510, Txg}}));
             big.Entry(0x510, ItemA({{0x511, 0x512}}, 1));
             big.Entry(1, List({}));
         }},
        {"item whose offsets are the fallback list", 1,
         [](BigWriter& big) {
             big.Entry(0x500, List({{0, Txg}, {0x510, Txg}}));
             // Language 0 picks the first entry, so key 1 is read as a word array before the
             // fallback list is requested. That later request is the one refused.
             big.Entry(0x510, ItemA({{1, 0x512}, {0x511, 0x512}}, 1));
             // The first word is 0, so that the list still works as an offsets array: string 0 of
             // item 0x510 starts at offset 0 and reads "kept".
             big.Entry(1, List({{0, Txg}, {0x540, Txg}}));
             big.Entry(0x540, ItemA({{0x511, 0x512}}, 1));
         }},
        {"item sharing the list's entry", 0x520,
         [](BigWriter& big) {
             const std::size_t list = big.Entry(0x500, List({{0x520, Txg}, {0x510, Txg}}));
             // Both keys now resolve to one identity. As the cache goes by identity, the request
             // for item 0x520 finds the list.
             big.Alias(0x520, list);
             big.Entry(0x510, ItemA({{0x511, 0x512}}, 1));
             big.Entry(1, List({}));
         }},
    };
    for (const Confusion& c : cases) {
        SCOPED_TRACE(c.what);
        loader.reset();
        BigWriter big;
        c.write(big);
        big.Entry(0x511, Offsets({0}));
        big.Entry(0x512, Strings({"kept"}));
        Open(big);
        ASSERT_TRUE(Engine::Log::Open());
        loader->LoadTextureGroup(0x500);
        Engine::Log::Close();

        TextGroupList* list = loader->MainTextGroups();
        ASSERT_NE(list, nullptr);
        // The unusable item keeps its position as null, and the good item behind it is loaded. In
        // the second case the first position is null simply because its key is 0.
        ASSERT_EQ(list->items.size(), 2u);
        EXPECT_EQ(list->items[0], nullptr);
        ASSERT_NE(list->items[1], nullptr);
        EXPECT_EQ(list->items[1]->referenceCount, 1);
        EXPECT_STREQ(loader->FindString(0x510, 0), "kept");
        if (c.confusedKey == 1) {
            EXPECT_EQ(loader->FallbackTextGroups(), nullptr);
            EXPECT_EQ(loader->FallbackTextGroupCount(), 0u);
        }
        // The message names both the key that was asked for and the identity it resolves to, which
        // can differ in an archive. It takes 76 characters and fits the buffer.
        char line[96];
        std::snprintf(line, sizeof line,
                      "[warn] Resource 0x%08X: identity 0x%08X holds another kind of object", c.confusedKey,
                      archive.ResolveKey(c.confusedKey));
        EXPECT_NE(ReadLog().find(line), std::string::npos) << ReadLog();

        // With true, the fallback slot is released too. Null items and an empty fallback slot must
        // be passed over on the way.
        loader->ReleaseTextGroups(true);
        EXPECT_TRUE(loader->Owned<TextGroupItem>().empty());
        loader->Purge();
    }
}

// The same through the campaign overlay, which redirects an item's key to the list's entry.
TEST(TextGroupsThreaded, AnOverlayRedirectToAnotherKindIsUnreadable) {
    constexpr std::uint32_t MaelithOverlayKey = 0xFF5E0001;
    ResetResourceState(1);
    TempFolder folder;
    MainArchiveWriter writer;
    writer.Entry(1, List({}));
    writer.Entry(0x500, List({{0x520, Txg}, {0x510, Txg}}));
    writer.Entry(0x510, ItemA({{0x511, 0x512}}, 1));
    // Item 0x520 is well formed in the main archive and would load if the overlay did not redirect
    // its key.
    writer.Entry(0x520, ItemA({{0x511, 0x512}}, 1));
    writer.Entry(0x511, Offsets({0})).Entry(0x512, Strings({"kept"}));
    writer.Entry(MaelithOverlayKey,
                 OverlayPackWriter(MaelithOverlayKey, "MLH1").Redirect(0x520, 0x500).Build());
    writer.Write(folder.Path(), 1);
    vur::Archive::CurrentCampaign() = 1;
    ASSERT_TRUE(vur::Archive::MountMainArchive());
    // Makes sure that the redirect is in force. Without it the two keys would have separate
    // entries and the test would prove nothing.
    ASSERT_EQ(vur::Archive::MainArchive()->ResolveKey(0x520), vur::Archive::MainArchive()->ResolveKey(0x500));
    {
        // The loader lives in this inner block so that it is gone before ResetResourceState runs
        // on the shared state that includes the archive it points to.
        GameResourceLoader loader(vur::Archive::MainArchive().get());
        ASSERT_TRUE(Engine::Log::Open());
        loader.LoadTextureGroup(0x500);
        Engine::Log::Close();
        TextGroupList* list = loader.MainTextGroups();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->items.size(), 2u);
        EXPECT_EQ(list->items[0], nullptr);
        EXPECT_STREQ(loader.FindString(0x510, 0), "kept");
        // The line names the requested key 0x520, not the key it was redirected to.
        EXPECT_NE(ReadLog().find("[warn] Resource 0x00000520: identity"), std::string::npos);
        loader.Purge();
    }
    ResetResourceState();
}

// The main list and the fallback list are one object when the list's key is 1, or when its entry is
// key 1's: both slots hold it, and it is released once, when the last slot lets it go.
TEST_F(TextGroups, AListHeldByBothSlotsIsReleasedOnce) {
    struct Case {
        const char* what;
        std::uint32_t listKey;
        bool alias;
    };
    // In the first case the requested list is key 1 itself. In the second, key 0x500 is another
    // name for the same entry, so both keys lead to one identity and one list.
    const Case cases[] = {{"list key 1", 1, false}, {"list sharing key 1's entry", 0x500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loader.reset();
        BigWriter big;
        const std::size_t fallback = big.Entry(1, List({{0x510, Txg}}));
        if (c.alias)
            big.Alias(c.listKey, fallback);
        big.Entry(0x510, ItemA({{0x511, 0x512}}, 1));
        big.Entry(0x511, Offsets({0}));
        big.Entry(0x512, Strings({"both"}));
        Open(big);
        loader->LoadTextureGroup(c.listKey);
        TextGroupList* list = loader->MainTextGroups();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(loader->FallbackTextGroups(), list);
        ASSERT_EQ(list->items.size(), 1u);
        ASSERT_NE(list->items[0], nullptr);
        // Each slot takes its own reference on the items, so one list held twice gives a count of
        // 2.
        EXPECT_EQ(list->items[0]->referenceCount, 2);

        // The main slot lets go: the fallback slot keeps the list and its item.
        loader->ReleaseTextGroups(false);
        EXPECT_EQ(loader->MainTextGroups(), nullptr);
        ASSERT_EQ(loader->FallbackTextGroups(), list);
        EXPECT_EQ(loader->Owned<TextGroupList>().size(), 1u);
        ASSERT_NE(list->items[0], nullptr);
        EXPECT_EQ(list->items[0]->referenceCount, 1);
        EXPECT_STREQ(loader->FindString(0x510, 0), "both");

        // Both slots at once: the list and its item go, once.
        loader->LoadTextureGroup(c.listKey);
        ASSERT_EQ(loader->MainTextGroups(), loader->FallbackTextGroups());
        loader->ReleaseTextGroups(true);
        EXPECT_EQ(loader->MainTextGroups(), nullptr);
        EXPECT_EQ(loader->FallbackTextGroups(), nullptr);
        EXPECT_TRUE(loader->Owned<TextGroupList>().empty());
        EXPECT_TRUE(loader->Owned<TextGroupItem>().empty());
        EXPECT_EQ(loader->FindString(0x510, 0), nullptr);

        // The purge of a loader whose slots share the list.
        loader->LoadTextureGroup(c.listKey);
        loader->Purge();
        EXPECT_EQ(loader->CachedCount(), 0u);
    }
}

// Empty node bytes and an empty string area are read without touching memory that is not there.
TEST_F(TextGroups, EmptyNodeBytesAndStringAreas) {
    Engine::Core::App().gameIndex = 2;
    BigWriter big;
    // None of these sizes covers a whole node of 8 bytes, so the data size follows straight after
    // the header. The keys are 0x60, 0x64 and 0x67.
    for (std::uint32_t nodeBytes : {0u, 4u, 7u})
        big.Entry(0x60 + nodeBytes, ByteWriter().U32(0xC0DE).U32(nodeBytes).U32(2).Bytes("ok").Take());
    big.Entry(0x800, ItemA({{0x801, 0x802}}, 3));
    big.Entry(0x801, Offsets({1}));
    // The entry exists but holds no bytes, while the item declares 3 strings.
    big.Entry(0x802, std::vector<std::uint8_t>{});
    Open(big);
    for (std::uint32_t nodeBytes : {0u, 4u, 7u}) {
        SCOPED_TRACE(nodeBytes);
        auto* block =
            static_cast<AI::CodeBlock*>(AI::LoadFunctionCode(*loader, archive.ResolveKey(0x60 + nodeBytes)));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->functionId, 0xC0DEu);
        EXPECT_TRUE(block->nodes.empty());
        ASSERT_EQ(block->DataSize(), 2u);
        EXPECT_EQ(std::string(block->data.begin(), block->data.begin() + 2), "ok");
    }
    TextGroupItem* item = nullptr;
    Requests::Enqueue(0x800, &item, LoadTextGroupItem);
    Requests::Resolve(*loader);
    ASSERT_NE(item, nullptr);
    // The strings array is there but empty, which is not the same as a missing one. Stepping from
    // string to string must stop at once, so each index gives null.
    ASSERT_NE(item->strings, nullptr);
    EXPECT_TRUE(item->strings->bytes.empty());
    for (std::uint32_t index : {0u, 1u, 2u})
        EXPECT_EQ(loader->FindString(0x800, index), nullptr) << index;
}

} // namespace
