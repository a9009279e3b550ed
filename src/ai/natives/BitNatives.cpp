/*
 * Changes, tests and searches 32-bit words inside script variables, through views that carry their
 * own bounds. The bit natives share HasBit, ChangeBit and BitOf, so a bit number outside the view
 * is harmless. SelectBitArray keeps a view in selectedBits for the selected-bit natives called
 * later. That view points straight into variable storage, so ForgetSelectedBitArray has to run
 * while a released instance still holds its variables. BitTable ties the functions to their ids.
 */
#include "ai/natives/BitNatives.h"

#include "ai/instances/Instance.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/Rows.h"

namespace Engine::AI::Natives {
namespace {

using Words = RefArray<std::uint32_t>;

// The array 10517 selected, with the bytes it may reach and the instance that was running.
struct SelectedBits {
    std::uint8_t* at = nullptr;
    std::uint32_t count = 0;
    const Instance* owner = nullptr;
};
SelectedBits selectedBits;

bool HasBit(const Words& bits, std::int32_t bit) {
    return bit >= 0 && bits.Has(bit >> 5);
}

// A positive how sets the bit, a negative one clears it and 0 toggles it. Bit 37 gives word 1 and
// mask 0x20.
void ChangeBit(const Words& bits, std::int32_t bit, int how) {
    if (!HasBit(bits, bit))
        return;
    const auto word = static_cast<std::uint32_t>(bit >> 5);
    const std::uint32_t mask = 1u << (bit & 31);
    const std::uint32_t v = bits.Get(word);
    bits.Set(word, how > 0 ? v | mask : (how < 0 ? v & ~mask : v ^ mask));
}

std::int32_t BitOf(const Words& bits, std::int32_t bit) {
    return HasBit(bits, bit) && (bits.Get(static_cast<std::uint32_t>(bit >> 5)) >> (bit & 31) & 1u) != 0;
}

// The first of count elements equal to the value's 32 bits, or -1.
std::int32_t FindValueInArray(Words array, std::int32_t count, RawWord value) {
    for (std::int32_t i = 0; i < count && array.Has(i); ++i)
        if (array.Get(static_cast<std::uint32_t>(i)) == value.bits)
            return i;
    return -1;
}

// The int parameter rounds a float before the search, whereas FindValueInArray compares the
// float's own bits.
std::int32_t FindIntInArray(Words array, std::int32_t count, std::int32_t value) {
    return FindValueInArray(array, count, {static_cast<std::uint32_t>(value)});
}

std::int32_t FindMaskedInArray(Words array, std::int32_t count, std::int32_t mask, std::int32_t value) {
    // The value itself is not masked: with mask 0x0F, a value of 0x12 is never found.
    for (std::int32_t i = 0; i < count && array.Has(i); ++i)
        if ((array.Get(static_cast<std::uint32_t>(i)) & static_cast<std::uint32_t>(mask)) ==
            static_cast<std::uint32_t>(value))
            return i;
    return -1;
}

void SetBit(Words bits, std::int32_t bit) {
    ChangeBit(bits, bit, 1);
}
void ClearBit(Words bits, std::int32_t bit) {
    ChangeBit(bits, bit, -1);
}
void ToggleBit(Words bits, std::int32_t bit) {
    ChangeBit(bits, bit, 0);
}
std::int32_t TestBit(Words bits, std::int32_t bit) {
    return BitOf(bits, bit);
}

// Bits first..last set (or cleared); both ends must lie inside the variable.
template <bool Set> void ChangeBitRange(Words bits, std::int32_t first, std::int32_t last) {
    if (!HasBit(bits, first) || !HasBit(bits, last))
        return;
    const auto firstWord = static_cast<std::uint32_t>(first >> 5);
    const auto lastWord = static_cast<std::uint32_t>(last >> 5);
    // The masks keep the bits from first upwards and up to last. Bits 5 to 7 give 0xFFFFFFE0 &
    // 0xFF = 0xE0 in one word; bits 30 to 65 give 0xC0000000 in word 0 and 0x3 in word 2, and the
    // loop fills word 1.
    const std::uint32_t low = ~0u << (first & 31);
    const std::uint32_t high = ~0u >> (31 - (last & 31));
    const auto apply = [&](std::uint32_t word, std::uint32_t mask) {
        const std::uint32_t v = bits.Get(word);
        bits.Set(word, Set ? v | mask : v & ~mask);
    };
    if (firstWord == lastWord) {
        apply(firstWord, low & high);
        return;
    }
    apply(firstWord, low);
    apply(lastWord, high);
    for (std::uint32_t w = firstWord + 1; w < lastWord; ++w)
        bits.Set(w, Set ? ~0u : 0u);
}

// The listed bits: All stops with 0 at the first mismatch and needs one comparison; Any stops with 1 at
// the first match.
template <bool All>
std::int32_t ListedBits(Words bits, Words ids, Words expected, std::int32_t count, std::int32_t skipId) {
    bool compared = false;
    for (std::int32_t i = 0; i < count && ids.Has(i) && expected.Has(i); ++i) {
        const auto id = static_cast<std::int32_t>(ids.Get(static_cast<std::uint32_t>(i)));
        if (id == skipId)
            continue;
        compared = true;
        // An id outside the variable reads as clear, so it matches an expected 0. Any non-zero
        // expected value means set.
        const bool matches = (BitOf(bits, id) != 0) == (expected.Get(static_cast<std::uint32_t>(i)) != 0);
        if (All && !matches)
            return 0;
        if (!All && matches)
            return 1;
    }
    // An empty list, or one with every id skipped, gives 0 in both forms.
    return All && compared;
}

// Each condition: 0 ignored, below 10000 the bit set, above 10000 bit c - 10000 clear, 10000 holds.
std::int32_t CheckBitConditions(Words bits, std::int32_t c1, std::int32_t c2, std::int32_t c3,
                                std::int32_t c4) {
    for (const std::int32_t c : {c1, c2, c3, c4}) {
        if (c == 0 || c == 10000)
            continue;
        // 10005 asks for bit 5 to be clear. A bit outside the variable fails a set condition and
        // passes a clear one.
        if (c < 10000 ? !BitOf(bits, c) : BitOf(bits, c - 10000))
            return 0;
    }
    return 1;
}

void SelectBitArray(Words bits) {
    selectedBits = {bits.at, bits.count, Regs.worldA};
}

// Rebuilds the view from the stored selection. With nothing selected the count is 0, so changes do
// nothing and tests give 0.
Words SelectedArray() {
    return {selectedBits.at, selectedBits.count, selectedBits.count * 4u};
}

void SetSelectedBit(std::int32_t bit) {
    ChangeBit(SelectedArray(), bit, 1);
}
void ClearSelectedBit(std::int32_t bit) {
    ChangeBit(SelectedArray(), bit, -1);
}
std::int32_t TestSelectedBit(std::int32_t bit) {
    return BitOf(SelectedArray(), bit);
}

// ExtractBits alone has a pure row, because the other natives reach a script variable or
// selectedBits.
constexpr NativeRow BitTable[] = {
    Row<FindValueInArray>(10506),
    Row<FindIntInArray>(10523),
    Row<FindIntInArray>(10525),
    Row<FindMaskedInArray>(10524),
    Row<SetBit>(10507),
    Row<ClearBit>(10508),
    Row<ToggleBit>(10512),
    Row<TestBit>(10511),
    Row<ChangeBitRange<true>>(10509),
    Row<ChangeBitRange<false>>(10510),
    Row<ListedBits<true>>(10513),
    Row<ListedBits<false>>(10514),
    Row<CheckBitConditions>(10515),
    Row<SelectBitArray>(10517),
    Row<SetSelectedBit>(10518),
    Row<ClearSelectedBit>(10519),
    Row<TestSelectedBit>(10520),
    PureRow<ExtractBits>(10522),
};

} // namespace

std::int32_t ExtractBits(std::int32_t value, std::int32_t shift, std::int32_t count) {
    const auto bits = static_cast<std::uint32_t>(value);
    const auto s = static_cast<std::uint32_t>(shift) & 31u;
    // The sum is taken in 64 bits so that large arguments cannot overflow. For value 0xABC, shift
    // 4 and count 4, end is 8: the mask keeps 0xBC and the shift leaves 0xB. From 32 up no mask is
    // needed, and 1u << end would be undefined.
    const std::int64_t end = static_cast<std::int64_t>(shift) + count;
    if (end < 32) {
        // A negative end clears every bit.
        const std::uint32_t kept = end <= 0 ? 0u : bits & ((1u << end) - 1u);
        return static_cast<std::int32_t>(kept >> s);
    }
    return static_cast<std::int32_t>(bits >> s);
}

void ForgetSelectedBitArray(const Instance* instance) {
    if (!instance)
        return;
    const std::uint8_t* begin = instance->liveVariables.data();
    const std::uint8_t* end = begin + instance->liveVariables.size();
    // Both tests are needed, since the array may lie in the variables of an instance other than
    // the one that was running when it was selected.
    if (selectedBits.owner == instance || (selectedBits.at >= begin && selectedBits.at < end))
        selectedBits = {};
}

void ClearSelectedBitArray() {
    selectedBits = {};
}

bool HasSelectedBitArray() {
    return selectedBits.at != nullptr;
}

NativeRows BitRows() {
    return BitTable;
}

} // namespace Engine::AI::Natives
