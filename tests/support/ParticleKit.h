// Particle birth for tests and benchmarks: a seeded random state and an emptied particle pool that are
// put back afterwards, a spawn-context builder that decodes its flag bytes from definition flag words as
// the emission loop does, and a mesh kit (parts, normals, skinned positions). Bones for the bone lookup
// come from GiveBones (support/TetherFixtures.h).
//
//   RandomStateScope seed{12345};
//   ParticlePoolScope pool;                          // every block free; the old mask comes back
//   SpawnContext spawn = SpawnContextBuilder{2}.Shape(4, 1.0f).Speed(0, 1, 2).Timing({0, 0, 1, 2, 0,
//   0}).Build(); MeshKit mesh = MeshKit::Quad(1.0f);              // two triangles in one part, normals up
//   EmissionContext context = mesh.ContextFor(object);
#pragma once

#include "fx/Particles.h"
#include "fx/particles/Spawn.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

// Seeds this thread's random state and puts the old state back.
class RandomStateScope {
public:
    explicit RandomStateScope(std::uint32_t seed);
    ~RandomStateScope();
    RandomStateScope(const RandomStateScope&) = delete;
    RandomStateScope& operator=(const RandomStateScope&) = delete;

private:
    std::uint32_t saved_;
};

// Draws taken from the random state since a point: the steps from one state to another (-1 beyond limit).
int StepsBetween(std::uint32_t from, std::uint32_t to, int limit = 10000);

// The draws a seeded state gives, computed apart from the engine from x = x * 214013 + 2531011:
// r = ((x >> 16) & 0x7FFF) / 32767.
class DrawSequence {
public:
    explicit DrawSequence(std::uint32_t seed) : x_(seed) {}
    int Raw();
    float Next() { return static_cast<float>(Raw()) / 32767.0f; }
    float Between(float a, float b) {
        const float r = Next();
        return a + r * (b - a);
    }
    float Signed() { return 2.0f * Next() - 1.0f; }
    int Taken() const { return taken_; }

private:
    std::uint32_t x_;
    int taken_ = 0;
};
// A state whose next draw is exactly raw (0 to 32767), so that r = raw / 32767.
std::uint32_t SeedForDraw(int raw);

// Frees every block of the particle pool for the test and puts the old mask back at the end.
class ParticlePoolScope {
public:
    ParticlePoolScope();
    ~ParticlePoolScope();
    ParticlePoolScope(const ParticlePoolScope&) = delete;
    ParticlePoolScope& operator=(const ParticlePoolScope&) = delete;

private:
    std::array<std::uint32_t, 15> saved_{};
};

// Keeps a copy of every record of the global particle array and puts it back, for tests that write
// particles straight into the pool.
class ParticleRecordsScope {
public:
    ParticleRecordsScope();
    ~ParticleRecordsScope();
    ParticleRecordsScope(const ParticleRecordsScope&) = delete;
    ParticleRecordsScope& operator=(const ParticleRecordsScope&) = delete;

private:
    std::unique_ptr<Engine::FX::Particles::ParticleArray> saved_;
};

class SpawnContextBuilder {
public:
    // Game 0 reads no extended flag bits and always draws the mesh-normal jitter.
    explicit SpawnContextBuilder(int game = 1);

    SpawnContextBuilder& Shape(int kind, float a, float b = 0.0f, float c = 0.0f);
    SpawnContextBuilder& Offset(float x, float y, float z);
    // Velocity mode with its speed range and angles (the jitter range of mode 4).
    SpawnContextBuilder& Speed(int mode, float minimum, float maximum, float angleA = 0.0f,
                               float angleB = 0.0f);
    SpawnContextBuilder& Sizes(float sizeMin, float sizeMax, float radiusMin, float radiusMax);
    SpawnContextBuilder& EmitterVelocityScale(float scale);
    // Fade-in, life and fade-out minimum and maximum.
    SpawnContextBuilder& Timing(const std::array<float, 6>& t);
    // Rotation range 0 (the particle's own), 1 or 2 (the extra rotations).
    SpawnContextBuilder& Rotation(int which, float angleMin, float angleMax, float spinMin, float spinMax);
    SpawnContextBuilder& Colors(const std::array<std::uint32_t, 4>& minimum,
                                const std::array<std::uint32_t, 4>& maximum);
    // The spawn, step and colour flags decoded from the definition's words and source bytes.
    SpawnContextBuilder& Flags(std::uint32_t primary, std::uint32_t extended = 0, bool followSource = false,
                               bool ownedSource = false);

    Engine::FX::Particles::SpawnContext Build() const { return context_; }

private:
    Engine::FX::Particles::SpawnContext context_;
};

// Puts the global instance-id counter back at the end.
class InstanceIdScope {
public:
    explicit InstanceIdScope(std::uint32_t next = 2);
    ~InstanceIdScope();
    InstanceIdScope(const InstanceIdScope&) = delete;
    InstanceIdScope& operator=(const InstanceIdScope&) = delete;

private:
    std::uint32_t saved_;
};

// A particle-system definition set by named fields only, kept in the loaded graphic objects' list (which
// a WorldBuilder empties):
//   Definition& d = DefinitionBuilder{32}.Rate(10).FlagBytes({FlagByte::BudgetLimited}).Build();
//   ShowParticles(world.Object(0x4000).Enter(), d);
class DefinitionBuilder {
public:
    explicit DefinitionBuilder(std::uint32_t particlesPerInstance = 32);

    DefinitionBuilder& Flags(std::uint32_t primary, std::uint32_t extended = 0);
    DefinitionBuilder& FlagBytes(std::initializer_list<Engine::FX::Particles::FlagByte> on);
    // Base and effective rate.
    DefinitionBuilder& Rate(float perSecond);
    DefinitionBuilder& InstanceLimit(std::uint32_t limit);
    // Shape, timing, motion and colours of a spawn context.
    DefinitionBuilder& Spawn(const Engine::FX::Particles::SpawnContext& spawn);
    Engine::FX::Particles::Definition& Build();

private:
    std::unique_ptr<Engine::FX::Particles::Definition> definition_;
};

// Fills the runtime's first instance with `live` particles placed by place(i) (SpawnDefaults, then the
// callback). More particles than the pool holds (a draw's batch limit is larger) take a second instance
// whose range names the first one's records again (its blocks are the first's: it gives none back).
void SpawnLiveParticles(Engine::FX::Particles::Runtime& runtime, std::uint32_t live,
                        const std::function<void(std::uint32_t, Engine::FX::Particles::Particle&)>& place);

// Makes the object's visual show the definition (a visual record and flag 0x4000 are given when missing).
vur::ziz::GameObject& ShowParticles(vur::ziz::GameObject& object,
                                    Engine::FX::Particles::Definition& definition);

// ShowParticles, then the object's runtime made and reset to the definition (one instance, id 1).
vur::ziz::GameObject& RunParticles(vur::ziz::GameObject& object,
                                   Engine::FX::Particles::Definition& definition);

// A mesh (type-1 graphic object) with its parts by material number, normals and per-vertex values, and
// positions to emit from (its own, or skinned ones set by the test).
class MeshKit {
public:
    using Vec3 = Engine::Math::Vec3;
    struct Part {
        std::uint32_t firstIndex = 0;
        std::uint32_t indexCount = 0;
        std::uint32_t material = 0; // the material number the part draws with
    };

    MeshKit(std::vector<Vec3> vertices, std::vector<Vec3> normals, std::vector<std::uint16_t> indices,
            std::vector<Part> parts);
    // A square of side 2 x half in the z = 0 plane, two triangles in one part, normals (0, 0, 1).
    static MeshKit Quad(float half);

    Engine::Resource::MeshRecord& Mesh() { return *mesh_; }
    // The positions emission reads: the mesh's own until SetSkinned replaces them.
    std::vector<float>& Positions() { return positions_; }
    void SetSkinned(const std::vector<Vec3>& positions);
    // One value (a packed colour) per vertex.
    MeshKit& SetValues(std::vector<std::uint32_t> values);
    // A grid of columns x rows unit squares in the z = 0 plane from the origin, two triangles per square
    // (corners a, b, c and a, c, d, counter-clockwise), normals (0, 0, 1), one part of material 0.
    static MeshKit Grid(int columns, int rows, float side = 1.0f);
    // Emission from this mesh on the object.
    Engine::FX::Particles::EmissionContext ContextFor(vur::ziz::GameObject& source);

private:
    std::unique_ptr<Engine::Resource::MeshRecord> mesh_;
    std::vector<float> positions_;
};

} // namespace Karnwick::Testing
