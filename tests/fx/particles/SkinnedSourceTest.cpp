// Particle systems that follow a skinned source emit from and stay on its skinned positions: a source
// whose one bone is turned by 90 degrees about z carries its triangle from x >= 1 to x <= 0, and the
// particles stuck to it lie there; a source without bones keeps its own positions, and re-anchoring with
// the skinned flag places stuck particles on the skinned triangle.
#include "fx/Particles.h"
#include "fx/particles/Emit.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/EffectsPassKit.h"
#include "support/InterpolationKit.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
namespace R = Engine::Resource;
using vur::ziz::GameObject;

// 1.0f with the vertex number in its low bits.
constexpr std::uint32_t WeightOne = 0x3F800000;

struct SkinnedSource {
    explicit SkinnedSource(bool bones = true) {
        mesh.vertexCount = 3;
        mesh.positions = {1, 0, 0, 2, 0, 0, 1, 1, 0};
        mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        mesh.positionIndices = {0, 1, 2};
        mesh.elements.push_back({0, 0, 3});
        if (bones) {
            mesh.bones = std::make_unique<R::BoneTable>();
            R::BoneTable::Bone bone;
            bone.id = 0;
            bone.words = {WeightOne, WeightOne | 1, WeightOne | 2};
            mesh.bones->bones.push_back(bone);
        }
        source = &interpolation.BoneSource(1);
        // Bone 0 turned by 90 degrees about z: (x, y) becomes (-y, x).
        Engine::World::TransformValue& turned = source->childTransforms[0];
        turned.matrix.SetTranslation({0, 0, 0});
        turned.matrix.SetAxis(0, {0, 1, 0});
        turned.matrix.SetAxis(1, {-1, 0, 0});
        turned.flags = {0, 1, 0};
        source->flagWord |= 0x4000 | 0x2000;
        source->visual = Engine::World::Objects::NewObjectVisual();
        source->visual->graphicTree = &mesh;
        // A system that emits from the mesh (shape 6) and sticks its particles to the triangles.
        const P::SpawnContext spawn =
            SpawnContextBuilder{1}.Shape(6, 0.0f).Timing({0, 0, 10, 10, 1, 1}).Sizes(1, 1, 1, 1).Build();
        definition =
            &DefinitionBuilder{64}.Spawn(spawn).Rate(600.0f).FlagBytes({P::FlagByte::Emitting}).Build();
        system = &ShowParticles(world.Object(0x4000 | 0x2000).Enter(), *definition);
    }
    // Whether every live particle lies on the turned triangle (x <= 0, y near 1 or above) or on the own one
    // (x near 1 or above); the barycentric bytes sum to a hair below 1.
    bool AllOn(bool turned) const {
        const auto runtime = P::GetRuntime(system);
        if (!runtime)
            return false;
        bool any = false;
        for (const auto& instance : runtime->instances)
            for (std::uint32_t i = 0; i < instance->slots.count; ++i) {
                const Engine::Math::Vec3 p = instance->slots.At(i).position;
                any = true;
                if (turned ? (p.x > 1e-4f || p.y < 0.95f) : p.x < 0.95f)
                    return false;
            }
        return any;
    }

    R::MeshRecord mesh; // outlives the objects
    WorldBuilder world;
    InterpolationKit interpolation{world};
    RandomStateScope seed{7};
    ParticlePoolScope pool;
    InstanceIdScope ids;
    MainLoopGuard loop{true};
    GameObject* source = nullptr;
    GameObject* system = nullptr;
    P::Definition* definition = nullptr;
};

TEST(SkinnedSourceTest, AFollowSourceSystemsParticlesLieOnTheTurnedTriangle) {
    SkinnedSource s;
    BindParticles(*s.source, *s.system, true);
    // A slow system steps every other pass: the second places what both emitted.
    for (int i = 0; i < 2; ++i)
        RunEffectsPass({&s.world.World()});
    ASSERT_GT(LiveParticles(*s.system), 0u);
    EXPECT_TRUE(s.AllOn(true));
}

TEST(SkinnedSourceTest, WithoutFollowSourceOrWithoutBonesTheMeshsOwnPositionsServe) {
    {
        SkinnedSource s;
        BindParticles(*s.source, *s.system, false);
        RunEffectsPass({&s.world.World()});
        ASSERT_GT(LiveParticles(*s.system), 0u);
        EXPECT_TRUE(s.AllOn(false)) << "not following the source";
    }
    {
        SkinnedSource s(false);
        BindParticles(*s.source, *s.system, true);
        for (int i = 0; i < 2; ++i)
            RunEffectsPass({&s.world.World()});
        ASSERT_GT(LiveParticles(*s.system), 0u);
        EXPECT_TRUE(s.AllOn(false)) << "a source without bones";
    }
}

TEST(SkinnedSourceTest, SkinnedPositionsServeOnlyWhenTheyHoldTheMeshsVertices) {
    SkinnedSource s;
    std::vector<float> storage;
    const std::span<const float> skinned = P::SkinnedEmissionPositions(s.source, &s.mesh, storage);
    ASSERT_EQ(skinned.size(), 9u);
    EXPECT_NEAR(skinned[0], 0.0f, 1e-6f);
    EXPECT_NEAR(skinned[1], 1.0f, 1e-6f);
    s.mesh.positions.pop_back(); // short of the vertex count: neither list serves
    EXPECT_TRUE(P::SkinnedEmissionPositions(s.source, &s.mesh, storage).empty());
    EXPECT_TRUE(P::SkinnedEmissionPositions(nullptr, nullptr, storage).empty());
}

// Re-anchoring the stuck particles (native 8456, the dissolve): with the skinned flag on the skinned
// triangle, without it on the mesh's own.
TEST(SkinnedSourceTest, ReanchoringWithTheSkinnedFlagPlacesStuckParticlesOnTheSkinnedTriangle) {
    for (const bool skinned : {true, false}) {
        SkinnedSource s;
        BindParticles(*s.source, *s.system, false);
        RunEffectsPass({&s.world.World()});
        ASSERT_GT(LiveParticles(*s.system), 0u);
        s.definition->sourceHandle = P::MakeSourceHandle(s.source);
        const auto runtime = P::GetRuntime(s.system);
        for (const auto& instance : runtime->instances)
            for (std::uint32_t i = 0; i < instance->slots.count; ++i) {
                P::Particle& p = instance->slots.At(i);
                p.onMesh = 1; // at the middle of the triangle
                p.meshPart = 0;
                p.meshTriangle = 0;
                p.barycentric[0] = p.barycentric[1] = p.barycentric[2] = 85;
            }
        P::RebindParticles(*s.definition, runtime, skinned);
        EXPECT_TRUE(s.AllOn(skinned)) << skinned;
    }
}

} // namespace
