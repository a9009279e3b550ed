// Water surfaces (modifier kind 21), their floaters (kind 24) and the per-step water pass.
//
// A surface turns its owner's grid mesh into patches, one per grid cell whose first vertex is not fully
// transparent. Each patch carries a height field that follows a damped wave step driven by ambient
// drops and by the disturbances floaters leave; neighbouring patches exchange their edge values, and
// patches with nothing to do go quiet. Floaters sample the water at one or three points and, in their
// three-point mode, carry their object on the surface.
#pragma once

#include "core/StepPasses.h"
#include "core/math/Vector.h"
#include "fx/particles/Runtime.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::FX::Water {

inline constexpr std::uint32_t SurfaceKind = 21;
inline constexpr std::uint32_t FloaterKind = 24;
inline constexpr std::uint32_t MaxGridPoints = 4096;
inline constexpr std::uint32_t MaxDisturbances = 20;
inline constexpr float DropPeriod = 0.16666f;
inline constexpr double TickSeconds = 1.0 / 30.0;

struct Disturbance {
    float x = 0.0f;
    float y = 0.0f;
    float strength = 0.0f;
};

struct Patch {
    float x0 = 0.0f, x1 = 0.0f;
    float y0 = 0.0f, y1 = 0.0f;
    float h00 = 0.0f, h01 = 0.0f, h10 = 0.0f, h11 = 0.0f;
    // Grid points per row and per column, one ghost point on each side included.
    std::uint32_t N = 0, M = 0;
    std::uint8_t quiet = 1;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<std::uint16_t> indices;
    float cornerPositions[12] = {};
    float cornerNormals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::uint16_t cornerIndices[6] = {0, 1, 2, 2, 1, 3};
    std::vector<float> heights;
    std::vector<float> velocities;
    float dropTimer = 0.0f;
    float activity = 0.0f;
    std::int8_t dropSign = 1;
    Disturbance disturbances[MaxDisturbances];
    std::uint32_t disturbanceCount = 0;

    float& H(std::uint32_t r, std::uint32_t c) { return heights[r * N + c]; }
    float& V(std::uint32_t r, std::uint32_t c) { return velocities[r * N + c]; }
};

struct Surface {
    Surface() = default;
    // A copy takes the parameters and the placement only: it is not built and has no id.
    Surface(const Surface& other);
    Surface& operator=(const Surface&) = delete;

    float damping = 0.975f;
    float waveSpeed = 5.0f;
    float impulseScale = 1.0f;
    float pushScale = 0.8f;
    float dropAmplitude = -0.15f;
    std::uint32_t dropsPerPeriod = 0;
    float nearDistance = 10.0f;
    float farDamping = 0.9f;
    std::uint8_t dropsOnlyNear = 1;
    float farDistance = 0.0f;
    std::uint32_t cellDensity = 700;
    World::TransformValue transform;
    const void* builtFrom = nullptr;
    std::uint8_t built = 0;
    std::uint64_t id = 0;
    double accumulator = 0.0;
    std::uint32_t columns = 0, rows = 0;
    std::vector<std::unique_ptr<Patch>> patches;
};

// The grid a surface is built from: vertex positions (3 floats each) and optional per-vertex colours
// (alpha in the top byte).
struct GridGeometry {
    std::uint32_t vertexCount = 0;
    const float* positions = nullptr;
    std::size_t positionFloats = 0;
    const std::uint32_t* colours = nullptr;
    std::size_t colourCount = 0;
    // Identifies the geometry: a surface built from the same one is kept.
    const void* identity = nullptr;
};

bool ReadSection(Surface& surface, const std::uint8_t*& cursor, const std::uint8_t* end);
// Builds the patches (or keeps them when built from this geometry); sx and sy are the owner's scale
// factors along x and y. True when the surface is built from the geometry.
bool BuildSurface(Surface& surface, const GridGeometry& geometry, float sx = 1.0f, float sy = 1.0f);
void ClearPatches(Surface& surface);
void BuildPatchMesh(Patch& patch);
void RefreshPatchMesh(Patch& patch);
// One wave step of every patch, then the edge exchange.
void SimulateGrid(Surface& surface, float step, const World::TransformValue& owner, const Math::Vec3* camera,
                  bool reversed);
// Samples (sample on) and disturbs the surface at points (3 floats each, world space); pushes hold one
// value per point. The box outputs, when given, take the owner's box placed at its position.
void SampleGrid(Surface& surface, const vur::ziz::GameObject& owner, float* points, float* pushes,
                std::uint32_t count, bool sample, float* boxMin, float* boxMax);
// The built surface of a live object's switched-on kind-21 modifiers with the largest id.
std::shared_ptr<Surface> FindSurface(const vur::ziz::GameObject& object);
// The per-thread drop generator; returns 0 to 0x7FFF.
std::uint32_t NextRandom();
void SeedRandom(std::uint32_t seed);

struct Floater {
    Floater() = default;
    // A copy keeps the settings and the motion state; it has no points yet.
    Floater(const Floater& other);
    Floater& operator=(const Floater&) = delete;

    float pushScale = 1.0f;
    std::uint8_t bobMode = 0;
    float bobAmplitude = 1.0f;
    float bobPeriod = 0.0f;
    std::uint8_t threePoint = 0;
    float drift[3] = {};
    float heightOffset = 0.0f;
    float spinSpeed = 0.0f;
    float tiltRate = 0.005f;
    float heightRetention = 0.8f;
    float slopeFactor = 1.0f;
    float slopeRate = 0.025f;
    float driftRate = 0.1f;
    float velocityRetention = 0.98f;
    float spread = 0.25f;
    std::uint8_t clampToBox = 0;
    std::uint8_t splashRecords = 0;
    std::uint32_t splashParameters[7] = {};
    std::int32_t pendingSplash = 0;
    std::vector<float> points;
    std::vector<float> pushes;
    float bobTimer = 0.0f;
    float velocity[3] = {};
    float tiltNormal[3] = {};
    float spinPhase = 0.0f;
    World::TransformValue restTransform;
};

// What a floater hands to the particle systems it is in: a pusher point of their instances. Its direction
// is the horizontal motion of point 0 (old minus new), its strength the pending splash value, its gain
// point 0's push after sampling, and the seven splash parameters fill radius to wake maximum.
using SplashRecord = FX::Particles::PusherPoint;

bool ReadFloaterSection(Floater& floater, const std::uint8_t*& cursor, const std::uint8_t* end);
// Samples against every surface of every live world, largest id first.
void SampleSurface(float* points, float* pushes, std::uint32_t count, bool sample, float* boxMin,
                   float* boxMax);
void UpdateFloater(Floater& floater, vur::ziz::GameObject& object, vur::ziz::WorldContainer& world,
                   float step);

// Hands a splash record to the particle systems of the world's particle list whose box strictly holds
// it (not in the first game): each instance with fewer than 6 pusher points gets a copy.
void DeliverSplash(vur::ziz::WorldContainer& world, const SplashRecord& record);

// Builds and simulates the water surfaces and moves the floaters of the listed worlds; runs once per
// pass record.
void UpdatePass(Core::WaterPass& pass);

} // namespace Engine::FX::Water
