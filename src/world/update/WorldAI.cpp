#include "world/update/WorldAI.h"

#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "ai/instances/Tracks.h"
#include "ai/machine/Registers.h"
#include "ai/objects/MessageQueue.h"
#include "animation/objects/AnimationPass.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "world/containers/WorldContainer.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/objects/GameObject.h"

namespace Engine::World {
namespace {

using vur::ziz::GameObject;

void LogDeckMusicTrigger(const GameObject& o) {
    WorldAIState& state = AIPassState();
    if (o.resourceKey != DeckMusicTriggerKey || state.lastLoggedTrigger == &o)
        return;
    const AI::Instance* instance = o.aiInstance;
    const AI::Model* model = instance ? instance->model : nullptr;
    Log::Write(Log::Info,
               Log::Format("Deck music trigger 0x%08X: AI pool entry flags=0x%08X hasRender=%d aiWorld=%d "
                           "model=%d disabled=%u track2=%d resume2=%d",
                           o.resourceKey, o.PackedStateFlags(), o.animation.aiEnabled ? 1 : 0,
                           instance ? 1 : 0, model ? 1 : 0,
                           model ? static_cast<unsigned>(model->disabled) : 0u,
                           instance && instance->tracks[2] ? 1 : 0, instance && instance->resume[2] ? 1 : 0));
    state.lastLoggedTrigger = &o;
}

// Whether the list's own entry may run in this pass.
bool Eligible(const GameObject& o, std::uint8_t due) {
    if (!o.state.active || o.bytes.aiParity != due)
        return false;
    if (o.behaviour.settings[0] && o.bytes.projectedSize == 0)
        return false;
    // The later games let a behaviour's sleep byte hold the object.
    if (Core::CurrentGame() != 0 && (o.flagWord & vur::ziz::ObjectFlags::Behaviour) && o.behaviour.single[1])
        return false;
    return true;
}

// The highest ancestor of o that has not run in this pass, climbing only through objects with the
// hierarchy flag and a parent; o when its parent has run. Parent links that come back to an object end
// the climb at the object met twice.
GameObject* FirstToRun(GameObject* o, std::uint8_t due) {
    if (!o->hierarchyFlag || !o->attachParent)
        return o;
    ParentWalk walk;
    walk.Visit(o);
    GameObject* current = o;
    while (current->hierarchyFlag && current->attachParent && current->attachParent->bytes.aiParity == due) {
        GameObject* above = current->attachParent;
        current = above;
        if (!walk.Visit(above))
            break;
    }
    return current;
}

} // namespace

WorldAIState& AIPassState() {
    static WorldAIState state{0, 0, nullptr, &AI::RunInstanceTracks};
    return state;
}

bool RunWorldAI(vur::ziz::WorldContainer& w) {
    WorldAIState& state = AIPassState();
    ++state.passCounter;
    Animation::Registers().currentObject = nullptr;
    AI::DispatchMessages();

    const std::uint8_t due = w.aiParity;
    const std::uint8_t done = due ? 0 : 1;
    for (std::size_t i = 0; i < w.aiList.size();) {
        const vur::ziz::ObjectEntry entry = w.aiList[i];
        if (!entry.IsValid()) {
            ++i;
            continue;
        }
        GameObject* o = entry.object;
        LogDeckMusicTrigger(*o);
        if (!Eligible(*o, due)) {
            ++i;
            continue;
        }
        GameObject* taken = FirstToRun(o, due);
        taken->bytes.aiParity = done;
        if (taken->animation.aiEnabled && taken->aiInstance) {
            AI::Regs.currentObject = taken;
            AI::Regs.selectedObject = taken;
            if (!taken->state.removed && !state.runTracks(taken->aiInstance))
                break;
        }
        // An ancestor ran first: the same entry comes again, until the entry's object itself runs.
        if (taken == o)
            ++i;
    }
    w.aiParity = done;
    return done != 0;
}

} // namespace Engine::World
