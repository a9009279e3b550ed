// Object shadows and shadow masks on lavapipe with the validation layer watching, over a white floor
// that fills the frame at depth 0.5 and is read back through the F12 capture (every picture written to
// test-images): a receiver under one caster, faded by distance and cut at the projector's frustum; the
// caster alpha test at 0.5 and 0.51; masks of white and black casters with their fade; two early captures
// into one mask; a mask never captured; a late capture seen by the next frame.
#include "CapturedFrameGpuFixture.h"

#include "support/SceneFrameBuilder.h"
#include "support/ShadowPartBuilders.h"

#include <array>
#include <functional>
#include <string>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

constexpr std::uint32_t White = 0xFFFFFFFFu;
constexpr std::uint32_t Black = 0xFF000000u;

// The white floor at depth 0.5 over the whole frame, then the parts the test adds.
Engine::Render::SceneFrameBuilder Floor(std::function<void(Engine::Render::SceneFrame&)> parts) {
    return [parts](Engine::Render::SceneFrame& scene) {
        SceneFrameBuilder builder(scene.width, scene.height);
        builder.Triangles({SceneFrameBuilder::Vertex(-1, -1, 0.5f), SceneFrameBuilder::Vertex(1, -1, 0.5f),
                           SceneFrameBuilder::Vertex(-1, 1, 0.5f), SceneFrameBuilder::Vertex(1, 1, 0.5f)},
                          {0, 1, 2, 2, 1, 3}, {Engine::Render::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
        builder.LastItem().cullMode = 0;
        scene = builder.Take();
        parts(scene);
    };
}

using ShadowPassesGpuTest = CapturedFrameGpuTest;

// The caster over the left half at depth 0.2 (0.21 in the capture), the receiver over the whole frame at
// projector depth tz and distance w; the fade runs from 10 to 20.
ShadowMapPartBuilder CasterOverLeftHalf(float tz, float w, const vk::TextureSource& texture = {}) {
    ShadowMapPartBuilder builder(512);
    const std::uint32_t caster = builder.StaticQuad(-1, -1, 0, 1, 0.2f);
    const std::uint32_t floor = builder.StaticQuad(-1, -1, 1, 1, 0.5f);
    builder.Texture(texture, 0.5f);
    builder.Projector(10.0f, 20.0f);
    builder.Caster(caster, 6);
    builder.Receiver(floor, 6, ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, tz, w));
    return builder;
}

TEST_F(ShadowPassesGpuTest, ObjectShadowsDarkenBehindTheCasterFadedByDistance) {
    struct Case {
        const char* name;
        float tz;
        float w;
        std::uint32_t left;
    };
    const Case cases[] = {
        {"at-fade-start", 0.6f, 10.0f, Black},   {"at-fade-end", 0.6f, 20.0f, White},
        {"beyond-fade-end", 0.6f, 25.0f, White}, {"outside-frustum", 1.2f, 10.0f, White},
        {"in-front-of-caster", 0.1f, 10.0f, White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShadowMapPartBuilder part = CasterOverLeftHalf(c.tz, c.w);
        Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.shadowMaps = part.Part(); }),
                std::string("vulkan-object-shadow-") + c.name);
        EXPECT_TRUE(ColourNear(At(0.25f), c.left)) << std::hex << At(0.25f);
        EXPECT_TRUE(ColourNear(At(0.75f), White)) << std::hex << At(0.75f);
    }
}

TEST_F(ShadowPassesGpuTest, ObjectShadowCastersPassTheAlphaTestAbove128) {
    static const std::uint8_t half[4] = {0, 0, 0, 128};         // 0.5: threshold 128, dropped
    static const std::uint8_t justAbove[4] = {0, 0, 0, 130};    // 0.51: kept
    for (const auto& [pixel, left] : {std::pair{half, White}, std::pair{justAbove, Black}}) {
        vk::TextureSource texture;
        texture.data = pixel;
        texture.size = 4;
        texture.width = texture.height = 1;
        const ShadowMapPartBuilder part = CasterOverLeftHalf(0.6f, 10.0f, texture);
        Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.shadowMaps = part.Part(); }),
                std::string("vulkan-object-shadow-alpha-") + std::to_string(pixel[3]));
        EXPECT_TRUE(ColourNear(At(0.25f), left)) << int{pixel[3]} << " " << std::hex << At(0.25f);
    }
}

// Key `key`: casters into the mask (clip space of the mask), then a receiver over the frame at projector
// depth z (fade 1 - |z|).
ObjectShadowPartBuilder Mask(std::uint64_t key, float z) {
    ObjectShadowPartBuilder builder(128);
    builder.Key(key);
    builder.Receiver(key, builder.StaticQuad(-1, -1, 1, 1, 0.5f), 6, ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, z, 1.0f));
    return builder;
}

TEST_F(ShadowPassesGpuTest, MasksDarkenByOneMinusTwiceTheirColourFaded) {
    struct Case {
        const char* name;
        std::array<float, 3> colour;
        float z;
        std::uint32_t left;
    };
    const Case cases[] = {
        {"white-fade-half", {1, 1, 1}, 0.5f, Black},   {"white-fade-one", {1, 1, 1}, 0.0f, Black},
        {"black", {0, 0, 0}, 0.0f, White},             {"white-fade-quarter", {1, 1, 1}, 0.75f, 0xFF808080u},
        {"white-at-range-end", {1, 1, 1}, 1.0f, White},
    };
    std::uint64_t key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectShadowPartBuilder part = Mask(++key, c.z);
        part.EarlyCapture(key, true, part.StaticQuad(-1, -1, 0, 1, 0.0f), 6, c.colour);
        Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.objectShadows = part.Part(); }),
                std::string("vulkan-shadow-mask-") + c.name);
        EXPECT_TRUE(ColourNear(At(0.25f), c.left, 2)) << std::hex << At(0.25f);
        EXPECT_TRUE(ColourNear(At(0.75f), White)) << std::hex << At(0.75f);
    }
}

TEST_F(ShadowPassesGpuTest, MaskCapturesKeepOrClearWhatTheMaskHolds) {
    // Two early captures of one key, the first clearing: both casters stay.
    ObjectShadowPartBuilder both = Mask(201, 0.0f);
    both.EarlyCapture(201, true, both.StaticQuad(-1, -1, -0.5f, 1, 0.0f), 6, {1, 1, 1});
    both.EarlyCapture(201, false, both.StaticQuad(0.5f, -1, 1, 1, 0.0f), 6, {1, 1, 1});
    Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.objectShadows = both.Part(); }),
            "vulkan-shadow-mask-two-captures");
    EXPECT_TRUE(ColourNear(At(0.125f), Black));
    EXPECT_TRUE(ColourNear(At(0.5f), White));
    EXPECT_TRUE(ColourNear(At(0.875f), Black));

    // A mask never captured changes nothing.
    const ObjectShadowPartBuilder never = Mask(202, 0.0f);
    Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.objectShadows = never.Part(); }),
            "vulkan-shadow-mask-never-captured");
    for (const float x : {0.125f, 0.5f, 0.875f})
        EXPECT_TRUE(ColourNear(At(x), White)) << x;

    // A late capture is drawn after the receivers: the first frame shows nothing, later ones the caster.
    ObjectShadowPartBuilder late = Mask(203, 0.0f);
    late.LateCapture(203, true, late.StaticQuad(-1, -1, 0, 1, 0.0f), 6, {1, 1, 1});
    Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.objectShadows = late.Part(); }),
            "vulkan-shadow-mask-late-first");
    EXPECT_TRUE(ColourNear(At(0.25f), White));
    Capture(Floor([&](Engine::Render::SceneFrame& scene) { scene.objectShadows = late.Part(); }),
            "vulkan-shadow-mask-late-next");
    EXPECT_TRUE(ColourNear(At(0.25f), Black));
}

} // namespace

namespace {

// A quad of scene geometry over the right half at depth 0.6 (behind the floor), every vertex on bone 0,
// drawn opaque (hidden) with a bone that moves it one unit left: skinned, it covers the left half.
void SkinnedQuadBehindTheFloor(Engine::Render::SceneFrame& scene) {
    auto geometry = std::make_shared<Engine::Render::SceneGeometry>();
    for (const auto& [x, y] : {std::pair{0.0f, -1.0f}, {1.0f, -1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
        Engine::Render::SceneVertex vertex = SceneFrameBuilder::Vertex(x, y, 0.6f);
        vertex.skin.bones[0] = 0;
        vertex.skin.weights[0] = 1.0f;
        geometry->vertices.push_back(vertex);
    }
    geometry->indices = {0, 1, 2, 2, 1, 3};
    SceneFrameBuilder builder(scene.width, scene.height);
    builder.Geometry(geometry, {Engine::Render::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
    builder.LastItem().cullMode = 0;
    builder.Skin({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, 0, 0, 0}});
    Engine::Render::SceneFrame added = builder.Take();
    scene.geometries = added.geometries;
    scene.skinRows = added.skinRows;
    scene.opaqueItems.push_back(added.opaqueItems[0]);
    scene.opaqueItems.back().firstMaterial = static_cast<std::uint32_t>(scene.materials.size());
    scene.materials.push_back(added.materials[0]);
}

TEST_F(ShadowPassesGpuTest, SkinnedSceneGeometryCastsIntoBothPasses) {
    ShadowMapPartBuilder objects(512);
    const std::uint32_t floor = objects.StaticQuad(-1, -1, 1, 1, 0.5f);
    objects.Texture();
    objects.Projector(10.0f, 20.0f);
    objects.Caster(0, 6, 0, 0).firstSkinBone = 0;
    objects.Receiver(floor, 6, ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0.8f, 10.0f));
    Capture(Floor([&](Engine::Render::SceneFrame& scene) {
                SkinnedQuadBehindTheFloor(scene);
                scene.shadowMaps = objects.Part();
            }),
            "vulkan-object-shadow-skinned-caster");
    EXPECT_TRUE(ColourNear(At(0.25f), Black)) << std::hex << At(0.25f);
    EXPECT_TRUE(ColourNear(At(0.75f), White)) << std::hex << At(0.75f);

    ObjectShadowPartBuilder masks = Mask(301, 0.0f);
    masks.EarlyCapture(301, true, 0, 6, {1, 1, 1}, 0).firstSkinBone = 0;
    Capture(Floor([&](Engine::Render::SceneFrame& scene) {
                SkinnedQuadBehindTheFloor(scene);
                scene.objectShadows = masks.Part();
            }),
            "vulkan-shadow-mask-skinned-caster");
    EXPECT_TRUE(ColourNear(At(0.25f), Black)) << std::hex << At(0.25f);
    EXPECT_TRUE(ColourNear(At(0.75f), White)) << std::hex << At(0.75f);
}

} // namespace
