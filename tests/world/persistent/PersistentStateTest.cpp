/*
 * Checks how persistent records move between an in-memory map and the byte buffer that is saved.
 * Acquire looks in the map, then among the buffer's counted entries, and in modes 1 and 2 makes a
 * missing record, with an entry if the table has room. Store packs a record into its entry, and
 * RevertAll takes records back to their entries. The table, the map and the game index are global
 * and shared by the tests, and the game index selects the entry layout, so it is set before
 * records are acquired.
 */
#include "world/persistent/PersistentState.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "support/ByteWriter.h"
#include "support/TempFolder.h"
#include "world/persistent/PersistentStateTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace PS = Engine::World::PersistentState;
using Karnwick::Testing::ByteWriter;

// Runs a test in one game with an empty map and an empty save buffer; puts the game, the map and the
// buffer back afterwards.
class PersistentStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedGame = Engine::Core::App().gameIndex;
        // The copy must be taken before the next line blanks the table, because TearDown restores
        // from it.
        savedTable = std::make_unique<PS::SaveTable>(PS::Table());
        PS::Table() = PS::SaveTable{};
        PS::Clear();
    }
    void TearDown() override {
        PS::Clear();
        PS::Table() = *savedTable;
        Engine::Core::App().gameIndex = savedGame;
    }
    static void Game(int game) { Engine::Core::App().gameIndex = game; }
    // Copies the bytes out, so a result keeps its value when the table changes later. Offset and
    // size are not checked against the buffer; the caller has to stay inside it.
    static std::vector<std::uint8_t> Bytes(std::size_t offset, std::size_t size) {
        const auto* at = PS::Table().records.data() + offset;
        return {at, at + size};
    }
    static void Put(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        std::memcpy(PS::Table().records.data() + offset, bytes.data(), bytes.size());
    }

    int savedGame = 0;
    std::unique_ptr<PS::SaveTable> savedTable;
};

// Consecutive values make a shifted or swapped copy visible: Block(0x41, 8) is 0x41 to 0x48.
// Values wrap past 0xFF.
std::vector<std::uint8_t> Block(std::uint8_t first, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

TEST_F(PersistentStateTest, ModeZeroFindsNothingForAnUnknownKeyInEveryGame) {
    for (int game : {0, 1, 2}) {
        Game(game);
        // The slot starts out holding a record, so that finding it null afterwards proves that a
        // failed lookup resets it.
        std::shared_ptr<PS::Record> slot = std::make_shared<PS::Record>();
        EXPECT_FALSE(PS::Acquire(0xABCD, slot, 0)) << game;
        EXPECT_EQ(slot, nullptr) << "the old reference is released";
        EXPECT_TRUE(PS::Records().empty());
        EXPECT_EQ(PS::Table().count12 + PS::Table().count36, 0u);
    }
}

TEST_F(PersistentStateTest, LaterGamesAppendPlainAndExtendedEntriesAndStoreThemByteForByte) {
    Game(1);
    std::shared_ptr<PS::Record> plain;
    std::shared_ptr<PS::Record> other;
    std::shared_ptr<PS::Record> extended;
    // False means that the record was not found, not that the call failed: in modes 1 and 2 the
    // slot then holds a new record. Mode 1 makes a plain entry here and mode 2 an extended one.
    EXPECT_FALSE(PS::Acquire(0x11, other, 1));
    EXPECT_FALSE(PS::Acquire(0x22, plain, 1));
    EXPECT_FALSE(PS::Acquire(0x33, extended, 2));
    // Plain entries take 12 bytes, so the second one starts at 12. The extended ones start behind
    // room for 4000 plain entries: 4000 * 12 = 48000.
    EXPECT_EQ(plain->entryOffset, 12u);
    EXPECT_EQ(extended->entryOffset, 48000u);
    EXPECT_EQ(PS::Table().count12, 2u);
    EXPECT_EQ(PS::Table().count36, 1u);
    // The entry already carries its key before any Store, so a later search of the buffer can find
    // it. The sizes add up to a whole entry: 4 + 1 + 31 = 36.
    EXPECT_EQ(Bytes(48000, 36), ByteWriter().U32(0x33).U8(0x80).Fill(31).Take())
        << "key and the extended bit";

    plain->rawFlags = 1;
    plain->flag2 = plain->flag6 = true;
    plain->aux0 = true;
    plain->rawAux = 0xA8;
    plain->lowValue = 0x34;
    plain->middleValue = 0x2;
    plain->highValue = 0xC;
    plain->value = 0xDEADBEEF;
    PS::Store(*plain);
    // The flag byte is raw 0x01, flag2 0x04, flag6 0x40 and the stored bit 0x02, which Store adds:
    // 0x47. The next byte is 0xA8 with aux0 as bit 0: 0xA9. The 16-bit word joins 0x34, 0x2
    // shifted by 8 and 0xC shifted by 12: 0xC234.
    EXPECT_EQ(Bytes(12, 12), ByteWriter().U32(0x22).U8(0x47).U8(0xA9).U16(0xC234).U32(0xDEADBEEF).Take());

    std::memcpy(extended->block, Block(1, 16).data(), 16);
    std::memcpy(extended->blockTail, Block(0x41, 8).data(), 8);
    extended->aux1 = true;
    extended->value = 7;
    PS::Store(*extended);
    // Flags are extended 0x80 plus stored 0x02, and aux1 is bit 1 of the following byte. The two
    // blocks come after the 12 bytes that have the plain layout: 12 + 16 + 8 = 36.
    EXPECT_EQ(Bytes(48000, 36), ByteWriter()
                                    .U32(0x33)
                                    .U8(0x82)
                                    .U8(0x02)
                                    .U16(0)
                                    .U32(7)
                                    .Bytes(Block(1, 16))
                                    .Bytes(Block(0x41, 8))
                                    .Take());

    // A second acquire finds the record in the map; after a cleared map it is found in the buffer.
    std::shared_ptr<PS::Record> again;
    EXPECT_TRUE(PS::Acquire(0x22, again, 0));
    EXPECT_EQ(again, plain);
    PS::Clear();
    EXPECT_TRUE(PS::Acquire(0x33, again, 0));
    // `extended` still owns the old record, so the newly loaded one cannot have the same address
    // by chance.
    EXPECT_NE(again, extended);
    EXPECT_TRUE(again->extended);
    EXPECT_TRUE(again->stored);
    EXPECT_TRUE(again->aux1);
    EXPECT_EQ(again->value, 7u);
    EXPECT_EQ(std::memcmp(again->blockTail, extended->blockTail, 8), 0);
    EXPECT_EQ(again->entryOffset, 48000u);
}

TEST_F(PersistentStateTest, FirstGameEntriesAreExtendedAndKeepTheRawFlagBitsAsLoaded) {
    Game(0);
    // The first game orders the entry differently: key, both blocks, value, flags, then three
    // extra bytes, again 36 in all.
    const std::vector<std::uint8_t> golden = ByteWriter()
                                                 .U32(0x51)
                                                 .Bytes(Block(1, 16))
                                                 .Bytes(Block(0x21, 8))
                                                 .U32(0x01020304)
                                                 .U8(0xFF)
                                                 .U8(9)
                                                 .U8(8)
                                                 .U8(7)
                                                 .Take();
    Put(36, golden);
    // Only entries below the count are searched. The golden bytes lie in the second slot, so the
    // count has to be 2.
    PS::Table().count36 = 2;

    std::shared_ptr<PS::Record> record;
    EXPECT_TRUE(PS::Acquire(0x51, record, 0));
    // 0xFF less the named bits 3, 4 and 5 (0x38) and the stored bit (0x02) leaves 0xC5.
    EXPECT_EQ(record->rawFlags, 0xC5);
    EXPECT_TRUE(record->stored && record->flag3 && record->flag4 && record->flag5);
    EXPECT_FALSE(record->flag2 || record->flag6) << "bits 2 and 6 are raw bits in the first game";
    EXPECT_EQ(record->PackedFlags(), 0xFF);
    PS::Store(*record);
    EXPECT_EQ(Bytes(36, 36), golden) << "a store writes back what was loaded";

    std::shared_ptr<PS::Record> made;
    EXPECT_FALSE(PS::Acquire(0x52, made, 1));
    EXPECT_TRUE(made->extended) << "every first-game record is extended";
    // Asked for in mode 1, yet placed as the third 36-byte entry: 2 * 36 = 72.
    EXPECT_EQ(made->entryOffset, 72u);
    made->flag3 = true;
    made->value = 5;
    made->extra[2] = 0xEE;
    PS::Store(*made);
    // The flag byte is flag3 0x08 plus the stored bit 0x02, and extra[2] is the last byte of the
    // entry.
    EXPECT_EQ(Bytes(72, 36), ByteWriter().U32(0x52).Fill(24).U32(5).U8(0x0A).U8(0).U8(0).U8(0xEE).Take());
}

TEST_F(PersistentStateTest, AFullTableLeavesTheRecordInMemoryOnlyAndSaysSoOnce) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    Game(2);
    PS::Table().count36 = PS::ExtendedLimit;
    const PS::SaveTable before = PS::Table();
    std::shared_ptr<PS::Record> record;
    EXPECT_FALSE(PS::Acquire(0xC0FFEE, record, 2));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->hasEntry);
    record->value = 99;
    PS::Store(*record);
    // Store marks the record even when it has no entry to write to, so `stored` alone does not
    // prove that anything reached the buffer.
    EXPECT_TRUE(record->stored);
    EXPECT_EQ(PS::Table().records, before.records) << "nothing is written";
    EXPECT_EQ(PS::Table().count36, PS::ExtendedLimit);
    std::shared_ptr<PS::Record> again;
    // The map is asked before the table, so the second acquire returns the same record and does
    // not reach the full-table warning again.
    EXPECT_TRUE(PS::Acquire(0xC0FFEE, again, 2));
    EXPECT_EQ(again, record);
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    const std::string line =
        "[warn] persistent state: the extended table is full; record 0x00C0FFEE is kept in "
        "memory only and is not saved";
    const std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "once per record";
}

TEST_F(PersistentStateTest, CountsAboveTheirLimitsCountAsTheLimits) {
    // Counts come from save files: a hostile one must not make the table reach past the buffer.
    struct Case {
        int game;
        std::uint64_t plain;
        std::uint64_t extended;
        int mode;
    };
    for (const Case& c : {Case{0, 0, 0xFFFFFFFF, 1}, Case{1, 0x7FFFFFFF, 0, 1}, Case{2, 0, 5000, 2}}) {
        Game(c.game);
        // Without this the second round would find key 0x77 in the map, left by the first, and
        // never search the buffer.
        PS::Clear();
        PS::Table() = PS::SaveTable{};
        PS::Table().count12 = c.plain;
        PS::Table().count36 = c.extended;
        // The last entry inside the limit is found; past it nothing is read or appended.
        const std::size_t last =
            c.mode == 1 && c.game != 0 ? 3999 * 12 : (c.game == 0 ? 999 * 36 : 48000 + 99 * 36);
        // The last slots start at 999 * 36 = 35964 in the first game, 3999 * 12 = 47988 for plain
        // entries and 48000 + 99 * 36 = 51564 for extended ones.
        Put(last, ByteWriter().U32(0x77).Take());
        std::shared_ptr<PS::Record> slot;
        EXPECT_TRUE(PS::Acquire(0x77, slot, 0)) << c.game;
        EXPECT_EQ(slot->entryOffset, last);
        slot->value = 3;
        PS::Store(*slot);
        // The revert reads the entry again, so a value still at 3 shows that Store wrote to that
        // last slot.
        PS::RevertAll();
        EXPECT_EQ(slot->value, 3u);
        EXPECT_FALSE(PS::Acquire(0x78, slot, c.mode)) << c.game;
        EXPECT_FALSE(slot->hasEntry) << c.game;
        EXPECT_EQ(PS::Table().count12, c.plain) << "a full table's count is left as read";
        EXPECT_EQ(PS::Table().count36, c.extended);
    }
}

TEST_F(PersistentStateTest, RevertTakesEveryRecordBackToWhatWasStored) {
    for (int game : {0, 1}) {
        Game(game);
        PS::Clear();
        PS::Table() = PS::SaveTable{};
        std::shared_ptr<PS::Record> stored;
        std::shared_ptr<PS::Record> never;
        std::shared_ptr<PS::Record> homeless;
        PS::Acquire(1, stored, 2);
        PS::Acquire(2, never, 2);
        // Filling the table between the acquires gives the first two records entries and leaves
        // the third without one.
        PS::Table().count36 = game == 0 ? PS::FirstGameExtendedLimit : PS::ExtendedLimit;
        PS::Acquire(3, homeless, 2);
        ASSERT_FALSE(homeless->hasEntry);

        for (PS::Record* r : {stored.get(), never.get(), homeless.get()}) {
            r->flag3 = true;
            r->value = 10;
            r->rawFlags = game == 0 ? 0xC5 : 1;
            r->block[0] = 4;
            r->extra[0] = 6;
        }
        PS::Store(*stored);
        PS::Store(*homeless);
        // These changes come after the stores: `stored` must lose them, while `never`, whose entry
        // holds no stored data, must fall back to zeros.
        for (PS::Record* r : {stored.get(), never.get(), homeless.get()}) {
            r->flag4 = true;
            r->value = 20;
        }
        PS::RevertAll();

        EXPECT_TRUE(stored->flag3) << game;
        EXPECT_FALSE(stored->flag4);
        EXPECT_EQ(stored->value, 10u) << "loaded again from its entry";
        EXPECT_EQ(stored->block[0], 4);

        EXPECT_FALSE(never->flag3 || never->flag4 || never->stored);
        EXPECT_EQ(never->value, 0u);
        EXPECT_EQ(never->rawFlags, 0);
        EXPECT_EQ(never->block[0], 0);
        EXPECT_EQ(never->extra[0], 0);

        EXPECT_TRUE(homeless->stored);
        EXPECT_FALSE(homeless->flag3 || homeless->flag4);
        // It keeps 20, the value set last, not the 10 it had when Store was called, because no
        // entry holds the older one.
        EXPECT_EQ(homeless->value, 20u) << "a stored record without an entry keeps its values";
        // 0xC5 masked with 0x07 leaves 0x05.
        EXPECT_EQ(homeless->rawFlags, game == 0 ? 0x05 : 1) << "the first game keeps raw bits 0 to 2 only";
        EXPECT_EQ(homeless->block[0], 4);
    }
}

} // namespace
