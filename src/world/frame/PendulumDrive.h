// The per-step drive of a pendulum attachment (modifier kind 22): it swings the object below the object
// it is attached to, under that object's motion and the wind.
#pragma once

#include "world/StepParameters.h"

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct PendulumAttachment;
}

namespace Engine::World::Frame {

// One step; the caller has checked that the step length is finite and not 0, that the object's excluded
// byte is clear and that the object is registered and live.
void DrivePendulumAttachment(Components::PendulumAttachment& payload, vur::ziz::GameObject& object,
                             const StepParameters& step);

} // namespace Engine::World::Frame
