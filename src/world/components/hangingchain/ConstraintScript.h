// The hanging-chain queries and setters that scripts reach through a rider: an object attached to the
// chain's owner. Each finds the chain with ConstraintControllerOf and gives 0 (or does nothing) without
// one; the commands are the controller's own (ConstraintController::ApplyCommand and the others).
#pragma once

#include "core/math/Vector.h"
#include "world/components/hangingchain/ConstraintController.h"

#include <cstdint>

namespace Engine::World::Components {

// Third game: a grab sound started and its release sound is still due. One flag for every chain.
std::uint8_t& ChainGrabSoundPending();

namespace ChainScript {

float MaximumSwingAngle(vur::ziz::GameObject* rider);
float SwingAmplitude(vur::ziz::GameObject* rider);
bool IsTwisting(vur::ziz::GameObject* rider);
float TwistSpeed(vur::ziz::GameObject* rider);
// The angle as a share of the reachable amplitude, signed by the swing's direction.
float SwingPosition(vur::ziz::GameObject* rider);
// Radians per second over the last step, signed like the position.
float SwingSpeed(vur::ziz::GameObject* rider);
bool SwingTurned(vur::ziz::GameObject* rider);
bool IsGrabbedPointStill(vur::ziz::GameObject* rider, float distance);
// Point count times segment length; falls back to the rider's own chain.
float ChainLength(vur::ziz::GameObject* rider);
// Token of the holder of the first point bound to the rider; 0 when none.
std::uint32_t HolderOfRiderPoint(vur::ziz::GameObject* rider);
// 3 when a pinned point lies at or after the rider's point, else 1; 0 without a chain.
int PinnedBelow(vur::ziz::GameObject* rider);
float GrabDistance(vur::ziz::GameObject* rider);
// Places the grabbed point for the step and gives the spot the grab distance away from the owner towards
// it; zero without a grabbed point.
Math::Vec3 GrabbedPointAhead(vur::ziz::GameObject* rider, float dt);

void SetTwistScale(vur::ziz::GameObject* rider, float scale);
void SetMaximumSwingAngle(vur::ziz::GameObject* rider, float angle);
void SetSwingPeriod(vur::ziz::GameObject* rider, float period);
// Moves the stored pivot back along the owner's Y axis from the owner (height unchanged).
void SetPivotBack(vur::ziz::GameObject* rider, float distance);
void PushRiderPoint(vur::ziz::GameObject* rider, const Math::Vec3& force);

} // namespace ChainScript
} // namespace Engine::World::Components
