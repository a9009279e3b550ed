// The shared stubs: natives the engine accepts and ignores, which only balance the value stack (and
// sometimes put the selection back). Many ids share one body.
#include "ai/natives/Adapter.h"
#include "ai/natives/Rows.h"

namespace Engine::AI::Natives {
namespace {

// The bodies stay empty because the parameter list does the work: it states what a script passes
// to the id, so a stub with the wrong list would leave the value stack out of balance.
void NoEffect() {}
void DropArgument(Dropped) {}
void IgnoreValue(Dropped) {}
// Declares an integer where the neighbouring stubs declare a dropped value; the body discards it
// just the same.
void IgnoreInt(std::int32_t) {}
void IgnoreTwoValues(Dropped, Dropped) {}
void IgnoreThreeValues(Dropped, Dropped, Dropped) {}
void IgnoreFourValues(Dropped, Dropped, Dropped, Dropped) {}
void DropFourArguments(Dropped, Dropped, Dropped, Dropped) {}
void IgnoreString(Text) {}
void IgnoreStringAndValue(Text, Dropped) {}
void IgnoreStringAndTwoValues(Text, Dropped, Dropped) {}
// Ids whose scripts expect an answer need a stub with a result, since a void one would leave
// nothing for the script to read; 0 reads as false.
std::int32_t ReturnFalse() {
    return 0;
}
// The empty braces give (0, 0, 0), so a script that goes on to use the vector gets defined
// numbers.
Math::Vec3 ReturnZeroVector() {
    return {};
}

// Leaving out the mask registers the id for all games, as the early table does; the second table
// passes a mask in each row.
constexpr NativeRow NoEffectRow(std::uint16_t id, std::uint8_t games = AllGames) {
    return Row<NoEffect>(id, games);
}
// The counterpart for ids that take one argument; choosing NoEffectRow for such an id would leave
// that argument behind.
constexpr NativeRow DropRow(std::uint16_t id, std::uint8_t games = AllGames) {
    return Row<DropArgument>(id, games);
}

// Registered once, the same in every game.
constexpr NativeRow EarlyStubTable[] = {
    NoEffectRow(4127),
    NoEffectRow(4128),
    NoEffectRow(6506),
    DropRow(4096),
    DropRow(4097),
    DropRow(4098),
    DropRow(4101),
    DropRow(4102),
    DropRow(4109),
    DropRow(4119),
    DropRow(4120),
    DropRow(4129),
    DropRow(7013),
    DropRow(7014),
    DropRow(8013),
    Row<IgnoreValue>(4115),
    Row<IgnoreValue>(4125),
    Row<IgnoreInt>(7019),
    Row<IgnoreInt>(12660),
    Row<IgnoreInt>(12661),
    Row<IgnoreTwoValues>(7023),
    Row<IgnoreTwoValues>(8005),
    Row<IgnoreTwoValues>(12521),
    Row<IgnoreThreeValues, Selection::Reset>(4104),
    Row<IgnoreFourValues, Selection::Reset>(4110),
    Row<DropFourArguments>(4122),
    Row<IgnoreString>(4099),
    Row<IgnoreString>(4103),
    Row<IgnoreString>(4121),
    Row<IgnoreString>(4126),
    Row<IgnoreString>(16236),
    Row<IgnoreString>(16239),
    Row<IgnoreString>(16241),
    Row<IgnoreStringAndValue>(4108),
    Row<IgnoreStringAndValue>(4114),
    Row<IgnoreStringAndValue>(4116),
    Row<IgnoreStringAndValue>(4117),
    Row<IgnoreStringAndValue>(4123),
    Row<IgnoreStringAndValue>(4124),
    Row<IgnoreStringAndTwoValues>(4118),
    Row<ReturnFalse>(4130),
    Row<ReturnFalse>(7020),
    Row<ReturnFalse>(7021),
    Row<ReturnFalse>(12520),
    Row<ReturnZeroVector, Selection::Reset>(4106),
};

// The stubs of some games only.
constexpr NativeRow StubTable[] = {
    NoEffectRow(4100, LaterGames),
    NoEffectRow(15857, LaterGames),
    NoEffectRow(16206, Game0),
    DropRow(18000, Game1),
    DropRow(18001, Game1),
    DropRow(18002, Game1),
    DropRow(4206, Game2),
    DropRow(13025, Game2),
    Row<IgnoreTwoValues>(4201, Game2),
    Row<IgnoreTwoValues>(4202, Game2),
    Row<IgnoreTwoValues>(4203, Game2),
    Row<IgnoreTwoValues>(4205, Game2),
    Row<ReturnFalse>(8038, Game2),
    Row<ReturnFalse>(8073, Game2),
    // The third game's 18003 is a sound native of its own.
    Row<IgnoreString>(18003, Game0 | Game1),
};

} // namespace

// The table is a constant at namespace scope, so its rows outlive whoever holds the result.
NativeRows EarlyStubRows() {
    return EarlyStubTable;
}

// Kept apart from the early rows because these depend on the game: 18003, for instance, is a stub
// in two games only.
NativeRows StubRows() {
    return StubTable;
}

} // namespace Engine::AI::Natives
