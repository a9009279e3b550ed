/*
 * Creates, resets, steps and releases the track state in which an object plays a channel set of
 * its own. Creation hands the set to the list of loaded sets with one use counted, and release
 * gives that use back before the state is destroyed. Stepping works on the object the running
 * animation pass has current, and lends it to the shared stepping context for the length of the
 * call.
 */
#include "animation/objects/ValueChannels.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/AnimationPass.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <memory>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Animation requests made by value programs wait while the value channels run; the flag is put back on
// every exit.
class DeferRequests {
public:
    // The earlier value is kept instead of assuming 0, so a run nested in another leaves deferral
    // on for the outer one.
    DeferRequests() : kept_(Context().deferral) { Context().deferral = 1; }
    ~DeferRequests() { Context().deferral = kept_; }
    DeferRequests(const DeferRequests&) = delete;
    DeferRequests& operator=(const DeferRequests&) = delete;

private:
    std::int32_t kept_;
};

} // namespace

TrackState* CreateModelInstanceState() {
    auto set = std::make_unique<ChannelSet>();
    set->referenceCount = 1;
    TrackState* state = CreateTrackState();
    state->set = set.get();
    // The list takes ownership while the record keeps a plain pointer, which therefore has to be
    // read before the move empties the local one.
    LoadedChannelSets().push_back(std::move(set));
    return state;
}

void ReleaseObjectAnimationValues(GameObject* object) {
    if (!object || !object->animationValues)
        return;
    TrackState*& state = object->animationValues;
    // The swap frees the vector's storage at once, so it waits until no stepping is under way that
    // could still be using these states.
    if (SteppingCount() == 0)
        std::vector<ChannelState>().swap(state->channelStates);
    ReleaseChannelSet(state->set);
    state->set = nullptr;
    DestroyTrackState(state);
}

void ResetValueChannels(TrackState* record) {
    if (!record || !record->set)
        return;
    const std::size_t count = record->set->channels.size();
    if (count != 0)
        record->channelStates.assign(count, ChannelState{});
    ResetChannelStates(record);
}

void ResetObjectChannelStates(GameObject* object) {
    if (object && (object->flagWord & Flags::AnimationValues))
        ResetValueChannels(object->animationValues);
}

void RunValuePrograms(TrackState* record, const void*) {
    const PassRegisters& registers = Registers();
    GameObject* const object = registers.currentObject;
    if (!registers.running || !TrackState::IsLive(record) || !World::Objects::IsLive(object))
        return;
    // Locals are destroyed in reverse order: the deferral flag goes back first, then the saved
    // stepping state, after the context fields below have served the step.
    SavedStepping saved;
    DeferRequests defer;
    SteppingContext& context = Context();
    context.animatedObject = object;
    context.currentObject = object;
    context.transformTarget = registers.mirroredPose;
    StepTrackState(record, nullptr);
}

} // namespace Engine::Animation
