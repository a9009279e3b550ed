// Seeds of the readers of world data: world records and game objects, typed records, graphic objects,
// script records, animation data and navigation data. Each names the input's own key (InputKey) where a
// record names another, so that the reader also meets a record that names itself.
#include "seeds/SeedWriter.h"
#include "support/AiResources.h"
#include "support/AnimationSetWriter.h"
#include "support/ChannelSetWriter.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/NavigationWriters.h"
#include "support/ObjectResourceWriters.h"
#include "support/ScriptAssembler.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// The key of the input's entry in the programs (fuzz/LoadedResource.h).
constexpr std::uint32_t SelfKey = 0x00100000u;
// A key different from the input's own, used where a record is to name something other than
// itself.
constexpr std::uint32_t OtherKey = 0x00100004u;

// A seed of each game for the reader at `reader` of a program whose choice is game + 3 x reader.
void AddForGames(SeedWriter& out, std::string_view program, const std::string& name, std::uint8_t reader,
                 const std::vector<std::uint8_t>& bytes, std::initializer_list<int> games = {0, 1, 2}) {
    // The bytes are the same for every game in the list; only the name and the choice byte change.
    // Reader 7 with game 1 gives 1 + 3 * 7 = 22. A record whose layout depends on the game must be
    // built anew for each game and added with a list of that one game, as the particles are.
    for (int game : games)
        out.Add(program, name + "-game" + std::to_string(game), bytes,
                static_cast<std::uint8_t>(game + 3 * reader));
}

void WorldRecordSeeds(SeedWriter& out) {
    // The world gives its own key as its object list, so following that key leads back to a record
    // of another kind.
    ZizWriter world;
    world.keyListKey = OtherKey;
    world.objectListKey = SelfKey;
    AddForGames(out, "world_records", "world", 0, world.Bytes());
    AddForGames(out, "world_records", "key-list", 1, WordList({SelfKey, OtherKey, 0xFFFFFFFFu}));
    AddForGames(out, "world_records", "object-list", 2, WordList({SelfKey, OtherKey}));
    // The object bytes depend on the game, so they are built inside the loop instead of going
    // through AddForGames. The 9 is 3 * 3, which selects reader 3 and gives the choices 9, 10 and
    // 11.
    for (int game : {0, 1, 2}) {
        out.Add("world_records", "object-full-game" + std::to_string(game),
                EverySectionGameObject(true, game), static_cast<std::uint8_t>(game + 9));
        out.Add("world_records", "object-simple-game" + std::to_string(game), GaoWriter(true, game).Bytes(),
                static_cast<std::uint8_t>(game + 9));
    }
}

void TypedRecordSeeds(SeedWriter& out) {
    // The list ends with a zero key, next to the input's own key and the other one.
    AddForGames(out, "typed_records", "object-list", 0, WordList({SelfKey, OtherKey, 0}), {1});
    AddForGames(out, "typed_records", "object-group", 1, ObjectGroupBytes(SelfKey, 5), {1});
    AddForGames(out, "typed_records", "animation-set-list", 2, WordList({SelfKey, OtherKey}), {1});
    AddForGames(out, "typed_records", "volume-table", 3, VolumeTableBytes(true, {2, 3}), {0, 1});
    AddForGames(out, "typed_records", "object-volumes", 4,
                ObjectVolumesBytes(true, SelfKey, 1, {1, 4}, 0x8002), {0, 1});
    AddForGames(out, "typed_records", "shape-set", 5, ShapeSetBytes(1, 2, {SelfKey, OtherKey}), {1, 2});
    // All five shapes go to the same reader with the same choice byte, 1 + 3 * 6 = 19. The kind is
    // told only by the record and the seed's name.
    for (std::uint8_t kind : {1, 2, 3, 5, 7})
        AddForGames(out, "typed_records", "shape-kind" + std::to_string(kind), 6,
                    CollisionShapeBytes(OtherKey, kind, 0, true), {1});
    AddForGames(out, "typed_records", "surface-table", 7, SurfaceTableBytes(3), {1});
}

// All records here go to reader 0, so the choice byte is just the game, and the reader has to tell
// the kinds apart from the bytes.
void GraphicObjectSeeds(SeedWriter& out) {
    MeshFields mesh;
    // Nine numbers are three vertices. The triangle uses the positions 0, 1 and 2, but only two
    // texture coordinates exist, so its coordinate indices are 0, 1 and 0.
    mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.coordinates = {0, 0, 1, 1};
    mesh.elements = {{0, {{{0, 1, 2}, {0, 1, 0}}}}};
    AddForGames(out, "graphic_objects", "mesh", 0, MeshResource(mesh), {1});
    mesh.options = 0x8; // the later games' stored geometry
    // The geometry is added to the mesh already written above, so this seed has the plain arrays
    // and the stored geometry of three vertices together. The plain seed must be written before
    // these two fields are set.
    mesh.geometry = StoredGeometry(7, SampleStreamVertices(3), {0, 1, 2});
    AddForGames(out, "graphic_objects", "mesh-geometry", 0, MeshResource(mesh), {1});
    LightFields light;
    light.projectorKeys = {SelfKey};
    AddForGames(out, "graphic_objects", "light", 0, LightResource(light, 2), {2});
    // The input's own key stands in the list twice, so the reader meets a repeated key as well as
    // a record that contains itself.
    AddForGames(out, "graphic_objects", "list", 0, ListResource({SelfKey, OtherKey, SelfKey}), {1});
    AddForGames(out, "graphic_objects", "levels", 0,
                LevelResource(2, {1, 2, 3, 4, 5, 6}, {SelfKey, OtherKey}), {1});
    AddForGames(out, "graphic_objects", "items", 0, ItemResource(1, 1.0f, SelfKey, {{1.0f, 2, {}}}), {1});
    AddForGames(out, "graphic_objects", "type13", 0, Type13Resource(1, OtherKey, SelfKey), {1});
    AddForGames(out, "graphic_objects", "text-visual", 0, TextVisualResource(8), {1});
    MaterialFields material;
    material.layers = {MaterialLayerFields{}};
    material.layers[0].textureKey = OtherKey;
    AddForGames(out, "graphic_objects", "material", 0, MaterialResource(material), {1});
    for (int game : {0, 1, 2}) {
        ParticleFields particles;
        // Game 0 gets no flags and the later games 0x200800, and the parameter below follows the
        // same split. The two have to change together with the game passed to the writer.
        particles.flagsB = game == 0 ? 0 : 0x200000 | 0x800;
        particles.parameter520 = game != 0;
        // Only the references 1 and 3 are set here, one to the record itself and one to the other
        // key; the rest keep their defaults.
        particles.references[1] = SelfKey;
        particles.references[3] = OtherKey;
        AddForGames(out, "graphic_objects", "particles", 0, ParticleResource(particles, game), {game});
    }
}

void ScriptRecordSeeds(SeedWriter& out) {
    AddForGames(out, "script_records", "ai-resource", 0, AiResourceBytes(SelfKey, OtherKey), {1});
    AddForGames(out, "script_records", "code", 1, Script::Ofc("int 1\n op return", 7), {0, 1, 2});
    // The two entries hold the same pair of keys in opposite order, so each key is met in both
    // places.
    AddForGames(out, "script_records", "function-table", 2,
                FunctionTableBytes({{1, SelfKey, OtherKey, {}}, {2, OtherKey, SelfKey, {}}}), {1});
    VariableSetWriter variables;
    // One set carries an integer, a float, an array of three, a track that names the input itself,
    // and a handler list with the other key.
    variables.Int(0xA1, 7).Float(0xA2, 1.5f).IntArray(0xA3, {4, 5, 6}).Track(0, SelfKey).Handlers({OtherKey});
    AddForGames(out, "script_records", "variables", 3, variables.Build(), {0, 1, 2});
    // The input's own key is listed under both file endings, so a key alone does not identify an
    // item.
    AddForGames(out, "script_records", "model-items", 4,
                ModelItemsBytes({{SelfKey, ".ova"}, {OtherKey, ".ofc"}, {SelfKey, ".ofc"}}), {1});
}

void AnimationSeeds(SeedWriter& out) {
    ChannelSetWriter set;
    set.Channel(0x0001).Key(30, 0x0080).Record(Rec().Vectors({{1, 2, 3}}));
    // The second channel repeats the first value of the one above but names the input's own key,
    // and its key holds a script program instead of a vector record.
    set.Channel(0x0001, 0xFFFF, SelfKey).Key(60, 0x0040).Program("int 1\n");
    AddForGames(out, "channel_sets", "channel-set", 0, set.Bytes(), {0, 1, 2});
    ChannelSetWriter wide(true);
    wide.Channel(0x0001).Key(30, 0x0080).Record(Rec().Vectors({{4, 5, 6}}));
    AddForGames(out, "channel_sets", "wide-channel-set", 0, wide.Bytes(), {1});
    AddForGames(out, "channel_sets", "byte-map", 1, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, {1});
    AnimationSetWriter animations;
    animations.Entry().Slot(0, SelfKey).Rate(1.0f).Id(1, 2, 3);
    AddForGames(out, "channel_sets", "animation-set", 2, animations.Bytes(), {0, 1, 2});
    // The skeleton needs no writer of its own: it is a list of four words, 2, 0 and the two keys.
    AddForGames(out, "channel_sets", "skeleton", 3, WordList({2, 0, SelfKey, OtherKey}), {1});
}

void NavigationSeeds(SeedWriter& out) {
    AddForGames(out, "navigation", "grid-set", 0, GridSetResource({SelfKey, OtherKey}), {0, 1, 2});
    AddForGames(out, "navigation", "grid", 1, GridHeaderWriter().PayloadKey(OtherKey).Bytes(), {0, 1, 2});
    PayloadWriter payload;
    // The cell must be added before the payload's bytes are taken below.
    payload.Add(UniformCell(2, 1));
    AddForGames(out, "navigation", "cell-payload", 2, payload.Bytes(), {0, 1});
    AddForGames(out, "navigation", "network", 3, NetworkResource(SelfKey), {0, 1, 2});
    AddForGames(out, "navigation", "network-set", 4, NetworkSetResource({SelfKey, OtherKey}), {0, 1});
    // The first group belongs to the input's own key and links both to itself and to the other
    // key. The second group is empty.
    AddForGames(out, "navigation", "links", 5,
                LinksResource({{SelfKey, {{1, SelfKey, 2}, {3, OtherKey, 4}}}, {OtherKey, {}}}), {0, 1, 2});
}

} // namespace

// The order of the calls is free, since each function builds its own records and shares only the
// writer and the two keys.
void WriteWorldSeeds(SeedWriter& out) {
    WorldRecordSeeds(out);
    TypedRecordSeeds(out);
    GraphicObjectSeeds(out);
    ScriptRecordSeeds(out);
    AnimationSeeds(out);
    NavigationSeeds(out);
}

} // namespace Karnwick::Fuzz
