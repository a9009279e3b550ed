/*
 * Holds the move lists as constant data and picks the one to show. A page pairs a text section
 * with an ordered list of entries, and an entry says which text to look up and how it is drawn;
 * the texts themselves are not stored here. The choice depends on the current game and, for the
 * third game, on the player's form. Order matters within a list: the first entry becomes the
 * page's header subtitle, and a description must come right after the move keys it explains.
 */
#include "menus/pages/ComboTables.h"

#include "ai/natives/gamestate/PlayerForm.h"
#include "core/AppState.h"

#include <array>

namespace Engine::Menu {
namespace {

using K = ComboItemKind;

// The id stays 0 and is not used, because ItemText turns to the id only when the name is empty.
constexpr ComboItem Named(std::string_view name, K kind, unsigned index = 0) {
    return ComboItem{name, 0, kind, index};
}
// The empty name is what makes ItemText look this entry up by id.
constexpr ComboItem Id(std::uint32_t id, K kind, unsigned index = 0) {
    return ComboItem{{}, id, kind, index};
}

// These texts are addressed by id instead of by name. In the lists below the first two stand
// together as one pair of keys and description.
constexpr std::uint32_t SecondHandKeys = 0x322F88F0u;
constexpr std::uint32_t SecondHandDescription = 0x83FFD2C2u;
constexpr std::uint32_t WeaponHeading = 0xA0C54CF4u;

// The first and second game.
constexpr ComboItem First1[] = {Named("Sub Title", K::Subtitle),   Named("Red Right Hand", K::Heading),
                                Named("Move Keys", K::MoveKeys),   Named("Description", K::Description),
                                Named("Red Left Hand", K::Heading), Named("Move Keys 2", K::MoveKeys),
                                Named("Description 2", K::Description)};
// The numbered pair comes before the plain one here: names only choose the texts, while the array
// order decides what is drawn first.
constexpr ComboItem First2[] = {Named("Sub Title", K::Subtitle),    Named("Red Left Hand", K::Heading),
                                Named("Move Keys 2", K::MoveKeys),  Named("Description 2", K::Description),
                                Named("Red Acrobatics", K::Heading), Named("Move Keys", K::MoveKeys),
                                Named("Description", K::Description)};
constexpr ComboItem First3[] = {Named("Sub Title", K::Subtitle),     Named("Red Acrobatics", K::Heading),
                                Named("Move Keys", K::MoveKeys),     Named("Description", K::Description),
                                Named("Red Other", K::Heading),      Named("Move Keys 2", K::MoveKeys),
                                Named("Description 2", K::Description)};
constexpr ComboItem First4[] = {Named("Sub Title", K::Subtitle), Named("Red Right Hand", K::Heading),
                                Named("Move Keys", K::MoveKeys), Named("Description", K::Description)};
// Both hands use the same two names, so index 1 marks the second pair. Without it the left hand
// would repeat the right hand's lookups and show the same texts.
constexpr ComboItem First5[] = {Named("Sub Title", K::Subtitle),      Named("Red Right Hand", K::Heading),
                                Named("Move Keys", K::MoveKeys),      Named("Description", K::Description),
                                Named("Red Left Hand", K::Heading),   Named("Move Keys", K::MoveKeys, 1),
                                Named("Description", K::Description, 1)};
constexpr ComboItem First6[] = {Named("Sub Title", K::Subtitle), Named("Red Left Hand", K::Heading),
                                Named("Move Keys", K::MoveKeys), Named("Description", K::Description)};
constexpr ComboItem First7[] = {Named("Sub Title", K::Subtitle),      Named("Red Left Hand", K::Heading),
                                Named("Move Keys", K::MoveKeys),      Named("Description", K::Description),
                                Named("Red Acrobatics", K::Heading),  Named("Move Keys 2", K::MoveKeys),
                                Named("Description 2", K::Description)};
// The 3 is part of the text's name and not a position; this page has a single pair.
constexpr ComboItem First8[] = {Named("Sub Title", K::Subtitle), Named("Red Other", K::Heading),
                                Named("Move Keys 3", K::MoveKeys), Named("Description 3", K::Description)};
// Without a heading the body starts directly with the two columns.
constexpr ComboItem First9[] = {Named("Sub Title", K::Subtitle), Named("Move Keys", K::MoveKeys),
                                Named("Description", K::Description)};
// The subtitle with index 1 comes first and so fills the header, while the one with index 0 is
// drawn inside the body. In the second pair the kind, not the name, decides the column:
// Description 1 is entered as move keys and goes left, and Description 0 goes right.
constexpr ComboItem First10[] = {Named("Sub Title", K::Subtitle, 1),     Named("Move Keys", K::MoveKeys),
                                 Named("Description", K::Description, 2), Named("Sub Title", K::Subtitle),
                                 Named("Description", K::MoveKeys, 1),    Named("Description", K::Description)};

// A row's position is its page index, so P_Combo_10 is at index 9. The array size is the page
// count: with fewer rows than 10 the rest would be blank pages that still count, and
// BuildComboPage reads a first entry from the page it shows.
constexpr std::array<ComboPage, 10> FirstTable = {{{"P_Combo_1", First1},
                                                   {"P_Combo_2", First2},
                                                   {"P_Combo_3", First3},
                                                   {"P_Combo_4", First4},
                                                   {"P_Combo_5", First5},
                                                   {"P_Combo_6", First6},
                                                   {"P_Combo_7", First7},
                                                   {"P_Combo_8", First8},
                                                   {"P_Combo_9", First9},
                                                   {"P_Combo_10", First10}}};

// The third game.
constexpr ComboItem Hands[] = {Named("SubTitle", K::Subtitle),    Named("RightHand", K::Heading),
                               Named("Move Keys", K::MoveKeys),   Named("Description", K::Description),
                               Named("LeftHand", K::Heading),     Id(SecondHandKeys, K::MoveKeys),
                               Id(SecondHandDescription, K::Description)};
// Shared by pages 2, 4 and 5 of the third game and page 4 of its alternate form, so an edit here
// changes all four. Only the section name makes their texts differ.
constexpr ComboItem Weapon[] = {Named("SubTitle", K::Subtitle), Id(WeaponHeading, K::Heading),
                                Named("Move Keys", K::MoveKeys), Named("Description", K::Description)};
constexpr ComboItem Blade[] = {Named("SubTitle", K::Subtitle), Named("Blade", K::Heading),
                               Named("Move Keys", K::MoveKeys), Named("Description", K::Description)};
// Serves the last page of both the third game's table and the alternate form's.
constexpr ComboItem Abilities[] = {Named("SubTitle", K::Subtitle), Named("Abilities", K::Heading),
                                   Named("Move Keys", K::MoveKeys), Named("Description", K::Description)};

constexpr std::array<ComboPage, 7> ThirdTable = {{{"P_Combo_1", Hands},
                                                  {"P_Combo_2", Weapon},
                                                  {"P_Combo_3", Blade},
                                                  {"P_Combo_4", Weapon},
                                                  {"P_Combo_5", Weapon},
                                                  {"P_Combo_6", Hands},
                                                  {"P_Combo_7", Abilities}}};

// The third game's alternate form.
constexpr ComboItem Chaintail[] = {Named("SubTitle", K::Subtitle), Named("Chaintail", K::Heading),
                                   Named("Move Keys", K::MoveKeys), Named("Description", K::Description)};
// The plain names are taken by the blade's pair, so the weapon's pair goes by id; both pairs can
// then live in one section without an index.
constexpr ComboItem BladeAndWeapon[] = {Named("SubTitle", K::Subtitle),      Named("Blade", K::Heading),
                                        Named("Move Keys", K::MoveKeys),     Named("Description", K::Description),
                                        Id(WeaponHeading, K::Heading),       Id(SecondHandKeys, K::MoveKeys),
                                        Id(SecondHandDescription, K::Description)};
constexpr ComboItem BladeAndChaintail[] = {Named("SubTitle", K::Subtitle),      Named("Blade", K::Heading),
                                           Named("Move Keys", K::MoveKeys),     Named("Description", K::Description),
                                           Named("Chaintail", K::Heading),      Id(SecondHandKeys, K::MoveKeys),
                                           Id(SecondHandDescription, K::Description)};

// One page shorter than ThirdTable, so an index does not mean the same page in both: Abilities is
// at index 5 here and at index 6 there.
constexpr std::array<ComboPage, 6> AlternateTable = {{{"P_Combo_1_Dark", Chaintail},
                                                      {"P_Combo_2_Dark", BladeAndWeapon},
                                                      {"P_Combo_3_Dark", BladeAndChaintail},
                                                      {"P_Combo_4_Dark", Weapon},
                                                      {"P_Combo_5_Dark", Chaintail},
                                                      {"P_Combo_6_Dark", Abilities}}};

// The single form value that selects AlternateTable; with any other the third game gets
// ThirdTable.
constexpr int AlternateForm = 1;

} // namespace

// Game and form are read at the time of the call. ComboList keeps the returned span from its
// construction, so a later change of form does not switch the table of an existing page. The span
// views static arrays and stays valid for the whole run.
std::span<const ComboPage> CurrentComboTable() {
    // Games 0 and 1 share this table; the form is not asked for.
    if (Core::CurrentGame() != 2)
        return FirstTable;
    // Arrays of 6 and 7 pages are different types, so both sides are turned into spans to give the
    // conditional one common type.
    return AI::Natives::PlayerForm() == AlternateForm ? std::span<const ComboPage>(AlternateTable)
                                                      : std::span<const ComboPage>(ThirdTable);
}

} // namespace Engine::Menu
