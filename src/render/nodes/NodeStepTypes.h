// The per-type steps of the node stage: what one fixed step does to a node's own state. Each takes the
// step's length dt; where dt is not above 0 or not finite a step changes nothing.
#pragma once

#include "render/nodes/RenderManagerNode.h"

namespace vur::ziz::NodeSteps {

// What the stage sees the world through.
struct ViewInput {
    Engine::Math::Transform::Value frame;
    Engine::Math::Transform::Flags flags;
    float fov = 0.0f;
};

bool Usable(float dt);
// The point count a jagged beam keeps: held to 0..16383, then the nearer of the 2^k - 1 around it (a tie
// takes the larger).
std::int32_t RoundPointCount(std::int32_t count);
// False when the beam has outlived its duration.
bool JaggedBeam(Type2Params& beam, float dt);
// True when the flare must go now (its fade-out has ended).
bool Flare(FlareCommon& flare, const GameObject& owner, bool followsOwner, float dt, const ViewInput& view);
void Sprites(Type6Params& sprites, float dt);
// False when its time is up or its point went behind the camera.
bool Segment(Type8Params& segment, float dt, const ViewInput& view);
// False once emission has ended and no particle is left.
bool Streaks(Type9Params& streaks, float dt);
void Grid(Type12Params& grid, float dt);
void RayBurst(Type18Params& burst, float dt, const ViewInput& view);
// False once the glyphs' time has run out.
bool Glyphs(Type19Params& glyphs, float dt);
void SlotFlashes(NodeSlotPanel& panel, float dt, int game);

} // namespace vur::ziz::NodeSteps
