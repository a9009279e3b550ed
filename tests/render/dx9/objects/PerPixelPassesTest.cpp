/*
 * Checks per-pixel lighting at three depths: the planner that turns a request into a list of
 * passes, the draw that sends those passes to the device, and a whole object whose material has a
 * per-pixel stage. Planner and draw share one result: 0 when per-pixel light cannot be used, 1
 * when there is no light to draw, 2 when passes were made. Lights are taken two at a time, diffuse
 * passes before specular ones. The drawing tests read the traced device calls, so the trace is
 * cleared between calls that are judged separately. The video setting, the frame lights and the
 * journal outlive a test's locals and are put back at its end.
 */
#include "render/dx9/objects/PerPixelPasses.h"

#include "core/config/Settings.h"
#include "render/scene/TangentFrames.h"
#include "render/scene/TangentFramesStaging.h"
#include "resources/GraphicObjects.h"
#include "support/Dx9Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace Engine::Render::DX9;

// A request that passes each of the planner's checks, so a test can spoil a single field and see
// what that field alone does. In the mask, bit 0 asks for diffuse passes and bit 1 for specular
// ones; the default 3 asks for both.
PerPixelRequest Lit(std::uint32_t lights, std::uint32_t mask = 3) {
    PerPixelRequest r;
    r.hasNormalMap = true;
    r.passMask = mask;
    r.hasDeviceState = true;
    r.hasNormals = true;
    r.lightCount = lights;
    r.passVertices = 6;
    return r;
}

TEST(Dx9PerPixelPassesTest, ThreeLightsTakeTwoDiffuseAndTwoSpecularPasses) {
    std::vector<PerPixelPass> passes;
    ASSERT_EQ(PlanPerPixelLightPasses(Lit(3), passes), 2);
    ASSERT_EQ(passes.size(), 4u);
    // Lights 0 and 1 share a two-light pass and light 2 gets a one-light pass. That is profile 17
    // then 16 for diffuse, and 19 then 18 for specular.
    const std::uint32_t profiles[] = {17, 16, 19, 18};
    const std::uint32_t first[] = {0, 2, 0, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(passes[i].profile, profiles[i]) << i;
        EXPECT_EQ(passes[i].firstLight, first[i]) << i;
        EXPECT_EQ(passes[i].twoLights, i % 2 == 0) << i;
        EXPECT_EQ(passes[i].specular, i >= 2) << i;
    }
    // The vector still holds the four passes from above. A size of 1 afterwards shows that the
    // planner replaces the list and does not append to it.
    ASSERT_EQ(PlanPerPixelLightPasses(Lit(1, 1), passes), 2);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].profile, 16u);
    // Six lights are cut to four, which makes two pairs. Without the cap there would be three
    // specular passes.
    ASSERT_EQ(PlanPerPixelLightPasses(Lit(6, 2), passes), 2);
    EXPECT_EQ(passes.size(), 2u) << "at most four lights";
}

TEST(Dx9PerPixelPassesTest, ResultsByWhatTheDrawCarries) {
    struct Case {
        const char* name;
        PerPixelRequest request;
        int result;
    };
    PerPixelRequest noMap = Lit(2);
    noMap.hasNormalMap = false;
    PerPixelRequest noState = Lit(2);
    noState.hasDeviceState = false;
    PerPixelRequest noNormals = Lit(2);
    noNormals.hasNormals = false;
    PerPixelRequest fewVertices = Lit(2);
    // Two vertices cannot form a triangle, so the request is refused although it has lights,
    // normals and a normal map.
    fewVertices.passVertices = 2;
    PerPixelRequest cached = Lit(2);
    // A cached mesh of format 7 is accepted without pass vertices: the minimum of three that
    // refuses the case above does not apply to it.
    cached.cachedMeshFormat = 7;
    cached.passVertices = 0;
    const Case cases[] = {
        {"no normal map", noMap, 0},
        {"no device state", noState, 0},
        {"no normals", noNormals, 0},
        {"fewer than 3 vertices", fewVertices, 0},
        {"no light", Lit(0), 1},
        {"lit", Lit(2), 2},
        {"a cached mesh of format 7", cached, 2},
    };
    for (const Case& c : cases) {
        std::vector<PerPixelPass> passes;
        EXPECT_EQ(PlanPerPixelLightPasses(c.request, passes), c.result) << c.name;
    }
}

TEST(Dx9PerPixelPassesTest, ACachedMeshOfAnotherFormatIsRefusedWithAWarning) {
    // The planner itself needs no device; the fixture is here for its log, where the warning is
    // looked up.
    Karnwick::Testing::Dx9RendererFixture fixture;
    PerPixelRequest request = Lit(2);
    request.cachedMeshFormat = 3;
    std::vector<PerPixelPass> passes;
    EXPECT_EQ(PlanPerPixelLightPasses(request, passes), 0);
    EXPECT_TRUE(passes.empty());
    EXPECT_NE(fixture.LogText().find("[warn] render: unsupported per-pixel lit primitive"),
              std::string::npos);
}

} // namespace

#include "ObjectDrawSetup.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Trace.h"

namespace {

// A unit square facing +z, as two triangles over four corners. Draw() hands out pointers into
// these vectors, so the quad has to outlive the draws made from it.
struct PassQuad {
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::vector<float> tangents = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    PerPixelDraw Draw(IDirect3DBaseTexture9* normalMap, std::uint32_t lights) const {
        PerPixelDraw d;
        d.positions = positions.data();
        d.vertexCount = 4;
        d.positionIndices = indices.data();
        // Each corner has a uv of its own in the same order as the positions, so one index list
        // serves both.
        d.uvIndices = indices.data();
        d.uvs = uvs.data();
        d.uvCount = 4;
        d.indexCount = 6;
        d.normals = normals.data();
        d.tangents = tangents.data();
        d.normalMap = normalMap;
        d.passMask = 3;
        d.lightCount = lights;
        d.drawFlags = 0x0D22517F;
        return d;
    }
};

TEST(Dx9PerPixelPassesTest, ThreeLightsDrawTwoDiffuseAndTwoSpecularPassesWithTheirProfiles) {
    using Method = Engine::Render::DX9::D3D9::Method;
    struct Case {
        bool perPixelSetting;
        std::uint32_t stride;
    };
    // With per-pixel lighting enabled the pass vertices are 44 bytes, with it disabled 36. Passes,
    // profiles and results are the same either way.
    for (const Case c : {Case{true, 44u}, Case{false, 36u}}) {
        Karnwick::Testing::ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        // This is a reference into the current settings, so the assignment below reaches the draw.
        // The settings outlive the setup, hence the saved value.
        bool& setting = Engine::Config::CurrentSettings().video.perPixelLightingEnabled;
        const bool saved = setting;
        setting = c.perPixelSetting;
        // The draw needs a normal map that is not null, and the trace does not look at its texels,
        // so a texture the context already owns will do.
        IDirect3DBaseTexture9* normalMap = setup.context->powerCurveTextures[0];
        ASSERT_NE(normalMap, nullptr);
        const PassQuad quad;
        EXPECT_EQ(DrawPerPixelLightPasses(setup.context, quad.Draw(normalMap, 3)), 2);
        const auto trace = Karnwick::Testing::Only(setup.fixture.Layer().Trace(),
                                                   {Method::SetPixelShader, Method::DrawPrimitiveUP});
        std::vector<std::uint64_t> shaders;
        std::size_t draws = 0;
        for (const auto& entry : trace) {
            if (entry.method == Method::DrawPrimitiveUP) {
                ++draws;
                EXPECT_EQ(entry.args.values[3], c.stride);
                // The traced arguments follow DrawPrimitiveUP: type, primitive count, vertex data,
                // stride. Six indices make two triangles.
                EXPECT_EQ(entry.args.values[1], 2u);
            } else if (draws < 4) {
                shaders.push_back(entry.args.values[0]);
            }
        }
        EXPECT_EQ(draws, 4u);
        const auto& profiles = setup.context->pixelShaders.shaders;
        const std::vector<std::uint64_t> expected = {
            reinterpret_cast<std::uintptr_t>(profiles[17]), reinterpret_cast<std::uintptr_t>(profiles[16]),
            reinterpret_cast<std::uintptr_t>(profiles[19]), reinterpret_cast<std::uintptr_t>(profiles[18])};
        EXPECT_EQ(shaders, expected);
        EXPECT_EQ((setup.context->renderMode.word >> 16) & 0xF, 4u) << "later passes add";
        EXPECT_NE(setup.context->renderMode.word & (1u << 9), 0u);
        // From here on the trace holds only the two calls below, so an empty draw list proves that
        // neither the lightless nor the mapless one reached the device.
        setup.fixture.Layer().Recorder().ClearTrace();
        EXPECT_EQ(DrawPerPixelLightPasses(setup.context, quad.Draw(normalMap, 0)), 1);
        EXPECT_EQ(DrawPerPixelLightPasses(setup.context, quad.Draw(nullptr, 3)), 0);
        EXPECT_TRUE(setup.Draws().empty());
        setting = saved;
    }
}

// A mesh without tangents: its primitive set's tangent frames build the 44-byte pass list, whose vertices
// are the lit vertices of the same range; without a set the caller draws it; with the setting off the
// batch's pass list is drawn.
TEST(Dx9PerPixelPassesTest, APrimitiveSetBuildsThePassListOfAMeshWithoutTangents) {
    using Method = Engine::Render::DX9::D3D9::Method;
    Karnwick::Testing::ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    bool& setting = Engine::Config::CurrentSettings().video.perPixelLightingEnabled;
    // The draw keeps the set's tangent frames in the process-wide cache, keyed by the set's address: they
    // go with the test's set, and the setting comes back.
    struct Restore {
        // The first initialiser binds the reference and the second copies the value, both before
        // the setting is changed. The destructor also runs when an ASSERT leaves the test early.
        bool& setting;
        const bool saved;
        ~Restore() {
            setting = saved;
            Engine::Render::ClearTangentFrameCaches();
        }
    } restore{setting, setting};
    setting = true;
    IDirect3DBaseTexture9* normalMap = setup.context->powerCurveTextures[0];
    ASSERT_NE(normalMap, nullptr);
    const PassQuad quad;
    Engine::Resource::MeshRecord set;
    set.positions = quad.positions;
    set.normals = quad.normals;
    set.textureCoordinates = quad.uvs;
    set.positionIndices = quad.indices;
    PerPixelDraw d = quad.Draw(normalMap, 1);
    // Without tangents in the draw, the frames have to be built from the primitive set assigned on
    // the next line.
    d.tangents = nullptr;
    d.primitiveSet = &set;

    // The expected list from a cache of its own over the same lists and range.
    Engine::Render::TangentFrameCache reference;
    // The quad's index list is given twice, for positions and for texture coordinates, to match
    // the draw, which uses it for both.
    const Engine::Render::TangentMesh mesh{quad.positions, quad.normals, quad.uvs, quad.indices, quad.indices};
    std::vector<Engine::Render::LitVertex> lit;
    // The range is the whole list: six indices from 0, giving one vertex per index and not one per
    // corner. A separate cache keeps the expectation independent of the process-wide one the draw
    // fills.
    ASSERT_TRUE(reference.BuildLitVertices(mesh, 0, 6, false, quad.positions.data(), 4, quad.uvs.data(), 4, lit));
    ASSERT_EQ(lit.size(), 6u);

    EXPECT_EQ(DrawPerPixelLightPasses(setup.context, d), 2);
    const auto draws = Karnwick::Testing::Only(setup.fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    ASSERT_EQ(draws.size(), 2u) << "one diffuse and one specular pass";
    EXPECT_EQ(draws[0].args.values[1], 2u);
    EXPECT_EQ(draws[0].args.values[3], 44u);
    // The pass list stays as the call left it.
    const auto* drawn = reinterpret_cast<const Engine::Render::LitVertex*>(draws[0].args.values[2]);
    // The trace recorded the address of the vertex data, so the vertices are read here, before
    // another draw can rebuild the list.
    for (std::size_t i = 0; i < lit.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(drawn[i].binormal[k], lit[i].binormal[k]) << i;
            EXPECT_EQ(drawn[i].position[k], lit[i].position[k]) << i;
        }

    setup.fixture.Layer().Recorder().ClearTrace();
    // The frames cached for the set are of no use to this call: with no set there is no key to
    // find them by, and the draw is refused.
    d.primitiveSet = nullptr;
    EXPECT_EQ(DrawPerPixelLightPasses(setup.context, d), 0) << "neither tangents nor a set";
    EXPECT_TRUE(setup.Draws().empty());

    d.primitiveSet = &set;
    // The tangents are still null. With the setting off the draw succeeds all the same, and the
    // 36-byte stride shows that it took the other vertex layout.
    setting = false;
    EXPECT_EQ(DrawPerPixelLightPasses(setup.context, d), 2);
    const auto batchDraws = Karnwick::Testing::Only(setup.fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    ASSERT_FALSE(batchDraws.empty());
    EXPECT_EQ(batchDraws[0].args.values[3], 36u) << "the batch's pass list";
}

} // namespace

#include "render/Material.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/scene/WorldLights.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "support/MeshObjectKit.h"
#include "support/TextureFixtures.h"
#include "world/objects/GameObject.h"

namespace {

using Karnwick::Testing::StoreTexture;

TEST(Dx9PerPixelPassesTest, AMaterialsPerPixelStageDrawsItsPassesBeforeTheBaseLayer) {
    using Method = Engine::Render::DX9::D3D9::Method;
    struct Case {
        const char* name;
        bool meshAsks;
        // With one light the stage adds a diffuse and a specular pass to the base layer's draw, 3
        // in all. When it is skipped, the base layer's draw alone is left.
        std::size_t draws, perPixelLights;
    };
    const Case cases[] = {
        {"the mesh asks for per-pixel light", true, 3, 1},
        {"the mesh does not: the stage is skipped", false, 1, 0},
    };
    for (const Case& c : cases) {
        Karnwick::Testing::ObjectDrawSetup setup(1);
        ASSERT_NE(setup.context, nullptr);
        // The keys are the ones the two layers name below, and both textures have to stay in the
        // store until the object is drawn.
        const StoreTexture base(0x0C000001u), normalMap(0x0C000002u);
        setup.world.Lights(1);
        Karnwick::Testing::MeshObjectKit kit(setup.world, {0, 1, 0});
        kit.Object().visual->visualFlags = 0x0D22513Fu; // lit (bit 6 clear)
        // The request sits on the mesh, not on the material: both cases have the same layers, and
        // this bit alone decides whether the second one is drawn as a per-pixel stage.
        if (c.meshAsks)
            kit.Mesh().renderFlags |= 1u << 25;
        Engine::Render::Material& material = kit.Material();
        material.layers.resize(2);
        material.layers[0].textureKey = 0x0C000001u;
        material.layers[1].textureKey = 0x0C000002u;
        material.layers[1].extraFlags = 1u << 16; // kept for the per-pixel stage
        material.layers[1].layerFlags = 3u << 17; // diffuse and specular passes
        material.specularExponent = 8.0f;
        vur::ziz::GameObject& light = *setup.world.World().lightList.front().object;
        // A vertex-lit point light reaching 5 units, of group 8 (no group bit).
        Engine::Resource::LightNode node;
        node.lightFlags = 0x200200u | (8u << 24);
        Engine::Resource::GraphicObject* const savedNode = light.resourceSlots.graphicTree;
        // The light borrows a node that lives on this loop's stack. The saved one goes back before
        // the node and the world are destroyed, and the frame's lights are cleared before that.
        light.resourceSlots.graphicTree = &node;
        light.state.active = 1;
        // Gathering comes after the node and the active state are set, so that the frame's list is
        // built from the light as the test wants it.
        Engine::Render::GatherWorldLights(&setup.world.World(), false, false, Engine::Render::FrameLights());
        std::vector<ObjectDrawRecord> journal;
        std::vector<ObjectDrawRecord>* previous = SetObjectDrawJournal(&journal);
        setup.frame->Draw(&kit.Object(), ObjectEntry::Listed);
        SetObjectDrawJournal(previous);
        Engine::Render::ClearFrameLights();
        light.resourceSlots.graphicTree = savedNode;
        // The journal counts submissions and not device draws, so three draws still make a single
        // record.
        ASSERT_EQ(journal.size(), 1u) << c.name << ": one submission, the stage taken with the base layer";
        EXPECT_EQ(journal[0].perPixelLights, c.perPixelLights) << c.name;
        EXPECT_EQ(setup.Draws().size(), c.draws) << c.name;
        const auto shaders = Karnwick::Testing::Only(setup.fixture.Layer().Trace(), {Method::SetPixelShader});
        if (c.meshAsks) {
            const auto& profiles = setup.context->pixelShaders.shaders;
            std::vector<std::uint64_t> bound;
            for (const auto& entry : shaders)
                bound.push_back(entry.args.values[0]);
            const std::vector<std::uint64_t> passes = {reinterpret_cast<std::uintptr_t>(profiles[16]),
                                                       reinterpret_cast<std::uintptr_t>(profiles[18])};
            // The base layer binds shaders too, so the two profiles are searched for as a run
            // inside the whole sequence. They must be adjacent and in this order.
            const auto at = std::search(bound.begin(), bound.end(), passes.begin(), passes.end());
            EXPECT_NE(at, bound.end()) << "one light: profile 16, then 18";
        }
    }
}

} // namespace
