/*
 * Follows an object through the mesh draw: whether it is drawn now or queued for a later pass,
 * which vertex source it takes, how its positions are deformed and skinned, and which colours and
 * depth state go with it. Small choices are tested as plain functions, mostly over tables; the
 * others draw a kit object through the frame and read the result from the geometry batch, the draw
 * journal, the frame queues or the context's flag words. Queues, settings, journal and mesh cache
 * are shared beyond one test, so tests that change them restore or empty them.
 */
#include "render/dx9/objects/MeshObjectDraw.h"

#include "ObjectDrawSetup.h"
#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "support/ChainDeformationSection.h"
#include "support/MeshObjectKit.h"
#include "support/OptimizedMeshBuilder.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::MeshObjectKit;
using Karnwick::Testing::ObjectDrawSetup;
using Karnwick::Testing::OptimizedMeshBuilder;

// A single triangle as an optimized mesh, consistent as built, so that a case can spoil one thing
// at a time. Kind 1 with stride 36 is unskinned; kind 3 with stride 52 is skinned.
std::shared_ptr<OptimizedMesh> Triangle(std::uint32_t kind = 1, std::uint32_t stride = 36) {
    OptimizedMeshBuilder builder(kind, stride);
    builder.Vertex(0, 0, 0);
    builder.Vertex(1, 0, 0);
    builder.Vertex(1, 1, 0);
    builder.Triangle(0, 1, 2);
    return builder.Build();
}

TEST(Dx9MeshObjectDrawTest, OnlyAConsistentOptimizedMeshIsUsable) {
    struct Case {
        const char* name;
        void (*edit)(OptimizedMesh&);
        bool usable;
    };
    const Case cases[] = {
        {"consistent", [](OptimizedMesh&) {}, true},
        {"no vertices", [](OptimizedMesh& m) { m.vertexCount = 0; }, false},
        {"65537 vertices",
         [](OptimizedMesh& m) {
             // The streams grow with the count, three floats for positions and two for uvs, so
             // that only the count can cause the refusal. 65536 is the most vertices a 16-bit
             // index can tell apart, 0 to 65535.
             m.vertexCount = 65537;
             m.streams.positions.resize(3 * 65537);
             m.streams.textureCoordinates.resize(2 * 65537);
         },
         false},
        {"65536 vertices",
         [](OptimizedMesh& m) {
             m.vertexCount = 65536;
             m.streams.positions.resize(3 * 65536);
             m.streams.textureCoordinates.resize(2 * 65536);
         },
         true},
        {"short positions", [](OptimizedMesh& m) { m.streams.positions.pop_back(); }, false},
        {"short uvs", [](OptimizedMesh& m) { m.streams.textureCoordinates.pop_back(); }, false},
        {"no indices", [](OptimizedMesh& m) { m.indices.clear(); }, false},
        {"a range past the indices",
         [](OptimizedMesh& m) {
             // Starts at 1 and asks for 3, so it would end at 4 while the triangle has 3 indices.
             m.subMeshes = {{0, 1, 3}};
         },
         false},
        {"a range at the end",
         [](OptimizedMesh& m) {
             // The second range starts at 3, one past the last index, and is empty: it ends at 3
             // and reads nothing, so it is allowed.
             m.subMeshes = {{0, 0, 3}, {0, 3, 0}};
         },
         true},
        {"a range of a huge count",
         [](OptimizedMesh& m) {
             // In 32 bits 2 + 0xFFFFFFFF wraps to 1, which would look as if the range fitted; the
             // check must not be taken in by that sum.
             m.subMeshes = {{0, 2, 0xFFFFFFFFu}};
         },
         false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<OptimizedMesh> mesh = Triangle();
        c.edit(*mesh);
        EXPECT_EQ(IsUsableOptimizedMesh(mesh.get()), c.usable) << c.name;
    }
    EXPECT_FALSE(IsUsableOptimizedMesh(nullptr));
    EXPECT_TRUE(IsSkinnedOptimizedMesh(Triangle(3, 52).get()));
    EXPECT_FALSE(IsSkinnedOptimizedMesh(Triangle().get()));
}

TEST(Dx9MeshObjectDrawTest, BoneRowsOnlyForUndeformedSkinnedOptimizedMeshesWithinThePalette) {
    struct Case {
        bool skinnedOptimized, deformed, keeps;
        std::size_t bones;
        SkinningMode mode;
    };
    // Bone rows need the first flag set, both others clear and at most 100 bones; 101 falls back
    // to the processor, as does each single flag turned the other way.
    const Case cases[] = {
        {true, false, false, 40, SkinningMode::BoneRows}, {true, false, false, 100, SkinningMode::BoneRows},
        {true, false, false, 101, SkinningMode::Cpu},     {true, true, false, 40, SkinningMode::Cpu},
        {true, false, true, 40, SkinningMode::Cpu},       {false, false, false, 40, SkinningMode::Cpu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSkinningMode(c.skinnedOptimized, c.deformed, c.keeps, c.bones), c.mode)
            << c.skinnedOptimized << c.deformed << c.keeps << " " << c.bones;
}

TEST(Dx9MeshObjectDrawTest, BoneRowsAreWrittenForBonesWithVerticesOnly) {
    VertexShaderGenerator generator;
    const Engine::Render::DX9::Float4 untouched{-9, -9, -9, -9};
    // A value that none of the bones below would produce, so a slot still holding it was skipped.
    generator.bonePalette.fill(untouched);
    std::vector<Engine::Render::Interpolation::PaletteEntry> palette(3);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i].transform = Engine::World::TransformValue::Identity();
        // Each bone takes three slots, so bone i starts at 3 * i. The translation is in row 3 of
        // the matrix but ends up as the fourth component of the written rows: bone 0 gives (1, 0,
        // 0, 1) at slot 0 and bone 2 gives (1, 0, 0, 3) at slot 6.
        palette[i].transform.matrix.m[3][0] = float(i + 1);
        palette[i].transform.flags = {1, 0, 0};
    }
    Engine::Resource::BoneTable skin;
    skin.bones.resize(2); // bone 2 lies past the record: it counts as moving vertices
    // Bone 0 has a word and counts as moving vertices; bone 1's list stays empty, which is what
    // leaves its slots unwritten.
    skin.bones[0].words = {0x3F800000u};
    generator.keyDirty = false;
    WriteBoneRows(generator, palette, &skin);
    EXPECT_EQ(generator.bonePalette[0], (Engine::Render::DX9::Float4{1, 0, 0, 1}));
    EXPECT_EQ(generator.bonePalette[3], untouched) << "bone 1 moves no vertex";
    EXPECT_EQ(generator.bonePalette[6], (Engine::Render::DX9::Float4{1, 0, 0, 3}));
    EXPECT_EQ(generator.boneCount, 3u);
    EXPECT_TRUE(generator.bonesDirty);
    EXPECT_EQ(generator.pendingKey.skinning, 1);
    EXPECT_TRUE(generator.keyDirty);

    // An empty palette clears the skinned key; one past the program's palette writes no row.
    generator.keyDirty = false;
    WriteBoneRows(generator, {}, &skin);
    EXPECT_EQ(generator.boneCount, 0u);
    EXPECT_EQ(generator.pendingKey.skinning, 0);
    EXPECT_TRUE(generator.keyDirty);
    generator.bonePalette.fill(untouched);
    // One bone more than GpuBoneLimit: the palette is refused, not cut short, so even slot 0 stays
    // untouched.
    std::vector<Engine::Render::Interpolation::PaletteEntry> large(GpuBoneLimit + 1, palette[0]);
    WriteBoneRows(generator, large, nullptr);
    EXPECT_EQ(generator.bonePalette[0], untouched);
    EXPECT_EQ(generator.pendingKey.skinning, 0);
}

// The drawn corners' positions, in draw order.
std::vector<float> DrawnPositions(vur::render::PcRenderContext* context) {
    // The batch holds expanded corners, so a shared vertex appears once for each triangle corner
    // that uses it.
    std::vector<float> out;
    for (const BatchVertex& v : context->geometryBatch.Vertices())
        out.insert(out.end(), {v.position[0], v.position[1], v.position[2]});
    return out;
}

// Expands indexed positions the way the batch holds them, so that expected and drawn lists can be
// compared directly. The indices are not checked: three floats must exist for each vertex they
// name.
std::vector<float> Corners(const std::vector<float>& positions, const std::vector<std::uint16_t>& indices) {
    std::vector<float> out;
    for (std::uint16_t i : indices)
        out.insert(out.end(), {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]});
    return out;
}

TEST(Dx9MeshObjectDrawTest, WavedPositionsAreTheWaveDeformersOwn) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    Engine::FX::WaveDeformation::Snapshot snapshot;
    Engine::FX::WaveDeformation::Deformer wave;
    wave.axisMode = 2;
    wave.frequency = 1.0f;
    wave.amplitude = 0.5f;
    wave.phase = 0.3f;
    snapshot.deformers = {wave};
    // Four vertices of three floats. The expected positions come from the wave code itself, so the
    // test fixes that the draw uses the same result, not what the wave looks like.
    std::vector<float> expected(12);
    ASSERT_TRUE(Engine::FX::WaveDeformation::ApplyToMesh(
        &kit.Object(), &kit.Mesh(), kit.Mesh().positions.data(), 4, {}, expected.data(), &snapshot));
    // If the wave moved nothing, the comparison below would pass with undeformed positions as
    // well.
    ASSERT_NE(expected, kit.Mesh().positions);
    (*setup.frame->Context().self)(&kit.Object(), ObjectEntry::Listed, nullptr, false, &snapshot);
    ASSERT_EQ(setup.Draws().size(), 1u);
    EXPECT_EQ(DrawnPositions(setup.context), Corners(expected, kit.Mesh().positionIndices));

    // Without deformers the mesh's own positions are drawn.
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    EXPECT_EQ(DrawnPositions(setup.context), Corners(kit.Mesh().positions, kit.Mesh().positionIndices));
}

TEST(Dx9MeshObjectDrawTest, TheFirstGamesChainDeformationMovesTheBoundVertices) {
    ObjectDrawSetup setup(0);
    ASSERT_NE(setup.context, nullptr);
    MeshObjectKit kit(setup.world, {0, 10, 0});
    Karnwick::Testing::ChainDeformationSection section;
    section.points = Karnwick::Testing::StraightChain(4, 1.0f);
    section.meshBinding = {{0, 0.0f}, {1, 0.5f}, {2, 0.0f}, {3, 0.0f}};
    Engine::World::ChainDeformation::Deformation& chain =
        Karnwick::Testing::AddChainDeformation(kit.Object(), section);
    kit.RestoreVisual();
    // The displacements differ from one another, so that a vertex moved by the wrong one can show
    // in the comparison.
    chain.displacement[0] = {0.0f, 0.0f, -1.0f};
    chain.displacement[1] = {0.5f, 0.0f, -2.0f};
    chain.displacement[2] = {0.0f, 0.25f, -3.0f};
    std::vector<float> expected;
    ASSERT_TRUE(Engine::World::ChainDeformation::Deform(&kit.Object(), kit.Mesh(), expected, nullptr));
    ASSERT_NE(expected, kit.Mesh().positions);
    setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
    ASSERT_EQ(setup.Draws().size(), 1u);
    EXPECT_EQ(DrawnPositions(setup.context), Corners(expected, kit.Mesh().positionIndices));
}

TEST(Dx9MeshObjectDrawTest, TranslucentObjectsGoToTheSortedPassOrTheWaterPassUnlessThePassDrawsThemItself) {
    struct Case {
        const char* name;
        std::uint32_t materialFlags;
        std::uint32_t sceneFlags;
        bool water, waterEffects;
        std::uint32_t deferralBlock;
        std::size_t sorted, late, draws;
    };
    // Bit 6 (0x40), or bit 7 (0x80) with bit 29 of the visual, puts the object off; bit 10 (0x400)
    // in 0x443 cancels that, as do scene flag 0x4 and a blocking visual. Water that would be put
    // off goes to modifierObjects instead of sorted, and with water effects off it is neither
    // queued nor drawn.
    const Case cases[] = {
        {"opaque", 0x3, 0, false, true, 0, 0, 0, 1},
        {"translucent (bit 6)", 0x43, 0, false, true, 0, 1, 0, 0},
        {"translucent but bit 10", 0x443, 0, false, true, 0, 0, 0, 1},
        {"bit 7 with the visual's bit 29", 0x83, 0, false, true, 0, 1, 0, 0},
        {"a pass that draws translucent objects", 0x43, 0x4, false, true, 0, 0, 0, 1},
        {"a visual that blocks the deferral", 0x43, 0, false, true, 1, 0, 0, 1},
        {"translucent water: the water pass", 0x43, 0, true, true, 0, 0, 1, 0},
        {"translucent water without water effects: nowhere", 0x43, 0, true, false, 0, 0, 0, 0},
        {"opaque water is drawn now", 0x3, 0, true, true, 0, 0, 0, 1},
    };
    const bool effectsWere = Engine::Config::CurrentSettings().video.waterEffectsEnabled;
    for (const Case& c : cases) {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        Engine::Config::CurrentSettings().video.waterEffectsEnabled = c.waterEffects;
        // The queues are not part of this setup; without this the entries of the case before would
        // be counted again.
        WorldFrameQueues().BeginFrame();
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Material().renderFlags = c.materialFlags;
        kit.Object().visual->visualFlags |= 1u << 29;
        kit.Object().visual->parameters.value = c.deferralBlock;
        if (c.water)
            setup.world.WaterSurface(kit.Object(), true);
        setup.context->flagWords.scene = c.sceneFlags;
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        const FrameQueues& queues = WorldFrameQueues();
        EXPECT_EQ(queues.sorted.size(), c.sorted) << c.name;
        ASSERT_EQ(queues.modifierObjects.size(), c.late) << c.name;
        EXPECT_EQ(setup.Draws().size(), c.draws) << c.name;
        if (c.late) {
            EXPECT_EQ(queues.modifierObjects[0].object, &kit.Object());
            // Queued once: a second draw of the same object in the frame is drawn now.
            setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
            EXPECT_EQ(queues.modifierObjects.size(), 1u);
            EXPECT_EQ(setup.Draws().size(), 1u);
        }
    }
    WorldFrameQueues().BeginFrame();
    Engine::Config::CurrentSettings().video.waterEffectsEnabled = effectsWere;
}

} // namespace

namespace {

TEST(Dx9MeshObjectDrawTest, BakedColoursReachTheDrawOrTheRenderersBufferIsZeroed) {
    struct Case {
        const char* name;
        std::uint32_t visualFlags;
        bool baked;
        std::uint32_t overrideCount;
        bool overrideIsBaked;
    };
    // The two flag words differ in bit 6 alone, 0x7F against 0x3F in the low byte.
    const Case cases[] = {
        {"bit 6: the baked colours themselves", 0x0D22517Fu, true, 4, true},
        {"no baked colours: zeroed for the mesh's vertices", 0x0D22513Fu, false, 4, false},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Object().visual->visualFlags = c.visualFlags;
        if (c.baked)
            kit.Object().visual->instances = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
        // A non-zero mark in the renderer's own buffer, so that the zeroing in the second case can
        // be seen.
        setup.context->vertexColours.own[0] = 0xDEADBEEFu;
        std::vector<ObjectDrawRecord> journal;
        std::vector<ObjectDrawRecord>* previous = SetObjectDrawJournal(&journal);
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        SetObjectDrawJournal(previous);
        ASSERT_EQ(journal.size(), 1u) << c.name;
        EXPECT_EQ(journal[0].colourCount, c.baked ? 4u : 0u) << c.name;
        // Bit 5 of the render flags works in reverse: it is set when the object has no baked
        // colours and clear when it has them.
        EXPECT_EQ(setup.context->flagWords.render & 0x20u, c.baked ? 0u : 0x20u) << c.name;
        if (!c.baked)
            EXPECT_EQ(setup.context->vertexColours.own[0], 0u) << c.name;
        // The override is back on the renderer's own colours after the draw.
        EXPECT_EQ(setup.context->vertexColours.override, setup.context->vertexColours.own.data()) << c.name;
    }
}

} // namespace

#include "world/components/framework/Modifier.h"

namespace {

TEST(Dx9MeshObjectDrawTest, TheVertexSourceIsTheUsableOptimizedMeshUnlessEffectsEmitFromTheMesh) {
    struct Case {
        const char* name;
        int game;
        bool effect;
        std::uint32_t effectFlags;
        std::size_t drawnVertices;
    };
    const Case cases[] = {
        {"the optimized mesh", 0, false, 0, 3},
        {"a switched-on effect record: the mesh", 0, true, 0, 4},
        {"a switched-off effect record", 0, true, 1u << 25, 3},
        {"effect records count in the first game only", 1, true, 0, 3},
    };
    for (const Case& c : cases) {
        ObjectDrawSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        OptimizedMeshBuilder builder(1, 36);
        // Three vertices here against four in the kit's mesh, so the journal's float count tells
        // the source: 9 for the optimized mesh, 12 for the mesh.
        builder.Vertex(0, 0, 5);
        builder.Vertex(1, 0, 5);
        builder.Vertex(1, 1, 5);
        builder.Triangle(0, 1, 2);
        kit.Mesh().optimizedGeometry = builder.Build();
        Engine::World::Components::Modifier effect;
        effect.kind = 11;
        effect.flags = c.effectFlags;
        effect.payload = std::make_shared<int>(0);
        // The object holds a bare pointer to this local, which is destroyed before the kit, so the
        // list is cleared after the draw.
        if (c.effect)
            kit.Object().modifiers.push_back(&effect);
        std::vector<ObjectDrawRecord> journal;
        std::vector<ObjectDrawRecord>* previous = SetObjectDrawJournal(&journal);
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        SetObjectDrawJournal(previous);
        kit.Object().modifiers.clear();
        ASSERT_EQ(journal.size(), 1u) << c.name;
        EXPECT_EQ(journal[0].positions.size(), 3 * c.drawnVertices) << c.name;
        // The cache is shared between cases, so geometry and cache are dropped before the next
        // case builds its own mesh.
        kit.Mesh().optimizedGeometry.reset();
        MeshCache::Clear();
    }
}

TEST(Dx9MeshObjectDrawTest, TheVisualsModeTakesTheDepthTestAway) {
    struct Case {
        std::int32_t mode;
        std::uint8_t worldPass;
        bool depthTest;
    };
    // Mode 0 keeps the depth test and mode 1 drops it; mode 2 keeps it only while worldPass is
    // set. Bit 24 of the render flags shows the outcome.
    for (const Case c : {Case{0, 1, true}, Case{1, 1, false}, Case{2, 1, true}, Case{2, 0, false}}) {
        ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        MeshObjectKit kit(setup.world, {0, 10, 0});
        kit.Object().visual->modeA = c.mode;
        setup.context->worldFrame.worldPass = c.worldPass;
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        EXPECT_EQ((setup.context->flagWords.render & (1u << 24)) != 0, c.depthTest)
            << c.mode << " " << int(c.worldPass);
        setup.context->worldFrame.worldPass = 0;
    }
}

} // namespace
