/*
 * Builds small render worlds for tests and turns a built frame into text. The object makers all go
 * through Drawn, which places an object, gives it a visual and enters it in the world's draw list;
 * the maker then attaches a mesh, level set, text or particle definition held in the kit's own
 * containers. Build runs the scene build over that world into one stored frame, which
 * DumpSceneFrame can print. Sorted draws are process-wide, so the constructor saves and enables
 * them, and the destructor restores them and detaches the visuals from storage about to be freed.
 */
#include "support/SceneKit.h"

#include "core/config/Settings.h"
#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/SceneGeometryCache.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/SortKeys.h"
#include "render/scene/WorldLights.h"
#include "support/ShadowKit.h"
#include "world/components/water/Water.h"
#include "world/containers/ObjectLists.h"
#include "world/objects/GameObject.h"

#include <cstdio>
#include <sstream>

namespace Karnwick::Testing {

namespace R = Engine::Render;

namespace {

constexpr std::uint32_t ActiveAlwaysInView = 0x40000u | 0x10000000u;

// The index must be 0 to 3, as nothing checks it, and the names must keep the order of the list
// array in DumpSceneFrame.
const char* ListName(int list) {
    static const char* names[] = {"opaque", "items", "halo", "late"};
    return names[list];
}

} // namespace

// The three saved values are read in the initializer list, after render_ is constructed and before
// the body switches sorted draws on. The field of view is in radians: 1.5707964 is half of pi, or
// 90 degrees.
SceneKit::SceneKit(int game)
    : render_(game), savedSortEnabled_(R::SortedDraws().enabled),
      savedPredator_(Engine::Config::CurrentSettings().video.predatorEnabled),
      savedShadowQuality_(Engine::Config::CurrentSettings().video.shadowQuality) {
    R::SortedDraws().enabled = true;
    R::ResetSortedDraws();
    World().view.viewMatrix = Engine::Math::Matrix4::Identity();
    World().view.fov = 1.5707964f;
}

// The saved sort switch is written after the reset, so the value found at the start is the last
// one stored. The predator and shadow quality settings are put back although this class doesn't
// set them itself, which lets a test change them freely.
SceneKit::~SceneKit() {
    frame_ = {};
    R::Scene::FrameScratch::Recycle();
    R::ResetSortedDraws();
    R::SortedDraws().enabled = savedSortEnabled_;
    R::SceneGeometries().Clear();
    Engine::FX::Particles::ClearEmitterHistory();
    Engine::FX::Particles::History().recording = false;
    Engine::Config::CurrentSettings().video.predatorEnabled = savedPredator_;
    Engine::Config::CurrentSettings().video.shadowQuality = savedShadowQuality_;
    // The world outlives the meshes, level nodes and particle definitions, since render_ is
    // declared before their containers and is therefore destroyed after them. Clearing graphicTree
    // keeps the visuals from pointing at freed storage while the world is torn down.
    for (vur::ziz::ObjectEntry& entry : World().drawList)
        if (entry.IsValid() && entry.object->visual)
            entry.object->visual->graphicTree = nullptr;
    // Undrawn took these objects out of the draw list, so the loop above can't reach them.
    for (vur::ziz::GameObject* object : undrawn_)
        if (object->visual)
            object->visual->graphicTree = nullptr;
}

// The object stays in the world and is remembered in undrawn_, because the destructor must still
// detach its visual from the kit's mesh.
vur::ziz::GameObject& SceneKit::Undrawn(vur::ziz::GameObject& object) {
    Engine::World::RemovePointerPair(World().drawList, &object);
    undrawn_.push_back(&object);
    return object;
}

// The returned reference stays valid while more materials are added, as a deque doesn't move its
// elements when it grows at the end. The same holds for meshes, level nodes and text visuals.
R::Material& SceneKit::NewMaterial(std::uint32_t colour, std::uint32_t renderFlags, std::uint32_t layerFlags) {
    R::Material& material = materials_.emplace_back();
    material.colour = colour;
    material.renderFlags = renderFlags;
    R::MaterialLayer layer;
    layer.alpha = 255;
    layer.layerFlags = layerFlags;
    material.layers.push_back(layer);
    return material;
}

// Makes an optimized mesh with a single batch that covers all the indices. Positions come as three
// floats a vertex, so 12 floats give 4 vertices.
Engine::Resource::MeshRecord& SceneKit::NewMesh(std::vector<float> positions, std::vector<float> normals,
                                                std::vector<float> uvs, std::vector<std::uint16_t> indices) {
    Engine::Resource::MeshRecord& mesh = meshes_.emplace_back();
    auto geometry = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    geometry->vertexFormat = 2;
    // Both counts are taken before the vectors are moved from; read afterwards they would no
    // longer describe the data.
    geometry->vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    geometry->subMeshes.push_back({0, 0, static_cast<std::uint32_t>(indices.size())});
    geometry->streams.positions = std::move(positions);
    geometry->streams.normals = std::move(normals);
    geometry->streams.textureCoordinates = std::move(uvs);
    geometry->indices = std::move(indices);
    mesh.vertexCount = static_cast<std::int32_t>(geometry->vertexCount);
    // The record repeats the vertex count and batches of its optimized geometry, and the two must
    // agree; Batches updates both for the same reason.
    mesh.elements = geometry->subMeshes;
    mesh.optimizedGeometry = geometry;
    return mesh;
}

vur::ziz::GameObject& SceneKit::Floor(const std::array<float, 3>& position, float half, R::Material* material,
                                      std::uint32_t visualFlags) {
    vur::ziz::GameObject& object = Drawn(position);
    const float h = half;
    object.visual->graphicTree =
        &NewMesh({-h, -h, 0, h, -h, 0, -h, h, 0, h, h, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                 {0, 1, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 1, 3, 2});
    // A material passed in is changed here, so every other object that shares it gets flag 0x80 as
    // well.
    R::Material& receiving = material ? *material : NewMaterial();
    receiving.materialFlags |= 0x80u;
    object.visual->materialTree = &receiving;
    object.visual->visualFlags = visualFlags | 0x10000u;
    for (int i = 0; i < 3; ++i) {
        // Entries 0 to 2 hold the minimum corner and 3 to 5 the maximum, in the object's own
        // space. With half = 3 the box runs from (-3, -3, -0.1) to (3, 3, 0.1); the 0.1 gives the
        // flat square some thickness.
        object.bounds.working[i] = object.bounds.loaded[i] = i < 2 ? -h : -0.1f;
        object.bounds.working[3 + i] = object.bounds.loaded[3 + i] = i < 2 ? h : 0.1f;
    }
    return object;
}

vur::ziz::GameObject& SceneKit::ShadowBox(const std::array<float, 3>& position,
                                          const std::array<float, 3>& half, R::Material* material,
                                          std::uint32_t visualFlags) {
    vur::ziz::GameObject& object = Drawn(position);
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint16_t> indices;
    // Six faces of four corners each, so that every face keeps its own normal.
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f}) {
            // The other two axes follow in cyclic order: x gives y and z, y gives z and x, z gives
            // x and y. The three assignments to p below therefore set each coordinate exactly
            // once.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            // Index of the face's first corner, taken before its corners are added: 0, 4, 8 and so
            // on up to 20. The box ends with 24 vertices and 36 indices.
            const auto base = static_cast<std::uint16_t>(positions.size() / 3);
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
                float p[3] = {};
                float n[3] = {};
                p[axis] = side * half[axis], p[u] = a * half[u], p[v] = b * half[v];
                n[axis] = side;
                positions.insert(positions.end(), p, p + 3);
                normals.insert(normals.end(), n, n + 3);
                // Maps the corner signs -1 and 1 to texture coordinates 0 and 1, so each face
                // shows the full texture range.
                uvs.insert(uvs.end(), {(a + 1) / 2, (b + 1) / 2});
            }
            indices.insert(indices.end(),
                           {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                            static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 3),
                            static_cast<std::uint16_t>(base + 2)});
        }
    object.visual->graphicTree =
        &NewMesh(std::move(positions), std::move(normals), std::move(uvs), std::move(indices));
    object.visual->materialTree = material ? material : &NewMaterial();
    object.visual->visualFlags = visualFlags;
    for (int i = 0; i < 3; ++i) {
        object.bounds.working[i] = object.bounds.loaded[i] = -half[i];
        object.bounds.working[3 + i] = object.bounds.loaded[3 + i] = half[i];
    }
    AddShadowController(object);
    return object;
}

// The quad's normals and winding both point along +y, which faces the camera at the origin when
// the quad stands at a negative y. Both forms carry the same four vertices and one batch of 6
// indices, so tests can compare the two paths on equal geometry.
Engine::Resource::MeshRecord& SceneKit::NewQuadMesh(bool optimized) {
    Engine::Resource::MeshRecord& mesh = meshes_.emplace_back();
    const std::vector<float> positions = {-1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0, 1};
    const std::vector<float> normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    const std::vector<float> uvs = {0, 1, 1, 1, 0, 0, 1, 0};
    const std::vector<std::uint16_t> indices = {0, 2, 1, 1, 2, 3};
    mesh.vertexCount = 4;
    if (optimized) {
        auto geometry = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
        geometry->vertexFormat = 2;
        geometry->vertexCount = 4;
        geometry->streams.positions = positions;
        geometry->streams.normals = normals;
        geometry->streams.textureCoordinates = uvs;
        geometry->indices = indices;
        geometry->subMeshes.push_back({0, 0, 6});
        mesh.optimizedGeometry = geometry;
        mesh.elements = geometry->subMeshes;
    } else {
        // Without optimized geometry, positions and texture coordinates have index lists of their
        // own. Using the same list for both pairs each corner with its own coordinate.
        mesh.positions = positions;
        mesh.normals = normals;
        mesh.textureCoordinates = uvs;
        mesh.positionIndices = indices;
        mesh.textureIndices = indices;
        mesh.elements.push_back({0, 0, 6});
    }
    return mesh;
}

// Common start of the object makers. It leaves the mesh and material for the caller to fill in,
// and enters the object in the draw list at once, so draw list order follows creation order.
vur::ziz::GameObject& SceneKit::Drawn(const std::array<float, 3>& position) {
    vur::ziz::GameObject& object =
        render_.Builder().Object(0x4000 | 0x2000).At(position[0], position[1], position[2]).State(ActiveAlwaysInView).Get();
    object.visual = new R::ObjectVisual();
    object.visual->visualFlags = DefaultVisualFlags;
    World().drawList.push_back({&object, 0});
    return object;
}

// The given flags replace the defaults set by Drawn and aren't added to them; a caller that wants
// the defaults too must combine them, as TwoSidedVisualFlags does.
vur::ziz::GameObject& SceneKit::Quad(const std::array<float, 3>& position, R::Material* material, std::uint32_t visualFlags) {
    vur::ziz::GameObject& object = Drawn(position);
    object.visual->graphicTree = &NewQuadMesh(true);
    object.visual->materialTree = material ? material : &NewMaterial();
    object.visual->visualFlags = visualFlags;
    return object;
}

// An empty colour vector leaves the mesh without a colour list. A filled one is stored as given,
// with no check against the quad's four vertices.
vur::ziz::GameObject& SceneKit::LegacyQuad(const std::array<float, 3>& position, std::vector<std::uint32_t> colours) {
    vur::ziz::GameObject& object = Drawn(position);
    Engine::Resource::MeshRecord& mesh = NewQuadMesh(false);
    mesh.colours = std::move(colours);
    object.visual->graphicTree = &mesh;
    object.visual->materialTree = &NewMaterial();
    return object;
}

// The visual points at the level node and not at the mesh; MeshOf steps through the node to reach
// the quad.
vur::ziz::GameObject& SceneKit::LevelQuad(const std::array<float, 3>& position) {
    vur::ziz::GameObject& object = Drawn(position);
    Engine::Resource::LevelNode& level = levels_.emplace_back();
    level.childCount = 1;
    level.children[0] = &NewQuadMesh(true);
    object.visual->graphicTree = &level;
    object.visual->materialTree = &NewMaterial();
    return object;
}

// Only the type of the graphic object is set, and no material is attached, so Blended can't be
// used on the result.
vur::ziz::GameObject& SceneKit::Text(const std::array<float, 3>& position) {
    vur::ziz::GameObject& object = Drawn(position);
    object.visual->graphicTree = &others_.emplace_back(Engine::Resource::GraphicTextVisual);
    return object;
}

vur::ziz::GameObject& SceneKit::Particles(const std::array<float, 3>& position) {
    vur::ziz::GameObject& object = Drawn(position);
    // Each definition has its own allocation, so the pointer kept by the visual stays good when
    // the vector grows.
    particles_.push_back(std::make_unique<Engine::FX::Particles::Definition>());
    object.visual->graphicTree = particles_.back().get();
    return object;
}

// Changes the material itself, so other objects sharing it become blended too. The object needs a
// material tree that is a plain Material, because the cast isn't checked.
vur::ziz::GameObject& SceneKit::Blended(vur::ziz::GameObject& object) {
    auto* material = static_cast<R::Material*>(object.visual->materialTree);
    material->renderFlags |= 0x40u;
    return object;
}

vur::ziz::GameObject& SceneKit::Cloaked(vur::ziz::GameObject& object) {
    AddCloak(object);
    return object;
}

vur::ziz::GameObject& SceneKit::ShadowCaster(vur::ziz::GameObject& object) {
    AddShadowController(object);
    return object;
}

vur::ziz::GameObject& SceneKit::Water(const std::array<float, 3>& position, std::uint32_t colour) {
    vur::ziz::GameObject& object = Quad(position, &NewMaterial(colour, 0x40u));
    render_.WaterSurface(object, true);
    return object;
}

// Works for objects whose visual is a mesh or a level set with a mesh as its first child. The cast
// isn't checked, so text and particle objects must not be passed.
Engine::Resource::MeshRecord& SceneKit::MeshOf(vur::ziz::GameObject& object) {
    Engine::Resource::GraphicObject* tree = object.visual->graphicTree;
    if (tree->type == Engine::Resource::GraphicLevels)
        tree = static_cast<Engine::Resource::LevelNode*>(tree)->children[0];
    return *static_cast<Engine::Resource::MeshRecord*>(tree);
}

// Indices and vertices stay as they were, so the new batches must fit the existing index list: for
// a kit quad, first index plus count may be at most 6.
void SceneKit::Batches(vur::ziz::GameObject& object, const std::vector<Engine::Resource::MeshElement>& batches) {
    Engine::Resource::MeshRecord& mesh = MeshOf(object);
    // A mesh from LegacyQuad has no optimized geometry, and then only the record's own list is
    // replaced.
    if (mesh.optimizedGeometry)
        mesh.optimizedGeometry->subMeshes = batches;
    mesh.elements = batches;
}

SceneKit& SceneKit::Fov(float fov) {
    World().view.fov = fov;
    return *this;
}

// Each call writes into the same stored frame, so a reference from an earlier call shows the
// newest build. A test that compares two builds must copy or dump the first one.
R::SceneFrame& SceneKit::Build(std::uint32_t width, std::uint32_t height) {
    frame_.width = width;
    frame_.height = height;
    R::BuildSceneFrame(&World(), frame_);
    return frame_;
}

// Writes the counts first, then the items list by list in stored order, then water and vertices.
// The text depends on item order and on rounded numbers, so changing a format string here changes
// the dump of every scene that has such a line.
std::string DumpSceneFrame(const R::SceneFrame& frame) {
    std::ostringstream out;
    char line[512];
    out << "frame " << frame.width << "x" << frame.height << " vertices " << frame.vertices.size() << " indices "
        << frame.indices.size() << " geometries " << frame.geometries.size() << " materials " << frame.materials.size()
        << " lightSets " << frame.lightSets.size() << " skinRows " << frame.skinRows.size() << " water "
        << frame.waterSurfaces.size() << " casters " << frame.shadowCasters.size() << "\n";
    out << "segments leading " << frame.leadingItemCount << " firstEffect " << static_cast<std::int64_t>(frame.firstEffectItem == R::NoScenePosition ? -1 : frame.firstEffectItem)
        << " endEffect " << frame.endEffectItem << " effectPass " << int(frame.effectPassFlag) << " shadow "
        << frame.playerShadowSize << "/" << frame.shadowMaps.size << "/" << frame.objectShadows.size << "\n";
    const std::vector<R::DrawItem>* lists[] = {&frame.opaqueItems, &frame.items, &frame.haloItems, &frame.lateItems};
    for (int l = 0; l < 4; ++l) {
        for (const R::DrawItem& item : *lists[l]) {
            // Fixed decimals keep differences below the printed precision out of the text; a depth
            // of 5.00004 prints as 5.000. An item without a light set prints light -1, and the
            // last three numbers are the translation in the matrix's fourth row.
            std::snprintf(line, sizeof line,
                          "%s geometry %d first %u count %u materials %u+%u layer %u key %u sequence %d depth %.3f "
                          "cull %u light %d fog %u at %.2f %.2f %.2f\n",
                          ListName(l), item.geometry, item.firstIndex, item.indexCount, item.firstMaterial,
                          item.materialCount, item.sortLayer, item.sortDepthKey, item.sequence, item.depth,
                          item.cullMode, item.lightSet == R::NoScenePosition ? -1 : static_cast<int>(item.lightSet),
                          item.fog.enabled, item.objectToWorld[3][0], item.objectToWorld[3][1], item.objectToWorld[3][2]);
            out << line;
        }
    }
    for (const R::WaterSurface& w : frame.waterSurfaces) {
        std::snprintf(line, sizeof line, "water indices %u+%u colour %.3f %.3f %.3f %.3f\n", w.firstIndex, w.indexCount,
                      w.color[0], w.color[1], w.color[2], w.color[3]);
        out << line;
    }
    for (const R::SceneVertex& v : frame.vertices) {
        std::snprintf(line, sizeof line, "vertex %.2f %.2f %.2f uv %.2f %.2f colour %08X\n", v.position[0],
                      v.position[1], v.position[2], v.uv[0], v.uv[1], v.colour);
        out << line;
    }
    return out.str();
}

} // namespace Karnwick::Testing
