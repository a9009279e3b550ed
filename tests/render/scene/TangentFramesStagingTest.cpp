// The per-pixel vertices of the older mesh lists: a batch's lit vertices are staged from the mesh's kept
// tangent frames at the positions drawn this frame; a range that gives no frames stages nothing.
#include "render/scene/TangentFramesStaging.h"
#include "render/scene/FrameScratch.h"
#include "resources/GraphicObjects.h"
#include "support/LightKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render;

// A mesh record of the square's lists (its coordinates mirrored on the second triangle when asked).
Engine::Resource::MeshRecord SquareRecord(bool mirrored) {
    const Karnwick::Testing::OwnedTangentMesh square = Karnwick::Testing::SquareMesh(mirrored);
    Engine::Resource::MeshRecord record;
    record.vertexCount = 4;
    record.positions = square.positions;
    record.textureCoordinates = square.uvs;
    record.positionIndices = square.positionIndices;
    record.textureIndices = square.textureIndices;
    return record;
}

// The kept frames are process-wide, keyed by mesh address: a test counts its own from an empty cache and
// leaves it empty.
struct CacheScope {
    CacheScope() { ClearTangentFrameCaches(); }
    ~CacheScope() { ClearTangentFrameCaches(); }
    CacheScope(const CacheScope&) = delete;
    CacheScope& operator=(const CacheScope&) = delete;
};

TEST(TangentFramesStagingTest, ABatchStagesItsLitVerticesAtTheDrawnPositions) {
    CacheScope caches;
    const Engine::Resource::MeshRecord record = SquareRecord(true);
    // The positions drawn this frame: the square lifted by 2 (as a deformation would move it).
    std::vector<float> drawn = record.positions;
    for (std::size_t i = 2; i < drawn.size(); i += 3)
        drawn[i] += 2.0f;
    Scene::FrameScratch scratch;
    for (int pass = 0; pass < 2; ++pass) {
        StageLitVertices(scratch, 0, 6, record, drawn.data(), 4);
        ASSERT_EQ(scratch.tangentStaging.size(), 6u) << "pass " << pass;
        for (std::size_t i = 0; i < 6; ++i) {
            const Scene::StagedTangent& staged = scratch.tangentStaging[i];
            const std::uint32_t p = record.positionIndices[i];
            const std::uint32_t t = record.textureIndices[i];
            EXPECT_EQ(staged.source, p);
            EXPECT_EQ(staged.vertex.position[2], 2.0f) << "index " << i;
            EXPECT_EQ(staged.vertex.position[0], record.positions[3 * p]);
            EXPECT_EQ(staged.vertex.uv[0], record.textureCoordinates[2 * t]);
            EXPECT_NEAR(staged.vertex.normal[2], 1.0f, 1e-5f) << "the frame normal, index " << i;
            EXPECT_NEAR(staged.vertex.tangent[1], 1.0f, 1e-5f)
                << "the binormal (mirror flipped), index " << i;
        }
    }
    EXPECT_EQ(TangentFrameCacheCount(), 1u);
    EXPECT_EQ(TangentFramesOf(&record).RangeCount(), 1u) << "the second batch read the kept frames";
}

TEST(TangentFramesStagingTest, RangesWithoutFramesStageNothing) {
    CacheScope caches;
    struct Case {
        const char* name;
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t drawnVertices;
        std::size_t staged;
    };
    const Engine::Resource::MeshRecord record = SquareRecord(false);
    Engine::Resource::MeshRecord sharedIndices = SquareRecord(false);
    sharedIndices.textureIndices.clear();
    Scene::FrameScratch scratch;
    for (const Case& c : {Case{"one triangle", 3, 3, 4, 3}, Case{"a count below three", 0, 2, 4, 0},
                          Case{"a range past the end", 3, 6, 4, 0}, Case{"fewer drawn positions", 0, 6, 3, 0},
                          Case{"a partial triangle rounded down", 0, 5, 4, 3}}) {
        scratch.tangentStaging.resize(9); // left from an earlier batch
        StageLitVertices(scratch, c.first, c.count, record, record.positions.data(), c.drawnVertices);
        EXPECT_EQ(scratch.tangentStaging.size(), c.staged) << c.name;
    }
    StageLitVertices(scratch, 0, 6, sharedIndices, sharedIndices.positions.data(), 4);
    EXPECT_EQ(scratch.tangentStaging.size(), 6u) << "coordinates indexed by position";
}

} // namespace
