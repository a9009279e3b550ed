// Private copies of track states, for a spawned object that plays on from where its template stood
// without touching the template's states.
//
//   CopyObjectTrackStates(copy, templateObject);                    // its single or main-layer states
//   copy.animationValues = CopyModelInstanceState(t.animationValues);  // its values record and set
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackState;

// A new registered state (the next id) with the channel states and plain fields of `from` and the same
// set, which gains no use.
TrackState* CopyTrackState(const TrackState& from);

// A new animation values record holding a copy of the record's channel states and plain fields and a deep
// copy of its set (DeepCopyChannelSet), owned as CreateModelInstanceState's is, so that
// ReleaseObjectAnimationValues frees it. A record without a set gets an empty set of its own; null gives
// what CreateModelInstanceState gives.
TrackState* CopyModelInstanceState(const TrackState* from);

// Destroys the copy's own track states and replaces them by private copies of the template's, each use
// taken as its owner gives it back on release: without slots, the single track state, which takes a use
// of its set; with slots, the main layer's states (eight for a group, else one), whose sets the slots
// hold. The copy's mode is the template's (it shares the template's slots or has none).
void CopyObjectTrackStates(vur::ziz::GameObject& copy, const vur::ziz::GameObject& templateObject);

} // namespace Engine::Animation
