// Playing animation sets on an object's main layer: binding an entry to the layer, seeking the object's
// current set by time, playing the sequence of entries within a step (repeats, leftover time carried over
// entry ends, loop-back and stop, deferred requests, the frozen cross-fade), and mixing the object's
// layers and overlays into its final pose.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct AnimationSet;
struct AnimationSetEntry;

// Where a time falls in a set's sequence: the entry, its repeat, the time inside that repeat and how
// often the sequence wrapped to its loop target.
struct SequencePosition {
    std::uint8_t entry = 0;
    std::uint32_t repeat = 0;
    float time = 0.0f;
    std::uint32_t wraps = 0;
};
// Walks the set's entries from the first by t seconds. Past the end of a set without loop target, the
// position is the end of the last entry's last repeat; a loop target at or beyond the entry count loops
// to the last entry; a loop of length 0 stops at the last entry like a set without loop target. The set
// must have entries.
SequencePosition WalkAnimationSet(const AnimationSet& set, float t);

// Binds the main layer's states to the entry's channel sets (a group of eight with the object's group
// switch); false when the object has no main state.
bool BindMainLayerToEntry(vur::ziz::GameObject& object, const AnimationSetEntry& entry, bool reset, bool keep,
                          bool skipIfSame);
// Positions the object's current animation set at t seconds.
void SeekAnimationSet(vur::ziz::GameObject& object, float t);

// One step of the main layer over the stepping context's step time.
void PlayMainLayer(vur::ziz::GameObject& object);
// Advances the sequence after the main layer reached its end; false when the sequence does not continue.
bool AdvanceSequence(vur::ziz::GameObject& object, bool backward);

// Composes the object's enabled layers and fading overlays bone by bone; nothing for null or an object
// without a skeleton.
void MixObjectLayers(vur::ziz::GameObject* object);

} // namespace Engine::Animation
