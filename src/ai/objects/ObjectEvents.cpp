#include "ai/objects/ObjectEvents.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/LoadedResources.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/hooks/ScriptHooks.h"
#include "ai/instances/Instance.h"
#include "ai/machine/CallArguments.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Machine.h"
#include "ai/machine/Node.h"
#include "ai/machine/Registers.h"
#include "core/AppState.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <memory>

namespace Engine::AI {
namespace {

using vur::ziz::GameObject;
namespace Objects = World::Objects;

// The script that event 3 must not reach in the third game while its object is excluded.
constexpr std::uint32_t ExcludedSettleModel = 0x66038DDF;

std::size_t HandlerCount(const VariableSet& set) {
    return std::min<std::size_t>(set.handlers.size(), set.handlerCount);
}

// Event 5 leaves the once flag alone when event 4 is the one that will start the object: it has a
// handler for 4, it has no listeners, or its first used listener entry for 4 or 5 is for 4.
bool Event4StartsObject(const Instance& instance, const VariableSet& set) {
    if (HandlerCount(set) > 4 && set.handlers[4])
        return true;
    if (instance.listeners.empty())
        return true;
    for (const Listener& entry : instance.listeners)
        if (entry.handlerKey != 0 && (entry.eventIndex == 4 || entry.eventIndex == 5))
            return entry.eventIndex == 4;
    return false;
}

enum class Delivery { Refused, Plain, Guarded };

// Which events an object takes, by its removed state (bit 22) and its once flag.
Delivery Filter(GameObject& object, Instance& instance, const VariableSet& set, std::int32_t event,
                int game) {
    if (object.state.removed) {
        switch (event) {
        case 6:
            return object.activatedOnce ? Delivery::Plain : Delivery::Refused;
        case 8:
            return Delivery::Plain;
        case 9:
            return game != 0 ? Delivery::Plain : Delivery::Refused;
        case 12:
            return game == 2 ? Delivery::Guarded : Delivery::Refused;
        default:
            return Delivery::Refused;
        }
    }
    switch (event) {
    case 4:
        if (object.activatedOnce)
            return Delivery::Refused;
        object.activatedOnce = 1;
        return Delivery::Guarded;
    case 5:
        if (object.activatedOnce)
            return Delivery::Refused;
        if (!Event4StartsObject(instance, set))
            object.activatedOnce = 1;
        return Delivery::Plain;
    case 7:
        if (game != 0)
            instance.pendingEvent11 = 0;
        return Delivery::Plain;
    case 0:
    case 1:
    case 12:
        return Delivery::Guarded;
    default:
        return Delivery::Plain;
    }
}

} // namespace

RegisterGuard::RegisterGuard()
    : currentObject_(Regs.currentObject), worldA_(Regs.worldA), valueCount_(Regs.valueCount),
      localsHighWater_(Regs.localsHighWater), codeBlock_(Regs.codeBlock), resumeSlot_(Regs.resumeSlot),
      localsBase_(Regs.localsBase), arenaTop_(Regs.arenaTop) {}

RegisterGuard::~RegisterGuard() {
    Regs.currentObject = currentObject_;
    Regs.selectedObject = currentObject_;
    Regs.worldA = worldA_;
    Regs.worldB = worldA_;
    Regs.valueCount = valueCount_;
    Regs.localsHighWater = localsHighWater_;
    Regs.codeBlock = codeBlock_;
    Regs.resumeSlot = resumeSlot_;
    Regs.localsBase = localsBase_;
    Regs.arenaTop = arenaTop_;
}

GameObject* ListenerObject(const Listener& entry) {
    if (entry.objectToken == 0 || !entry.object)
        return nullptr;
    return Objects::FromToken(entry.objectToken) == entry.object ? entry.object : nullptr;
}

int RunFunctionOnInstance(Instance* instance, GameObject* object, CodeBlock* block, bool nested) {
    if (!nested) {
        Regs.argCount = 0;
        Regs.argBytes = 0;
    }
    Regs.currentObject = object;
    Regs.selectedObject = object;
    Regs.worldA = instance;
    Regs.worldB = instance;
    // The resume slot lives only for this run: a yield inside an event run is not kept.
    Node* resume = block && !block->nodes.empty() ? block->nodes.data() : nullptr;
    return RunNodes(block, &resume, Regs.localsBase, Regs.arenaTop, nested);
}

bool SendObjectEvent(GameObject* object, std::int32_t event, bool nested) {
    if (!ScriptEventGate().load() || !object || event < 0 || !object->animation.aiEnabled)
        return false;
    Instance* instance = object->aiInstance;
    if (!instance || !instance->model || !instance->model->variableSet)
        return false;
    const VariableSet& set = *instance->model->variableSet;
    const int game = Core::CurrentGame();
    if (game == 2 && event == 3 && object->state.excluded && IsResource(instance->model, ExcludedSettleModel))
        return false;
    const std::size_t handlers = HandlerCount(set);
    if ((handlers == 0 && instance->listeners.empty()) || !object->eventsEnabled)
        return false;
    const Delivery delivery = Filter(*object, *instance, set, event, game);
    if (delivery == Delivery::Refused)
        return false;
    const bool guarded = delivery == Delivery::Guarded;
    std::shared_ptr<GameObject> keep;
    if (guarded) {
        keep = Objects::SharedFromPointer(object);
        if (!keep)
            return false;
    }
    // The walk below stops once the registry no longer holds the object under this token (its members
    // are gone then), or, for a guarded event, once it is no longer live, or once it runs another instance.
    const std::uint32_t token = Objects::TokenOf(object);
    const auto stillHolds = [&] {
        return Objects::FromToken(token) == object && (!guarded || Objects::IsLive(object)) &&
               object->aiInstance == instance;
    };

    {
        RegisterGuard registers;
        const auto index = static_cast<std::size_t>(event);
        if (index < handlers && set.handlers[index])
            RunFunctionOnInstance(instance, object, set.handlers[index], nested);

        // Handlers may change the list: its length is read again before every entry, once the object is
        // known to still hold the instance. A handler that killed a copy or unloaded the object (its own
        // or a listener's) ends the walk there, since the instance and its list are gone; a loaded object
        // that was only retired stays registered and its listeners still hear the event.
        for (std::size_t i = 0;; ++i) {
            if (!stillHolds())
                return true;
            if (i >= instance->listeners.size())
                break;
            const Listener entry = instance->listeners[i];
            if (entry.handlerKey == 0 || entry.eventIndex != static_cast<std::uint32_t>(event))
                continue;
            GameObject* listener = ListenerObject(entry);
            if (!listener)
                continue;
            std::shared_ptr<GameObject> keepListener;
            if (guarded) {
                keepListener = Objects::SharedFromPointer(listener);
                if (!keepListener)
                    continue;
            }
            Instance* listening = listener->animation.aiEnabled ? listener->aiInstance : nullptr;
            if (!listening || !listening->loader)
                continue;
            if (CodeBlock* block = LoadedCodeBlock(*listening->loader, entry.handlerKey))
                RunFunctionOnInstance(listening, listener, block, nested);
        }
    }

    if (game == 1 && event == 4 && stillHolds())
        Hooks::AfterEvent4(*instance);
    return true;
}

void SendBindingBreakEvent(GameObject* other, std::uint32_t selfToken) {
    const std::int32_t count = Regs.argCount;
    const std::int32_t bytes = Regs.argBytes;
    AddCallArgument(&selfToken, Type::ObjectRef);
    if (!SendObjectEvent(other, 12, true)) {
        Regs.argCount = count;
        Regs.argBytes = bytes;
    }
}

} // namespace Engine::AI
