#include "ai/instances/Tracks.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/Model.h"
#include "ai/hooks/ScriptHooks.h"
#include "ai/instances/Instance.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Registers.h"
#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "resources/GameResourceLoader.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI {
namespace {

using vur::ziz::GameObject;
namespace Objects = World::Objects;

void ResetRunRegisters(int track) {
    Regs.localsBase = 0;
    Regs.arenaTop = 0;
    Regs.valueCount = 0;
    Regs.argBytes = 0;
    Regs.argCount = 0;
    Regs.callDepth = 0;
    Regs.localsHighWater = 0;
    Regs.track = track;
}

Node* FirstNode(CodeBlock* block) {
    return block && !block->nodes.empty() ? block->nodes.data() : nullptr;
}

// The block a track's run resumes in: the track's function, unless a native re-pointed the track during a
// run that then yielded. Such a run goes on in the function it was running, which the loader still holds,
// and the track starts in its new function only when a run ends other than by yielding.
CodeBlock* ResumeBlock(const Instance& instance, std::size_t track) {
    CodeBlock* function = instance.tracks[track];
    const Node* node = instance.resume[track];
    if (!function || !node || IsStatus(node) || function->Holds(node))
        return function;
    const Resource::GameResourceLoader* loader =
        instance.loader ? instance.loader : Resource::GameResourceLoader::Instance();
    if (loader)
        for (const auto& block : loader->Owned<CodeBlock>())
            if (block->Holds(node))
                return block.get();
    return function; // the interpreter reports a resume node that lies in no block
}

// Event 11 to the first listener registered for it. False when its handler killed or unloaded the
// running object that holds the instance: the instance is gone then and nothing of it may be touched.
bool SendPendingEvent11(Instance& instance) {
    const GameObject* running = Objects::FromToken(Objects::TokenOf(Regs.currentObject));
    const std::uint32_t token = running && running->aiInstance == &instance ? Objects::TokenOf(running) : 0;
    for (const Listener& entry : instance.listeners)
        if (entry.eventIndex == 11) {
            SendObjectEvent(ListenerObject(entry), 11, false);
            break;
        }
    if (token != 0) {
        const GameObject* after = Objects::FromToken(token);
        if (!after || after->aiInstance != &instance)
            return false;
    }
    instance.pendingEvent11 = 0;
    return true;
}

} // namespace

bool RunInstanceTracks(Instance* instance) {
    if (!MachineIsSetUp())
        SetUpMachine();
    if (!instance || !instance->model || instance->model->disabled)
        return true;
    Regs.worldA = instance;
    Regs.worldB = instance;
    Regs.timeStep = Core::Clock::Data().gameFrameDelta;
    const bool laterGame = Core::CurrentGame() != 0;

    // Observations still held when the run finishes early are dropped without being called.
    Hooks::ObservationList observations;
    int track = 0;
    while (track < TrackCount) {
        ResetRunRegisters(track);
        const auto i = static_cast<std::size_t>(track);
        float& timer = instance->timers[i];
        if (timer > 0.0f) {
            timer -= Regs.timeStep;
            if (timer < 0.0f)
                timer = 0.0f;
        }
        if (track == 2 && laterGame && instance->pendingEvent11 && !SendPendingEvent11(*instance))
            return true;
        if (!(timer <= 0.0f) || !instance->tracks[i]) {
            ++track;
            continue;
        }
        CodeBlock* block = ResumeBlock(*instance, i);
        Hooks::GatherObservations(*instance, observations);
        const int status = RunNodes(block, &instance->resume[i], 0, 0, false);
        if (status == Status::Halt)
            return true;
        if (status != Status::Yield) {
            // The function the track holds now: a native of the run may have replaced it.
            instance->resume[i] = FirstNode(instance->tracks[i]);
            if (status == Status::Abort)
                return false;
        }
        for (std::unique_ptr<Hooks::Observation>& observation : observations)
            if (observation) {
                observation->Notify(*instance);
                observation.reset();
            }
        if (status == Status::EndStep)
            return true;
        if (status != Status::RerunTrack)
            ++track;
    }
    return true;
}

} // namespace Engine::AI
