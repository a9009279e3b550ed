// The native library frame: the manifest's counts, the census (registered plus pending make the manifest
// in every game), the typed rows' signatures against the manifest, rows that win their slot, the fatal
// report of an unregistered id, the stubs and the selection, and the value conversions natives use.
#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/Manifest.h"
#include "ai/natives/NativeRow.h"
#include "ai/natives/Registration.h"
#include "ai/natives/Rows.h"
#include "core/AppState.h"
#include "support/NativeHarness.h"
#include "support/ScriptMachineState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace AI = Engine::AI;
namespace N = Engine::AI::Natives;
using namespace Karnwick::Testing;

int TableOf(std::uint16_t id) {
    return N::TableOfId(id);
}

// The manifest's ids of a game in one table.
std::set<std::uint16_t> ManifestIds(int game, int table) {
    // A set, so an id with several manifest rows for the same game counts once. The sizes compared
    // below are therefore numbers of distinct ids, not of rows.
    std::set<std::uint16_t> ids;
    for (const N::ManifestRow& row : N::Manifest())
        if (N::InGame(row.games, game) && TableOf(row.id) == table)
            ids.insert(row.id);
    return ids;
}

// The id tables must be set up first, since the last loop goes from id to slot and back. The three
// counts of a row belong to games 0, 1 and 2 in that order.
TEST(NativeFrameTest, TheManifestHoldsEveryGamesCountsByTableAndGroup) {
    AI::InitIdTables();
    const struct {
        int table;
        std::size_t counts[3];
    } tables[] = {
        {AI::LibraryTableNumber, {830, 828, 888}},
        {AI::AuxiliaryTableNumber, {16, 22, 22}},
        {AI::OperatorTableNumber, {75, 75, 75}},
    };
    for (const auto& t : tables)
        for (int game = 0; game < 3; ++game)
            EXPECT_EQ(ManifestIds(game, t.table).size(), t.counts[game])
                << "table " << t.table << " game " << game;

    // The groups add up to the library totals above (830, 828 and 888). With both checks passing,
    // no library id can lie in a thousand that is not listed here.
    const std::map<int, std::array<int, 3>> groups = {
        {4000, {33, 34, 43}},  {6000, {96, 97, 97}},     {7000, {34, 35, 35}},  {8000, {162, 169, 175}},
        {9000, {11, 11, 12}},  {10000, {47, 47, 47}},    {11000, {88, 89, 94}}, {12000, {26, 26, 26}},
        {13000, {61, 62, 64}}, {15000, {175, 160, 169}}, {16000, {77, 75, 76}}, {17000, {5, 5, 5}},
        {18000, {11, 14, 40}}, {19000, {4, 4, 5}},
    };
    for (int game = 0; game < 3; ++game) {
        std::map<int, int> counted;
        // Integer division drops the last three digits, so 18003 counts towards group 18000 and
        // 4250 towards 4000.
        for (const std::uint16_t id : ManifestIds(game, AI::LibraryTableNumber))
            ++counted[id / 1000 * 1000];
        for (const auto& [group, counts] : groups)
            EXPECT_EQ(counted[group], counts[static_cast<std::size_t>(game)])
                << "group " << group << " game " << game;
    }
    // Every library id of the manifest has a slot of its own.
    for (const N::ManifestRow& row : N::Manifest())
        EXPECT_EQ(AI::IdOfSlot(TableOf(row.id), AI::IdMapEntry(row.id)), row.id) << row.id;
}

// Per game: what the tables hold after the set-up plus the pending list is the manifest, and no id is
// both. A failure lists the differences as rows for the pending list.
TEST(NativeFrameTest, RegisteredAndPendingNativesMakeTheManifestInEveryGame) {
    EngineCoreInstallsGuard installs;
    // RegisterAll takes no game and the loop chooses one through the global gameIndex, so the old
    // value is kept here and put back once the last game is done.
    const int savedGame = Engine::Core::App().gameIndex;
    // Each map goes from an id to a mask of the games in which it is wrong, bit 0 for game 0. An
    // id missing in games 0 and 2 gets 1 | 4 = 5, and so takes one line in the failure text.
    std::map<std::uint16_t, std::uint8_t> unregistered;
    std::map<std::uint16_t, std::uint8_t> pendingButRegistered;
    std::map<std::uint16_t, std::uint8_t> registeredOutsideManifest;
    for (int game = 0; game < 3; ++game) {
        // Declared inside the loop so that its scope ends with each game. Handlers registered for
        // one game must not make an id look registered in the next.
        HandlerTablesGuard tables;
        Engine::Core::App().gameIndex = game;
        N::RegisterAll();
        // Tells whether an id has a handler in its own slot. The way back from slot to id is
        // checked first, because an id without a slot may map to one that belongs to another id,
        // whose handler would then be counted for it.
        const auto registered = [](std::uint16_t id) {
            const int table = TableOf(id);
            const std::uint16_t slot = AI::IdMapEntry(id);
            if (AI::IdOfSlot(table, slot) != id)
                return false;
            switch (table) {
            case AI::OperatorTableNumber:
                return AI::OperatorTable[slot] != nullptr;
            case AI::AuxiliaryTableNumber:
                return AI::AuxiliaryTable[slot] != nullptr;
            default:
                return AI::LibraryTable[slot] != nullptr;
            }
        };
        std::set<std::uint16_t> pending;
        for (const N::PendingRow& row : N::PendingNatives())
            if (N::InGame(row.games, game))
                pending.insert(row.id);
        std::set<std::uint16_t> manifest;
        for (const int table : {AI::OperatorTableNumber, AI::LibraryTableNumber, AI::AuxiliaryTableNumber})
            for (const std::uint16_t id : ManifestIds(game, table))
                manifest.insert(id);
        const auto bit = static_cast<std::uint8_t>(1u << game);
        // Every manifest id must be in exactly one of two places, the handler tables or the
        // pending list. In neither it is unregistered; in both, its pending row is stale.
        for (const std::uint16_t id : manifest) {
            if (!registered(id) && !pending.count(id))
                unregistered[id] |= bit;
            if (registered(id) && pending.count(id))
                pendingButRegistered[id] |= bit;
        }
        // A pending id that the manifest does not have in this game goes into the same map, which
        // is why the failure text says "registered or unknown".
        for (const std::uint16_t id : pending)
            if (!manifest.count(id))
                pendingButRegistered[id] |= bit;
        // The reverse direction: a sweep over the id map for handlers that no manifest row
        // accounts for. The counter is wider than an id, so it can reach the end of the map
        // without wrapping.
        for (std::uint32_t id = 0; id < AI::IdMapSize; ++id) {
            const auto i = static_cast<std::uint16_t>(id);
            // Only ids 512 to 564 and those from 2048 up are swept. Ids outside these ranges are
            // skipped here even if they have a handler.
            if (((id >= 512 && id <= 564) || id >= 2048) && registered(i) && !manifest.count(i))
                registeredOutsideManifest[i] |= bit;
        }
    }
    Engine::Core::App().gameIndex = savedGame;
    // Formats the differences as rows ready to paste. The mask is converted to int because a
    // stream would print an 8-bit value as a character.
    const auto rows = [](const std::map<std::uint16_t, std::uint8_t>& ids) {
        std::ostringstream out;
        for (const auto& [id, games] : ids)
            out << "{" << id << ", " << int{games} << "},\n";
        return out.str();
    };
    EXPECT_TRUE(unregistered.empty()) << "neither registered nor pending:\n" << rows(unregistered);
    EXPECT_TRUE(pendingButRegistered.empty()) << "pending but registered or unknown:\n"
                                              << rows(pendingButRegistered);
    EXPECT_TRUE(registeredOutsideManifest.empty()) << "registered outside the manifest:\n"
                                                   << rows(registeredOutsideManifest);
}

// Builds the comma-separated form that the manifest uses for arguments. Null entries are skipped
// and a comma is added only once there is text before it, so the takes "int", null, "float" give
// "int,float" with no empty place.
std::string Joined(const N::NativeSignature& signature) {
    std::string out;
    for (std::uint8_t i = 0; i < signature.takeCount; ++i) {
        if (!signature.takes[i])
            continue;
        if (!out.empty())
            out += ",";
        out += signature.takes[i];
    }
    return out;
}

// Compares the signature of each typed row with the manifest, game by game. Rows without a
// signature are passed over, and only games named by both the row and the manifest entry count.
TEST(NativeFrameTest, EveryTypedRowTakesAndPushesWhatItsManifestRowSaysInEachGame) {
    int checked = 0;
    for (const N::RowDomain& domain : N::RowDomains())
        for (const N::NativeRow& row : domain.rows()) {
            if (!row.signature)
                continue;
            bool found = false;
            for (const N::ManifestRow& entry : N::Manifest()) {
                if (entry.id != row.id)
                    continue;
                for (int game = 0; game < 3; ++game) {
                    if (!N::InGame(row.games, game) || !N::InGame(entry.games, game))
                        continue;
                    // Set before the test for '?', so a row whose arguments the manifest leaves
                    // open still counts as having an entry. For such a game neither the arguments
                    // nor the pushes are compared.
                    found = true;
                    if (std::string(entry.takes[game]).find('?') != std::string::npos)
                        continue;
                    EXPECT_EQ(Joined(*row.signature), entry.takes[game])
                        << domain.name << " " << row.id << " game " << game;
                    // Pushes have a single text for all games, whereas the arguments are listed
                    // per game. A lone "?" leaves them open.
                    if (std::string(entry.pushes) != "?")
                        EXPECT_EQ(std::string(row.signature->pushes), entry.pushes)
                            << domain.name << " " << row.id;
                    ++checked;
                }
            }
            EXPECT_TRUE(found) << domain.name << " row " << row.id << " has no manifest row in its games";
        }
    // Keeps the test from passing on empty lists. The count is per row and game, so one row
    // compared in three games adds three.
    EXPECT_GT(checked, 100);
}

// The two handlers below serve as distinct addresses to look for in the table; the test compares
// the pointers and does not call them. They return different nodes, so they are not the same
// function under two names.
AI::Node* FirstTestHandler(AI::Node* node) {
    return node + 1;
}
AI::Node* SecondTestHandler(AI::Node* node) {
    return node + 2;
}

TEST(NativeFrameTest, ALaterRowWinsItsSlotInTheGamesItNames) {
    AI::InitIdTables();
    AI::SetUpMachine();
    // In game 2 both rows for 18003 apply and the second must win. In games 0 and 1 only the first
    // applies.
    const N::NativeRow rows[] = {
        {18003, N::AllGames, FirstTestHandler},
        {18003, N::Game2, SecondTestHandler},
        {19999, N::AllGames, SecondTestHandler}, // no slot: skipped
    };
    const struct {
        int game;
        AI::Handler expected;
    } cases[] = {{0, FirstTestHandler}, {1, FirstTestHandler}, {2, SecondTestHandler}};
    for (const auto& c : cases) {
        HandlerTablesGuard tables;
        // An id without a slot must be skipped and not written to slot 0 by mistake. The handler
        // there is noted before registering and compared afterwards.
        const AI::Handler slotZero = AI::LibraryTable[0];
        N::RegisterRows(rows, c.game);
        EXPECT_EQ(AI::LibraryTable[AI::IdMapEntry(18003)], c.expected) << "game " << c.game;
        EXPECT_EQ(AI::LibraryTable[0], slotZero);
    }
    // SetLibrarySlot hands back what it replaced, so a mode can swap a slot and put it back.
    HandlerTablesGuard tables;
    // The second call does two jobs: what it returns proves that the first call stored its
    // handler, and what it is given puts the old handler back.
    const AI::Handler before =
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(18003), FirstTestHandler);
    EXPECT_EQ(AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(18003), before), FirstTestHandler);
}

// An empty fatal text means that the run ended normally. The report has to name both the table and
// the id, since that is what leads back to the script call that failed.
TEST(NativeFrameTest, AnIdTheGameDoesNotRegisterEndsWithTheUnregisteredReport) {
    NativeHarness natives;
    const NativeCall first = natives.Call(0, 8195, {Int(1)});
    EXPECT_EQ(first.fatal, "unregistered builtin");
    EXPECT_NE(first.log.find("FATAL ai VM: unregistered builtin; table=3"), std::string::npos) << first.log;
    EXPECT_NE(first.log.find("id=8195"), std::string::npos) << first.log;
    // The same id in a game that registers it is not refused for want of a handler.
    const NativeCall later = natives.Call(0, 4250, {String("x"), Float(1.5f)});
    EXPECT_EQ(later.fatal, "unregistered builtin");
    // The same id and arguments as the call before, which was refused in game 0. Game 2 has a
    // handler for it, so the run ends without a fatal report.
    EXPECT_EQ(natives.Call(2, 4250, {String("x"), Float(1.5f)}).fatal, "");
}

TEST(NativeFrameTest, StubsBalanceTheStackAndResetTheSelectionOnlyWhereTheyShould) {
    NativeHarness natives;
    // The address of a local int stands in for the selected object. It is good only for comparing
    // pointers, so none of the stubs listed may read through the selection.
    int selectedMarker = 0;
    auto* selected = reinterpret_cast<vur::ziz::GameObject*>(&selectedMarker);
    // The columns are the native, how many integers are put on the stack for it, whether it clears
    // the selection, and how many values must be left afterwards. 4110 gets four and leaves none;
    // 4130 gets none and leaves one.
    const struct {
        std::uint16_t id;
        int arguments;
        bool resets;
        int pushed;
    } cases[] = {
        {4096, 1, false, 0}, {4115, 1, false, 0}, {7023, 2, false, 0}, {4104, 3, true, 0},
        {4110, 4, true, 0},  {4122, 4, false, 0}, {4130, 0, false, 1}, {4106, 0, true, 1},
        {4127, 0, false, 0}, {4113, 3, false, 0}, {4105, 0, true, 0},
    };
    // For 4104 the script is "int 0", "int 1", "int 2" and then "lib 4104". A stub that took too
    // few arguments would leave some behind and fail the count of pushes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::string text;
        for (int i = 0; i < c.arguments; ++i)
            text += "int " + std::to_string(i) + "\n";
        text += "lib " + std::to_string(c.id) + "\n";
        const NativeCall call = natives.Run(1, text, {.selected = selected});
        EXPECT_EQ(call.fatal, "");
        EXPECT_EQ(static_cast<int>(call.pushes.size()), c.pushed);
        EXPECT_EQ(NativeHarness::SelectedObject(), c.resets ? nullptr : selected);
    }
    // 4113 on an empty stack and with fewer than three items removes what there is.
    EXPECT_TRUE(natives.Call(1, 4113, {}).pushes.empty());
    EXPECT_TRUE(natives.Call(1, 4113, {Int(1)}).pushes.empty());
}

TEST(NativeFrameTest, TheNativesConversionsTruncateWrapCutAndRefuseNonFiniteValues) {
    // Truncation goes towards zero, so -2.9 gives -2 and not -3. Values outside the 64-bit range
    // (1e30, and -9.3e18 just below the lowest value) and NaN give 0. 4294967296.5 shows that
    // results are not cut to 32 bits.
    const struct {
        double in;
        std::int64_t truncated;
    } truncations[] = {{2.9, 2},          {-2.9, -2},   {1e30, 0},
                       {std::nan(""), 0}, {-9.3e18, 0}, {4294967296.5, 4294967296}};
    for (const auto& c : truncations)
        EXPECT_EQ(AI::TruncToInt64OrZero(c.in), c.truncated) << c.in;
    // Wrapping keeps the low bits and does not clamp: 0x123456789 loses its top digit, and -1
    // becomes all ones. ToByte does the same with eight bits, so -2 gives 0xFE where a clamp would
    // give 0.
    EXPECT_EQ(AI::WrapToUInt32(0x1'2345'6789), 0x2345'6789u);
    EXPECT_EQ(AI::WrapToUInt32(-1), 0xFFFFFFFFu);
    EXPECT_EQ(AI::ToByte(0x1FF), 0xFF);
    EXPECT_EQ(AI::ToByte(-2), 0xFE);
}

} // namespace
