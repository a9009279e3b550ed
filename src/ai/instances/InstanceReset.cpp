/*
 * Puts scripts back to their starting state. A reset first rewinds the tracks, unless the instance
 * is the given world instance, and then copies default values over the live variables, one
 * descriptor at a time. Resetting an object runs this for its script and then resets its animation
 * channels.
 */
#include "ai/code/CodeBlock.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/instances/InstanceVariables.h"
#include "animation/objects/ObjectAnimation.h"
#include "world/objects/GameObject.h"

namespace Engine::AI {

void ResetInstanceVariables(Instance* instance, bool all, const Instance* worldInstance) {
    if (!instance || !instance->model)
        return;
    instance->object.reset();
    const VariableSet* set = instance->model->variableSet;
    const bool isWorld = instance == worldInstance;
    if (!isWorld) {
        for (int i = 0; i < TrackCount; ++i) {
            CodeBlock* block = set ? set->tracks[static_cast<std::size_t>(i)] : nullptr;
            instance->tracks[static_cast<std::size_t>(i)] = block;
            // A track without a block, or with an empty one, gets no node to resume at.
            instance->resume[static_cast<std::size_t>(i)] =
                block && !block->nodes.empty() ? block->nodes.data() : nullptr;
        }
        instance->timers = {};
        instance->pendingEvent11 = 0;
        instance->listeners.clear();
    }
    // The tracks are already reset at this point; without variables there is simply nothing left
    // to copy.
    if (!set || instance->liveVariables.empty())
        return;
    const std::span<const std::uint8_t> defaults = ReadStoredDefaults(*instance);
    // With a null world instance no instance counts as the world's, so everything is copied even
    // when `all` is false. The object reset below relies on this.
    const bool partial = !all && isWorld;
    for (const VariableDescriptor& descriptor : set->descriptors)
        if (!partial || (descriptor.flags & PartialResetFlag))
            CopyVariable(descriptor, defaults, instance->liveVariables);
}

void ResetObjectAIAndAnimation(vur::ziz::GameObject* object) {
    if (!object)
        return;
    if ((object->flagWord & vur::ziz::ObjectFlags::Scripted) && object->animation.aiEnabled &&
        object->aiInstance) {
        // Preparation comes first because the reset copies no variables while the live buffer is
        // empty.
        PrepareInstanceModel(object->aiInstance);
        ResetInstanceVariables(object->aiInstance, false, nullptr);
    }
    // This test stands apart from the one above, so an object without a script still has its
    // channels reset.
    if (object->flagWord & (vur::ziz::ObjectFlags::AnimationValues | vur::ziz::ObjectFlags::Animated))
        Animation::ResetObjectChannelStates(object);
}

} // namespace Engine::AI
