/*
 * Resolves the values scripts use for objects and works on the machine's selection registers.
 * Selecting sets selectedObject and worldB together, and the model test later consumes that
 * selection and puts the current object back. Operands come off the stack, and each handler
 * returns the following node.
 */
#include "ai/natives/ObjectBuiltins.h"
#include "ai/natives/Rows.h"

#include "ai/code/LoadedResources.h"
#include "ai/instances/Instance.h"
#include "ai/machine/StackOps.h"
#include "core/AppState.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI::Operators {

using namespace StackOps;
using vur::ziz::GameObject;
namespace Objects = World::Objects;

Node* SelectObject(Node* node) {
    const std::uint32_t value = ReadWord(Take().slot);
    Instance* world = World::Session().worldScriptInstance;
    GameObject* object = Objects::FromToken(value);
    bool worldChosen = false;
    if (!object && value != 0) {
        void* loaded = LoadedResource(value);
        // The loaded check comes first because a key that loads nothing would otherwise match a
        // null world instance.
        if (loaded && loaded == world)
            worldChosen = true;
        else if (Objects::TokenOf(static_cast<GameObject*>(loaded)) != 0)
            object = static_cast<GameObject*>(loaded);
    }
    if (worldChosen) {
        Regs.worldB = world;
        Regs.selectedObject = nullptr;
    } else if (object) {
        Regs.selectedObject = object;
        // worldB becomes null for an object whose AI is disabled, even if it still has an
        // instance.
        Regs.worldB = object->animation.aiEnabled ? object->aiInstance : nullptr;
    } else {
        Regs.selectedObject = nullptr;
        if (!(Core::CurrentGame() == 2 && value == 0))
            Regs.worldB = nullptr;
    }
    return node + 1;
}

namespace {

// Turns the symbolic values into tokens so that both operands compare alike: with token 40 in
// slot[0], operands 1 and 40 are the same object. Before the third game, 3 passes through as a
// plain token.
std::uint32_t Mapped(std::uint32_t value) {
    if (value == 1)
        return AI::Designated.slot[0];
    if (value == 2)
        return AI::Designated.slot[1];
    if (value == 3 && Core::CurrentGame() == 2)
        return Objects::TokenOf(Regs.currentObject);
    return value;
}

} // namespace

Node* SameObject(Node* node) {
    const std::uint32_t b = Mapped(ReadWord(Take().slot));
    const std::uint32_t a = Mapped(ReadWord(Take().slot));
    PushWord(Type::Int, a == b ? 1u : 0u);
    return node + 1;
}

} // namespace Engine::AI::Operators

namespace Engine::AI::Natives {

using namespace StackOps;

Node* IsObjectModel(Node* node) {
    // The selection is copied before the registers are reset, since the test below needs the old
    // one. The reset happens whatever the result.
    vur::ziz::GameObject* selected = Regs.selectedObject;
    Regs.worldB = Regs.worldA;
    Regs.selectedObject = Regs.currentObject;
    RequireItems(1);
    const void* model = LoadedResource(ReadWord(Slot(0)));
    // A key without a loaded model gives 0, even when the instance's model is null too.
    const bool matches = selected && selected->animation.aiEnabled && selected->aiInstance && model &&
                         selected->aiInstance->model == model;
    // The result overwrites the key in its own slot, so the stack depth stays the same and only
    // the type has to change.
    WriteWord(Slot(0), matches ? 1u : 0u);
    Retype(0, Type::Int);
    return node + 1;
}

namespace {

constexpr NativeRow ObjectBuiltinTable[] = {
    {2054, AllGames, Operators::SelectObject},
    {2230, AllGames, Operators::SameObject},
    {6028, AllGames, IsObjectModel},
};

} // namespace

NativeRows ObjectBuiltinRows() {
    return ObjectBuiltinTable;
}

} // namespace Engine::AI::Natives
