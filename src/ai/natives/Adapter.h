// Typed natives: a plain function of typed parameters and one result, wrapped by Native<Fn, P> into the
// handler form the tables hold. The adapter applies the selection policy, takes the parameters off the
// value stack last pushed first (so they read in push order), calls the function and pushes its result.
//
//   std::int32_t ExtractBits(std::int32_t value, std::int32_t shift, std::int32_t count);
//   Row<ExtractBits, Selection::Untouched>(10522)
//
// Parameter types: std::int32_t (rounded from a float), float (widened from an int), bool (an int, non-zero
// is true), RawWord (an int's 32 bits, unconverted), Math::Vec3 (the 12 bytes the item points at), Key (a
// 32-bit resource key, taken as an int), ObjectArg (a token resolved to an object), Text (a string), Ref<T>
// (a script variable of int, float or vec3), RefArray<T> (the variable as an array of T, bounded by the
// bytes the item may reach), AnyArg (the raw item), Dropped (an item dropped unread), and Selected (not
// taken: the selection as it stood on entry). Results: void, std::int32_t, float, Math::Vec3, Key (a track
// function reference), ObjectRef, Text.
#pragma once

#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeRow.h"
#include "ai/objects/ObjectLookups.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Engine::AI {
struct Instance;
}

namespace Engine::AI::Natives {

// Reset: the selection goes back to the running pair before the arguments are taken. Untouched: a
// selection made for this native stays standing for the next one. Either way Selected holds the pair as
// it stood on entry.
enum class Selection : std::uint8_t { Reset, Untouched };

// The type index of a track function reference.
inline constexpr std::uint16_t TrackRefType = 5;

struct Key {
    std::uint32_t value = 0;
};
struct ObjectArg {
    std::uint32_t token = 0;
    vur::ziz::GameObject* object = nullptr;
};
struct ObjectRef {
    std::uint32_t token = 0;
};
struct Text {
    const char* text = nullptr;
};
struct Selected {
    Instance* instance = nullptr;
    vur::ziz::GameObject* object = nullptr;
};
// An item taken and dropped unread.
struct Dropped {};
// A string-table reference: the table's key and a string index; key 0xFFFFFFFF is the empty text.
struct StringRef {
    std::uint32_t key = 0xFFFFFFFFu;
    std::uint32_t index = 0;
};
// An int whose 32 bits are taken as they are (a float is not rounded).
struct RawWord {
    std::uint32_t bits = 0;
};
// A raw item as it was on the stack: its type and a copy of its value.
struct AnyArg {
    std::uint16_t type = 0;
    std::uint8_t bytes[LargestValue] = {};
};

// A script variable of one value.
template <class T> struct Ref {
    std::uint8_t* at = nullptr;
    T Get() const {
        T v;
        std::memcpy(&v, at, sizeof(T));
        return v;
    }
    void Set(const T& v) const { std::memcpy(at, &v, sizeof(T)); }
};

// A script variable seen as an array of T: count elements lie inside the variable.
template <class T> struct RefArray {
    std::uint8_t* at = nullptr;
    std::uint32_t count = 0;
    std::uint32_t room = 0; // bytes the variable holds from at
    bool Has(std::int64_t i) const { return i >= 0 && i < count; }
    T Get(std::uint32_t i) const {
        T v;
        std::memcpy(&v, at + i * sizeof(T), sizeof(T));
        return v;
    }
    void Set(std::uint32_t i, const T& v) const { std::memcpy(at + i * sizeof(T), &v, sizeof(T)); }
};

namespace Adapt {

template <class T> struct Arg;

// In line, the conversions of TakeInt and TakeFloat: a float rounded for an int, an int widened for a
// float, any other item's 32 bits as they are.
template <> struct Arg<std::int32_t> {
    static constexpr const char* word = "int";
    static std::int32_t Read(std::uint16_t type, std::uint32_t bits) {
        return type == Type::Float ? RoundToInt32(AsFloat(bits)) : static_cast<std::int32_t>(bits);
    }
    static std::int32_t Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        return Read(taken.item.type, StackOps::ReadWord(taken.slot));
    }
};
template <> struct Arg<float> {
    static constexpr const char* word = "float";
    static float Read(std::uint16_t type, std::uint32_t bits) {
        return type == Type::Int ? Widen(static_cast<std::int32_t>(bits)) : AsFloat(bits);
    }
    static float Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        return Read(taken.item.type, StackOps::ReadWord(taken.slot));
    }
};
template <> struct Arg<bool> {
    static constexpr const char* word = "bool";
    static bool Read(std::uint16_t type, std::uint32_t bits) {
        return Arg<std::int32_t>::Read(type, bits) != 0;
    }
    static bool Take(const Selected&) { return TakeInt() != 0; }
};
template <> struct Arg<Key> {
    static constexpr const char* word = "key";
    static Key Take(const Selected&) { return {static_cast<std::uint32_t>(TakeInt())}; }
};
template <> struct Arg<ObjectArg> {
    static constexpr const char* word = "object";
    static ObjectArg Take(const Selected&) {
        const auto token = static_cast<std::uint32_t>(TakeInt());
        return {token, ObjectFromToken(token)};
    }
};
template <> struct Arg<RawWord> {
    static constexpr const char* word = "int";
    static RawWord Read(std::uint16_t, std::uint32_t bits) { return {bits}; }
    static RawWord Take(const Selected&) { return {StackOps::ReadWord(StackOps::Take().slot)}; }
};
template <> struct Arg<Text> {
    static constexpr const char* word = "string";
    static Text Take(const Selected&) { return {TakeString()}; }
};
template <> struct Arg<Math::Vec3> {
    static constexpr const char* word = "vec3";
    static Math::Vec3 Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        Math::Vec3 v;
        std::memcpy(&v, StackOps::Access(taken.item, 12), 12);
        return v;
    }
};
template <> struct Arg<Selected> {
    static constexpr const char* word = nullptr;
    static Selected Take(const Selected& entry) { return entry; }
};
template <> struct Arg<AnyArg> {
    static constexpr const char* word = "any";
    static AnyArg Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        AnyArg any;
        any.type = taken.item.type;
        std::memcpy(any.bytes, taken.slot, SlotBytes);
        return any;
    }
};
template <> struct Arg<Dropped> {
    static constexpr const char* word = "any";
    static Dropped Take(const Selected&) {
        StackOps::Drop(1);
        return {};
    }
};
template <> struct Arg<StringRef> {
    static constexpr const char* word = "pair";
    static StringRef Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        return {StackOps::ReadWord(taken.slot), StackOps::ReadWord(taken.slot + 4)};
    }
};
template <class T> struct RefWord;
template <> struct RefWord<std::int32_t> { static constexpr const char* word = "ref int"; };
template <> struct RefWord<float> { static constexpr const char* word = "ref float"; };
template <> struct RefWord<Math::Vec3> { static constexpr const char* word = "ref vec3"; };
template <class T> struct Arg<Ref<T>> {
    static constexpr const char* word = RefWord<T>::word;
    static Ref<T> Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        return {StackOps::Access(taken.item, sizeof(T))};
    }
};
// An array of ints is typed; any other array takes a variable of any type.
template <class T> struct RefArrayWord { static constexpr const char* word = "ref any"; };
template <> struct RefArrayWord<std::int32_t> { static constexpr const char* word = "ref int"; };
template <> struct RefArrayWord<Math::Vec3> { static constexpr const char* word = "ref vec3"; };
template <class T> struct Arg<RefArray<T>> {
    static constexpr const char* word = RefArrayWord<T>::word;
    static RefArray<T> Take(const Selected&) {
        const StackOps::Taken taken = StackOps::Take();
        return {taken.item.value, static_cast<std::uint32_t>(taken.item.room / sizeof(T)), taken.item.room};
    }
};

template <class R> struct Result;
template <> struct Result<void> { static constexpr const char* word = ""; };
template <> struct Result<std::int32_t> {
    static constexpr const char* word = "int";
    static void Push(std::int32_t v) { StackOps::PushWord(Type::Int, static_cast<std::uint32_t>(v)); }
};
template <> struct Result<float> {
    static constexpr const char* word = "float";
    static void Push(float v) { StackOps::PushWord(Type::Float, BitsOf(v)); }
};
template <> struct Result<Math::Vec3> {
    static constexpr const char* word = "vec3";
    static void Push(const Math::Vec3& v) { StackOps::PushPlain(Type::Vec3, &v); }
};
template <> struct Result<Key> {
    static constexpr const char* word = "key";
    static void Push(Key v) { StackOps::PushWord(TrackRefType, v.value); }
};
template <> struct Result<ObjectRef> {
    static constexpr const char* word = "object";
    static void Push(ObjectRef v) { StackOps::PushWord(Type::ObjectRef, v.token); }
};
template <> struct Result<Text> {
    static constexpr const char* word = "string";
    static void Push(Text v) { PushPointerToken(v.text); }
};

template <> struct Result<StringRef> {
    static constexpr const char* word = "pair";
    static void Push(StringRef v) { StackOps::PushPlain(Type::StringRef, &v); }
};

template <class F> struct Traits;
template <class R, class... A> struct Traits<R (*)(A...)> {
    using ResultType = R;
    using Args = std::tuple<std::remove_cvref_t<A>...>;
    static constexpr const char* words[] = {Arg<std::remove_cvref_t<A>>::word..., nullptr};
    static constexpr NativeSignature signature{words, sizeof...(A), Result<R>::word};
};

// Takes the elements I-1 down to 0: the last parameter is the top item.
template <std::size_t I, class Tuple> inline void TakeDown(Tuple& args, const Selected& entry) {
    if constexpr (I > 0) {
        using T = std::tuple_element_t<I - 1, Tuple>;
        std::get<I - 1>(args) = Arg<T>::Take(entry);
        TakeDown<I - 1>(args, entry);
    }
}

} // namespace Adapt

inline void ResetSelection() {
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
}

template <auto Fn, Selection P> Node* Native(Node* node);

namespace Adapt {

// The parameter types a native may read in place from its stack slots: words converted as they are taken.
template <class T>
inline constexpr bool InPlaceWord = std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
                                    std::is_same_v<T, bool> || std::is_same_v<T, RawWord>;
template <class F> inline constexpr bool AllInPlace = false;
template <class R, class... A>
inline constexpr bool AllInPlace<R (*)(A...)> = (InPlaceWord<std::remove_cvref_t<A>> && ...);
template <class F> inline constexpr std::uint8_t ParameterCount = 0;
template <class R, class... A> inline constexpr std::uint8_t ParameterCount<R (*)(A...)> = sizeof...(A);

// Calls Fn with its parameters read from the items and slots they were taken from (the last parameter is
// the top one). Every parameter is read before Fn runs, so the slots may already count as free.
template <auto Fn, class R, class... A, std::size_t... I>
[[gnu::always_inline]] inline R CallInPlace(R (*)(A...), [[maybe_unused]] const ValueItem* items,
                                            [[maybe_unused]] const std::uint8_t* slots,
                                            std::index_sequence<I...>) {
    return Fn(Arg<std::remove_cvref_t<A>>::Read(items[I].type, StackOps::ReadWord(slots + SlotBytes * I))...);
}

} // namespace Adapt

// A native of word parameters only reads them where they lie, taken off the stack just before the call as
// the general way takes them: the same values, conversions and stack for the native. A stack short of them
// goes the general way, which reports the fault as it always has.
template <auto Fn, Selection P> Node* InPlaceNative(Node* node) {
    using T = Adapt::Traits<decltype(Fn)>;
    constexpr std::int32_t n = Adapt::ParameterCount<decltype(Fn)>;
    if (Regs.valueCount < n || Regs.arenaTop < SlotBytes * n || Regs.arenaTop > ValueAreaBytes) [[unlikely]]
        return Native<Fn, P>(node);
    if constexpr (P == Selection::Reset)
        ResetSelection();
    Regs.valueCount -= n;
    Regs.arenaTop -= SlotBytes * n;
    const ValueItem* items = Stack.items + Regs.valueCount;
    const std::uint8_t* slots = Stack.area + Regs.arenaTop;
    constexpr auto order = std::make_index_sequence<static_cast<std::size_t>(n)>();
    if constexpr (std::is_void_v<typename T::ResultType>)
        Adapt::CallInPlace<Fn>(Fn, items, slots, order);
    else
        Adapt::Result<typename T::ResultType>::Push(Adapt::CallInPlace<Fn>(Fn, items, slots, order));
    return node + 1;
}

template <auto Fn, Selection P> Node* Native(Node* node) {
    using T = Adapt::Traits<decltype(Fn)>;
    const Selected entry{Regs.worldB, Regs.selectedObject};
    if constexpr (P == Selection::Reset)
        ResetSelection();
    typename T::Args args;
    Adapt::TakeDown<std::tuple_size_v<typename T::Args>>(args, entry);
    if constexpr (std::is_void_v<typename T::ResultType>)
        std::apply(Fn, args);
    else
        Adapt::Result<typename T::ResultType>::Push(std::apply(Fn, args));
    return node + 1;
}

// The handler of a typed native: in place when every parameter is a word.
template <auto Fn, Selection P> constexpr Handler NativeHandler() {
    if constexpr (Adapt::AllInPlace<decltype(Fn)>)
        return &InPlaceNative<Fn, P>;
    else
        return &Native<Fn, P>;
}

// The row of a typed native, with its signature.
template <auto Fn, Selection P = Selection::Untouched>
constexpr NativeRow Row(std::uint16_t id, std::uint8_t games = AllGames) {
    return {id, games, NativeHandler<Fn, P>(), &Adapt::Traits<decltype(Fn)>::signature};
}

// A native that sends events inside the running script: a handler may kill or unload the object whose
// script runs the native, and that object's instance goes with it. The script then stops at the native with
// a Halt, as it does when it kills its own object; a status the native gives itself is passed on.
template <Handler H> Node* HaltsWhenRunnerGoes(Node* node) {
    const std::uint32_t runner = RunningObjectToken();
    Node* next = H(node);
    if (runner != 0 && !IsStatus(next) && !LiveUnderToken(runner)) [[unlikely]]
        return StatusResult(Status::Halt);
    return next;
}

// The row of a typed native that sends events (above).
template <auto Fn, Selection P = Selection::Untouched>
constexpr NativeRow EventRow(std::uint16_t id, std::uint8_t games = AllGames) {
    NativeRow row = Row<Fn, P>(id, games);
    row.handler = &HaltsWhenRunnerGoes<NativeHandler<Fn, P>()>;
    return row;
}

// The row of a pure native: a function of its word parameters alone, with an int or float result, that
// touches nothing else (no variable, object, script, code, handler table or selection). The machine's
// in-line steps call it in place, without leaving their loop.
template <auto Fn> constexpr NativeRow PureRow(std::uint16_t id, std::uint8_t games = AllGames) {
    using R = typename Adapt::Traits<decltype(Fn)>::ResultType;
    static_assert(Adapt::AllInPlace<decltype(Fn)> &&
                      (std::is_same_v<R, std::int32_t> || std::is_same_v<R, float>),
                  "a pure native takes words and gives an int or a float");
    NativeRow row = Row<Fn>(id, games);
    row.pureTakes = Adapt::ParameterCount<decltype(Fn)>;
    return row;
}
// The row of a hand-written handler.
constexpr NativeRow HandRow(std::uint16_t id, Handler handler, std::uint8_t games = AllGames) {
    return {id, games, handler, nullptr};
}
// The row of a hand-written handler that sends events (HaltsWhenRunnerGoes).
template <Handler H> constexpr NativeRow EventHandRow(std::uint16_t id, std::uint8_t games = AllGames) {
    return HandRow(id, &HaltsWhenRunnerGoes<H>, games);
}

} // namespace Engine::AI::Natives
