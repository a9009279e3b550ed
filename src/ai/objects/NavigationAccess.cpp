/*
 * Fills the Navigation::ScriptMachine service table with four functions, so that calls made
 * through it reach this machine's stack, type codes, local array lengths and instance variables.
 * The functions are thin adapters between the two sides' types, and the bindings take effect once
 * InstallNavigationAccess has run.
 */
#include "ai/objects/NavigationAccess.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/StackOps.h"
#include "ai/machine/ValueTypes.h"
#include "navigation/ScriptMachineAccess.h"
#include "resources/GameResourceLoader.h"

#include <vector>

namespace Engine::AI {
namespace {

namespace Machine = Navigation::ScriptMachine;

bool TakeTopItem(Machine::StackItem& item) {
    const StackOps::Taken taken = StackOps::Take();
    item = {taken.item.type, taken.item.value};
    return true;
}

std::uint16_t TypeCodeOfIndex(std::uint16_t typeIndex) {
    return TypeCode(typeIndex);
}

std::int32_t LocalLength(const Node* node, const void* address, std::uint16_t typeIndex) {
    return LocalArrayLength(node, address, typeIndex);
}

// Each instance's live variables, described by its model's variable set (type indexes once the model is
// prepared).
void ForEachVariableBlock(Resource::GameResourceLoader& loader,
                          const std::function<void(const Machine::VariableBlock&)>& visit) {
    std::vector<Machine::VariableDescriptor> descriptors;
    for (const auto& instance : loader.Owned<Instance>()) {
        const Model* model = instance->model;
        const VariableSet* set = model ? model->variableSet : nullptr;
        // An instance without a model, a variable set or live variables is passed over, so visit
        // never gets an empty variable buffer.
        if (!set || instance->liveVariables.empty())
            continue;
        // One vector serves every instance; clear() keeps its capacity for the next set.
        descriptors.clear();
        for (const VariableDescriptor& d : set->descriptors)
            descriptors.push_back({d.offset, d.countWord, d.type, model->prepared != 0});
        // These pointers lead into the shared vector, refilled for the next instance, and the
        // instance's own buffer, so visit must use them before it returns.
        visit({descriptors.data(), descriptors.size(), instance->liveVariables.data(),
               instance->liveVariables.size()});
    }
}

} // namespace

void InstallNavigationAccess() {
    Machine::Services& services = Machine::InstalledServices();
    services.takeTopItem = TakeTopItem;
    services.typeCode = TypeCodeOfIndex;
    services.localArrayLength = LocalLength;
    services.forEachVariableBlock = ForEachVariableBlock;
}

} // namespace Engine::AI
