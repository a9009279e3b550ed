/*
 * Gives scripts direct access to single fields of an object's AI properties. One template makes a
 * handler per field from its offset and type word, and all handlers share the same lookup from
 * stack item to object. They push a reference instead of a copy, so a script's assignment lands in
 * the object itself.
 */
#include "ai/natives/PropertyAccessors.h"
#include "ai/natives/Rows.h"

#include "ai/machine/Fatal.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/StackOps.h"
#include "world/objects/ObjectRegistry.h"

#include <cstddef>

namespace Engine::AI::Natives {
namespace {

using namespace StackOps;
using vur::ziz::AiProperties;

// The object a property accessor's argument names: the item's target read as an object token, with the
// symbolic values resolved; fatal when no registry slot holds an object for it.
AiProperties& PropertiesOf(Node* node) {
    const Taken taken = Take();
    const std::uint32_t token = ResolveObjectRef(ReadWord(Access(taken.item, 4)));
    vur::ziz::GameObject* object = World::Objects::FromToken(token);
    // The dereference below relies on the fatal error not returning.
    if (!object)
        FatalVMError(AuxiliaryTableNumber, node->b, node, "property of an unknown object");
    return object->aiProperties;
}

// The offset and the type word are independent parameters, so a row has to pair each field with
// the type it really holds; the compiler does not check this.
template <std::size_t Offset, std::uint16_t FieldType> Node* Property(Node* node) {
    AiProperties& properties = PropertiesOf(node);
    std::uint8_t* field = reinterpret_cast<std::uint8_t*>(&properties) + Offset;
    // The size passed runs from the field to the end of the struct, not just over the field: at
    // offset 8 of a 64-byte struct it would be 56.
    PushRef(FieldType, field, static_cast<std::uint32_t>(sizeof(AiProperties) - Offset));
    return node + 1;
}

constexpr NativeRow AccessorTable[] = {
    {550, LaterGames, Property<offsetof(AiProperties, int1), Type::Int>},
    {551, AllGames, Property<offsetof(AiProperties, int3), Type::Int>},
    {552, AllGames, Property<offsetof(AiProperties, int4), Type::Int>},
    {553, AllGames, Property<offsetof(AiProperties, float6), Type::Float>},
    {554, AllGames, Property<offsetof(AiProperties, float7), Type::Float>},
    {555, LaterGames, Property<offsetof(AiProperties, vector8), Type::Vec3>},
    {556, LaterGames, Property<offsetof(AiProperties, vector9), Type::Vec3>},
    {557, LaterGames, Property<offsetof(AiProperties, object10), Type::ObjectRef>},
    {558, LaterGames, Property<offsetof(AiProperties, object11), Type::ObjectRef>},
    {563, LaterGames, Property<offsetof(AiProperties, int5), Type::Int>},
};

} // namespace

// The span points at a constant array with static lifetime, so it stays valid after the return.
NativeRows PropertyAccessorRows() {
    return AccessorTable;
}

} // namespace Engine::AI::Natives
