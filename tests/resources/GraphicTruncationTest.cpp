// Every graphic-object fixture decoded at every truncated length: shortened data gives null (or, where
// the format lets the data end early, a record read as far as it goes) and never reads past the end.
#include "core/AppState.h"
#include "resources/GraphicObjectLoader.h"
#include "support/GraphicObjectState.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace Resource = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fixture {
    std::string name;
    int game;
    Bytes resource;
    // Lengths from this one on still give a record (keys of a list, the tail of a mesh).
    std::size_t tolerantFrom;
};

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> fixtures;
    MeshFields mesh;
    mesh.version = 7;
    mesh.options = 0x8;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.colours = {1, 2, 3};
    mesh.colourCount = 3;
    mesh.coordinates = {0, 0, 1, 1};
    mesh.elements = {{2, {{{0, 1, 2}, {0, 1, 0}}}}};
    mesh.boneValue = 3;
    mesh.bones = {{1, 0x2, 1.0f, {5, 6}}, {2, 0x0, 1.0f, {}}};
    mesh.flagWord = 0;
    mesh.stripLengths = {2};
    mesh.geometry = MeshGeometryFields{{{0, 1}}, 1, 3, 4, Bytes(12, 7), {0, 1, 2}};
    const Bytes meshBytes = MeshResource(mesh);
    // The tail after the flag word: strips (4 + 4 + 12 + 4 + 8 bytes) and the stored geometry.
    const std::size_t geometryBytes = 4 + 8 + 4 + 4 + 8 + 12 + 4 + 6;
    fixtures.push_back({"mesh", 1, meshBytes, meshBytes.size() - geometryBytes - 32});

    LightFields light;
    light.version = 10;
    light.projectorKeys = {0x10, 0x11};
    light.transformClassifications = {0x2, 0x4};
    fixtures.push_back({"light", 2, LightResource(light, 2), SIZE_MAX});

    const Bytes list = ListResource({0x20, 0x21, 0x22});
    fixtures.push_back({"list", 1, list, 12});
    fixtures.push_back({"levels", 1, LevelResource(3, {1, 2, 3}, {0x30, 0x31, 0x32}), SIZE_MAX});
    fixtures.push_back({"four values", 1, FourValueResource(1, 2, 3, 4), SIZE_MAX});
    fixtures.push_back({"text visual", 1, TextVisualResource(8), SIZE_MAX});
    fixtures.push_back({"items", 1, ItemResource(1, 1.0f, 0x40, {{1.0f, 2, {}}, {2.0f, 1, {}}}), SIZE_MAX});
    fixtures.push_back({"type 13", 1, Type13Resource(1, 0x50, 0x51), SIZE_MAX});
    MaterialFields material;
    material.layers = {MaterialLayerFields{}, MaterialLayerFields{}};
    material.layers[0].textureKey = 0x60;
    fixtures.push_back({"material", 1, MaterialResource(material), SIZE_MAX});
    for (int game : {0, 1})
        for (std::uint32_t version : {9u, 10u, 11u, 12u, 14u, 16u, 20u, 22u, 28u, 32u}) {
            ParticleFields particles;
            particles.version = version;
            particles.flagsB = game == 0 ? 0 : 0x200000 | 0x800;
            particles.parameter520 = game != 0 && version >= 20;
            particles.references[1] = 0x70;
            particles.references[3] = 0x71;
            fixtures.push_back({"particles v" + std::to_string(version) + " game " + std::to_string(game),
                                game, ParticleResource(particles, game), SIZE_MAX});
        }
    return fixtures;
}

TEST(GraphicTruncation, EveryFixtureAtEveryLength) {
    GraphicObjectState state;
    for (const Fixture& fixture : Fixtures()) {
        Engine::Core::App().gameIndex = fixture.game;
        ASSERT_NE(Resource::BuildGraphicObject(fixture.resource), nullptr) << fixture.name;
        for (std::size_t length = 0; length < fixture.resource.size(); ++length) {
            GraphicObjectState::Clear();
            Engine::Core::App().gameIndex = fixture.game;
            // A copy of exactly the cut length, so that a read past it is a fault the sanitizers see.
            const Bytes cut(fixture.resource.begin(),
                            fixture.resource.begin() + static_cast<std::ptrdiff_t>(length));
            Resource::GraphicObject* node = Resource::BuildGraphicObject(cut);
            if (length < fixture.tolerantFrom)
                EXPECT_EQ(node, nullptr) << fixture.name << " at " << length;
        }
        GraphicObjectState::Clear();
    }
}

} // namespace
