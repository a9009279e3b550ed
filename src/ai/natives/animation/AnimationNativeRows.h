// The rows of the animation natives: what scripts ask of an object's animation (requests, the main
// playback's layers and further playbacks, overlays, animation sets, the value channels' track states,
// the parts animations drive), of its material tree, and small reads of object state with the vector
// arithmetic scripts use. The object natives act on the object selected on entry (registered and live)
// and put the selection back to the running pair first; without such an object nothing changes and the
// row's neutral value is pushed. Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows AnimationRequestRows();
NativeRows AnimationStateRows();
NativeRows AnimationLayerRows();
NativeRows OverlayRows();
NativeRows AnimationSetRows();
NativeRows TrackStateRows();
NativeRows MaterialRows();
NativeRows ObjectReadRows();
NativeRows VectorMathRows();
NativeRows PartRows();

} // namespace Engine::AI::Natives
