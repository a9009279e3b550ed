#include "animation/ChannelSet.h"

namespace Engine::Animation {

// Idle form until the animation subsystem is built: no channel set is ever made, so none is freed.
void ChannelSet::Destroy(ChannelSet*) {}

} // namespace Engine::Animation
