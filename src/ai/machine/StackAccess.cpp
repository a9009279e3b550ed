/*
 * Lets natives take, peek and push typed values on the shared value stack. Takes and peeks convert
 * by the type the item carries and read the copy in its slot; pushes record a type with the value.
 * Since a take removes the top item, arguments come off in the reverse of their push order.
 */
#include "ai/machine/StackAccess.h"

#include "ai/machine/PointerTokens.h"
#include "ai/machine/StackOps.h"
#include "resources/GameResourceLoader.h"

namespace Engine::AI {

using namespace StackOps;

namespace {

// Only a Float is converted: 2.5 gives 2, as ties go to the even integer.
std::int32_t AsInt(std::uint16_t type, const std::uint8_t* slot) {
    const std::uint32_t bits = ReadWord(slot);
    return type == Type::Float ? RoundToInt32(AsFloat(bits)) : static_cast<std::int32_t>(bits);
}

void CheckType(std::uint16_t type) {
    if (type >= TypeCount)
        FatalVMError(NoTable, type, Regs.currentNode, "invalid value type");
}

} // namespace

std::int32_t TakeInt() {
    const Taken taken = Take();
    return AsInt(taken.item.type, taken.slot);
}

float TakeFloat() {
    const Taken taken = Take();
    const std::uint32_t bits = ReadWord(taken.slot);
    return taken.item.type == Type::Int ? Widen(static_cast<std::int32_t>(bits)) : AsFloat(bits);
}

// For a plain value this address is the slot just freed, so it must be used before the next push
// overwrites it.
void* TakeReference() {
    return Take().item.value;
}

const char* TakeString() {
    const Taken taken = Take();
    const std::uint32_t first = ReadWord(taken.slot);
    if (taken.item.type == Type::String)
        return static_cast<const char*>(PointerFromToken(first));
    // Types other than String are read as a pair, the key in the first word and the index in the
    // second.
    if (first == 0xFFFFFFFFu)
        return "";
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    return loader ? loader->FindString(first, ReadWord(taken.slot + 4)) : nullptr;
}

std::int32_t PeekInt(std::int32_t depth) {
    // RequireItems would accept a negative depth, since -1 asks it for 0 items.
    if (depth < 0)
        Underflow();
    RequireItems(depth + 1);
    return AsInt(Item(depth).type, Slot(depth));
}

void PushInt(std::int32_t value) {
    PushWord(Type::Int, static_cast<std::uint32_t>(value));
}

void PushFloat(float value) {
    PushWord(Type::Float, BitsOf(value));
}

void PushValue(const void* value, std::uint16_t type) {
    CheckType(type);
    PushPlain(type, value);
}

void PushReference(void* variable, std::uint16_t type) {
    CheckType(type);
    // The room is the size of one value, 12 bytes for a Vec3, so a checked access beyond it is
    // fatal.
    PushRef(type, static_cast<std::uint8_t*>(variable), CopyBytes(type));
}

void PushPointerToken(const void* pointer) {
    PushWord(Type::String, TokenFromPointer(pointer));
}

} // namespace Engine::AI
