// The unlockables table of the galleries: per category, the thumbnails and what unlocks them.
#include "menus/Unlocks.h"

#include "core/AppState.h"

#include <stdexcept>

namespace Engine::Menu {
namespace {

// Image keys shared by many items: A is the picture of each third-game video, and all three serve
// the credit lists in BuildTable.
constexpr std::uint32_t A = 0xD900A2E9, E = 0xD900A2EE, F = 0xD900A2F3;

// Consecutive bits in ascending order: first 20 and count 30 give bits 20 to 49.
UnlockCategory Range(std::uint32_t movieKind, std::uint32_t baseKey, std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> bits;
    for (std::uint64_t i = 0; i < count; ++i)
        bits.push_back(first + i);
    return MakeBitItems(movieKind, baseKey, bits);
}

// Item n (from 1) plays movie n of kind 13; items 1 and 9-12 are always open.
UnlockCategory SecondGameVideos() {
    // Both arrays run in item order, so index 0 belongs to item 1. The keys do not simply count
    // up: item 2 has 0xBC00155C, item 7 has 0xBC00155A.
    constexpr std::uint32_t keys[15] = {0xBC001561, 0xBC00155C, 0xBC00155D, 0xBC00155E, 0xBC00155F,
                                        0xBC001560, 0xBC00155A, 0xBC00155B, 0xBC001562, 0xBC001563,
                                        0xBC001564, 0xBC001565, 0xBC001566, 0xBC001567, 0xBC001568};
    // -1 marks an item without an unlock bit. Bits may repeat: items 7, 13, 14 and 15 share bit 60
    // and so open together.
    constexpr int bits[15] = {-1, 55, 56, 57, 58, 59, 60, 61, -1, -1, -1, -1, 60, 60, 60};
    UnlockCategory category{13, {}};
    for (int i = 0; i < 15; ++i) {
        UnlockItem item;
        item.imageKey = keys[i];
        // hasBit has to be tested before bit is used, because 0 is also a real bit number, as in
        // the first list of BuildTable.
        item.hasBit = bits[i] >= 0;
        item.bit = item.hasBit ? static_cast<std::uint64_t>(bits[i]) : 0;
        category.items.push_back(item);
    }
    return category;
}

// These items name their movie file directly and are marked as credit items without setting an
// amount here. All eight show the same picture.
UnlockCategory ThirdGameVideos() {
    UnlockCategory category{13, {}};
    for (const char* movie : {"ARTWORKS\\VIDEOS\\VIDEO06.BIK", "CINE\\V3C_010.BIK", "CINE\\V3C_020.BIK",
                              "CINE\\V3C_030.BIK", "CINE\\V3C_040.BIK", "CINE\\V3C_050.BIK", "CINE\\V3C_060.BIK",
                              "CINE\\V3C_070.BIK"}) {
        UnlockItem item;
        item.imageKey = A;
        item.hasCredits = true;
        item.movie = movie;
        category.items.push_back(std::move(item));
    }
    return category;
}

// Pairs each credit amount with the one image, keeping order and duplicates: {0, 100} with F gives
// {0, F}, {100, F}.
std::vector<std::pair<std::int32_t, std::uint32_t>> SameImage(std::vector<std::int32_t> credits, std::uint32_t image) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> items;
    for (const std::int32_t c : credits)
        items.emplace_back(c, image);
    return items;
}

struct Table {
    std::vector<UnlockCategory> categories; // 0..14, category 3 the second game's
    UnlockCategory thirdGameVideos;
};

Table BuildTable() {
    Table table;
    // The push order is the category number, since UnlockablesCategory indexes this vector
    // directly. Inserting or removing an entry in the middle would shift every category after it,
    // and the lookup's limit of 15 must match the number of entries.
    std::vector<UnlockCategory>& c = table.categories;
    c.push_back(MakeBitItems(10, 0xBC000F99, {0, 2, 8, 5, 7, 9, 11, 12, 10, 17, 19, 15, 16, 14, 18, 3, 6, 4, 1, 13}));
    c.push_back(Range(11, 0xBC00134E, 20, 30));
    // The parentheses matter: they make fifteen items that all hang on bit 61, where braces would
    // make a list of the two bits 15 and 61.
    c.push_back(MakeBitItems(12, 0xBC001578, std::vector<std::uint64_t>(15, 61)));
    c.push_back(SecondGameVideos());
    c.push_back(MakeBitItems(8, 0xBC00040C, {118, 119, 120, 121, 122, 124, 125}));
    c.push_back(MakeBitItems(
        4, 0xBC0003FA, {111, 109, 105, 107, 99, 98, 101, 110, 114, 104, 102, 103, 97, 106, 108, 96, 100, 112}));
    c.push_back(MakeBitItems(7, 0xBC0003DE, {70, 65, 76, 77, 72, 68, 66, 113, 75, 71, 67, 73, 69, 74}));
    c.push_back(MakeBitItems(6, 0xBC0003F2, {90, 86, 84, 88, 87, 91, 89, 85}));
    c.push_back(MakeBitItems(5, 0xBC0003EC, {82, 81, 80, 79, 83, 78}));
    c.push_back(MakeBitItems(9, 0xBC000633, {93, 115, 94, 92, 95}));
    c.push_back(MakeCreditItems("ARTWORKS\\CHAR\\TOVRIN\\CP",
                                {{0, F}, {100, F}, {300, A}, {600, F}, {600, A}, {600, A}, {900, A}, {900, A},
                                 {900, A}, {1200, F}, {1200, E}, {1200, E}, {1500, E}, {1500, A}, {1500, A}}));
    c.push_back(MakeCreditItems("ARTWORKS\\CHAR\\OTHER\\CO",
                                {{0, F}, {100, A}, {300, A}, {600, A}, {600, A}, {600, A}, {900, A}, {900, A},
                                 {900, E}, {1200, E}, {1200, F}, {1200, F}, {1500, A}, {1500, A}, {1500, A}}));
    // This list has 14 amounts, one fewer than the other credit lists.
    c.push_back(MakeCreditItems("ARTWORKS\\ILL\\HLM\\IS",
                                SameImage({0, 100, 300, 300, 300, 600, 600, 900, 900, 1200, 1200, 1500, 1500, 1500}, F)));
    // Shared by categories 13 and 14, which differ only in path and image, so a changed amount
    // moves both.
    const std::vector<std::int32_t> later = {0, 100, 300, 600, 600, 600, 900, 900, 900, 1200, 1200, 1200, 1500, 1500, 1500};
    c.push_back(MakeCreditItems("ARTWORKS\\ILL\\VTH\\IW", SameImage(later, E)));
    c.push_back(MakeCreditItems("ARTWORKS\\ILL\\CLD\\IT", SameImage(later, A)));
    table.thirdGameVideos = ThirdGameVideos();
    return table;
}

} // namespace

const UnlockCategory& UnlockablesCategory(std::uint32_t category) {
    // The number is unsigned, so a negative value converted by a caller becomes huge and is
    // refused here too.
    if (category >= 15)
        throw std::out_of_range("unknown unlockables category");
    // Built once, on the first valid request, and kept until the program ends, so the returned
    // references stay valid.
    static const Table table = BuildTable();
    // The game is checked on each call and not while building, so the one table serves whichever
    // game is current. Category 3 of the vector is left unused in the third game.
    if (category == 3 && Core::CurrentGame() == 2)
        return table.thirdGameVideos;
    return table.categories[category];
}

} // namespace Engine::Menu
