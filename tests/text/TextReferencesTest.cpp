/*
 * Checks how escapes and string references inside a text are replaced, and where the referenced
 * strings come from. The first tests pass a small lookup function, so the expansion is tried
 * without game data. The last one builds an archive and a string package on disk, loads them
 * through the resource loader and then follows the same references to real tables.
 */
#include "text/TextReferences.h"

#include "archive/BigFile.h"
#include "resources/GameResourceLoader.h"
#include "support/BigWriter.h"
#include "support/ByteWriter.h"
#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/ResourceState.h"
#include "support/StringPackageWriter.h"
#include "support/TempFolder.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Engine::Text::ExpandTextReferences;

// A string table double: entry 12 and entry 4294967295 of the referenced table.
std::optional<std::string> Table(std::uint32_t key, std::uint32_t index) {
    // 4294967295 is the largest 32-bit index, so it shows that the range is usable up to its end.
    static const std::map<std::uint32_t, std::string> entries = {{12, "twelve"}, {4294967295u, "last"}};
    if (key != Engine::Text::ReferencedStringTableKey)
        return std::nullopt;
    const auto found = entries.find(index);
    return found == entries.end() ? std::nullopt : std::optional<std::string>(found->second);
}

TEST(TextReferences, EscapesAndReferencesExpand) {
    struct Case {
        std::string text;
        std::string expanded;
    };
    // A reference takes its closing backslash with it, so "\D12\rest" gives "twelverest", but a
    // space after the digits stays. Line ends become a single newline, whether written as \r or
    // \r\n. Whatever cannot be resolved is kept as written.
    const Case cases[] = {
        {"a\rb\r\nc\n", "a\nb\nc\n"},
        {"one\\ntwo", "one\ntwo"},
        {"[\\D12\\rest]", "[twelverest]"},
        {"\\d12 and", "twelve and"},
        {"\\D12", "twelve"},
        {"\\D4294967295\\", "last"},
        {"\\D13\\", "\\D13\\"},                 // no such entry
        {"\\D\\x", "\\D\\x"},                   // no digit
        {"\\D4294967296\\", "\\D4294967296\\"}, // past 32 bits
        {"{65}{0}{256}{1", "A{0}{256}{1"},
        {"{255}", "\xFF"},
        {"end\\", "end\\"},
        {"\\q", "\\q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandTextReferences(c.text, Table), c.expanded) << c.text;
}

TEST(TextReferences, WithoutATableReferencesStayAsWritten) {
    EXPECT_EQ(ExpandTextReferences("\\D12\\", Engine::Text::StringTableLookup()), "\\D12\\");
}

// The third game's string tables: a table of ids names entries of the string package of its key (below
// the working folder's "Menu/ENGLISH/EU"); a table whose first id is 0 holds its own strings.
TEST(StringTableEntries, IdTablesReadTheirStringPackage) {
    // Declared first, so it is destroyed last, after the resource state has been reset at the end.
    const Karnwick::Testing::GameConfigScope gameConfig;
    namespace kt = Karnwick::Testing;
    kt::ResetResourceState(2);
    kt::MenuTextsScope scope(2);
    {
        // The inner block ends the loader, archive and folder before that reset.
        kt::TempFolder folder;
        kt::StringPackageWriter package;
        package.Entry(7, u"seven").Entry(9, u"nine");
        kt::MenuTree(folder.Path()).Write("english/eu/gsps2.tqb", package.Bytes());
        constexpr std::uint32_t Txg = 0x6778742E;
        constexpr std::uint32_t Own = 0x0A000600;
        // The size word is 68 bytes per string, so two strings give 136; the number of entries
        // follows from it and makes index 2 invalid.
        const auto item = [](std::uint32_t offsets, std::uint32_t strings, std::uint32_t count) {
            return kt::ByteWriter().U32(offsets).U32(0).U32(strings).U32(0).U32(count * 68).Take();
        };
        kt::BigWriter big;
        big.Entry(0x0A000500,
                  kt::ByteWriter().U32(Engine::Text::ReferencedStringTableKey).U32(Txg).U32(Own).U32(Txg).Take());
        big.Entry(Engine::Text::ReferencedStringTableKey, item(0x0A000511, 0x0A000512, 2));
        // The first id is 7, not 0, so both values are ids in the package and the table's own
        // string "unused" must not appear.
        big.Entry(0x0A000511, kt::ByteWriter().U32(7).U32(9).Take());
        big.Entry(0x0A000512, kt::ByteWriter().CString("unused").Take());
        big.Entry(Own, item(0x0A000611, 0x0A000612, 2));
        // Here the first value is 0, so the values are offsets: "own" and its zero take 4 bytes,
        // and "two" starts at 4.
        big.Entry(0x0A000611, kt::ByteWriter().U32(0).U32(4).Take());
        big.Entry(0x0A000612, kt::ByteWriter().CString("own").CString("two").Take());
        big.Write(folder / "text.bf");
        // Declared before the loader, which keeps a pointer to it and must be destroyed first.
        vur::Archive::BigFile archive;
        std::string error;
        ASSERT_TRUE(archive.Open(folder / "text.bf", error)) << error;
        Engine::Resource::GameResourceLoader loader(&archive);
        loader.LoadTextureGroup(0x0A000500);

        struct Case {
            std::uint32_t key;
            std::uint32_t index;
            std::optional<std::string> text;
        };
        const Case cases[] = {
            {Engine::Text::ReferencedStringTableKey, 0, "seven"},
            {Engine::Text::ReferencedStringTableKey, 1, "nine"},
            {Engine::Text::ReferencedStringTableKey, 2, std::nullopt}, // past the count
            {Own, 1, "two"},
            {0x0A000999, 0, std::nullopt}, // not loaded
        };
        for (const Case& c : cases)
            EXPECT_EQ(Engine::Text::StringTableEntry(c.key, c.index, loader), c.text) << c.key << " " << c.index;
        // Index 1 leads to id 9 and so to "nine", index 0 to id 7 and "seven".
        EXPECT_EQ(ExpandTextReferences("[\\D1\\] \\d0", loader), "[nine] seven");
        loader.Purge();
    }
    kt::ResetResourceState();
}

} // namespace
