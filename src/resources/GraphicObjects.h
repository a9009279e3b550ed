// Graphic objects: what a game object shows (meshes, lights, materials, lists of further graphic
// objects, level-of-detail sets, text visuals, particle systems and a few smaller kinds). Every record
// begins with the same header, its type and its use count, and lives in exactly one global owning list
// for its type; the world code shares whole trees of them between objects and frees a node when its
// last use is given back (world/objects/GraphicTrees.h).
//
// The graphic-object loader (resources/GraphicObjectLoader.h) builds them from their resources.
#pragma once

#include "core/math/Transform.h"
#include "resources/Handles.h"
#include "resources/VertexStreams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Resource {

// Type numbers of the header.
inline constexpr std::uint32_t GraphicEmpty = 0;
inline constexpr std::uint32_t GraphicMesh = 1;
inline constexpr std::uint32_t GraphicLight = 2;
inline constexpr std::uint32_t GraphicList = 4;
inline constexpr std::uint32_t GraphicMaterial = 5;
inline constexpr std::uint32_t GraphicFourValues = 6;
inline constexpr std::uint32_t GraphicLevels = 8;
inline constexpr std::uint32_t GraphicTextVisual = 10;
inline constexpr std::uint32_t GraphicParticles = 11;
inline constexpr std::uint32_t GraphicItems = 12;
inline constexpr std::uint32_t GraphicType13 = 13;

struct GraphicObject {
    std::uint32_t type = GraphicEmpty;
    std::int32_t useCount = 0;

    GraphicObject() = default;
    explicit GraphicObject(std::uint32_t t) : type(t) {}
    virtual ~GraphicObject() = default;
    GraphicObject(const GraphicObject&) = default;
    GraphicObject& operator=(const GraphicObject&) = default;
};

// One index group of a mesh: the elements name the material (or material-list entry) they use.
struct MeshElement {
    std::uint32_t material = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

// The bones of a skinned mesh.
struct BoneTable {
    struct Bone {
        std::uint16_t id = 0;
        Math::Transform::Value transform;
        Math::Transform::Flags flags;
        std::vector<std::uint32_t> words;
    };
    std::uint16_t value = 0;
    std::vector<Bone> bones;
};

} // namespace Engine::Resource

namespace vur::ziz::GaoMesh {

// A mesh's geometry as stored for the renderers: the raw vertices with the streams converted from them,
// the indices and the sub-meshes that cut them up by material.
struct OptimizedGeometry {
    std::uint32_t vertexFormat = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> vertexBytes; // vertexCount x stride
    Engine::Render::VertexStreams streams;
    std::vector<std::uint16_t> indices;
    std::vector<Engine::Resource::MeshElement> subMeshes;
};

} // namespace vur::ziz::GaoMesh

namespace Engine::Resource {

// Type 1.
struct MeshRecord : GraphicObject {
    MeshRecord() : GraphicObject(GraphicMesh) {}
    std::int32_t vertexCount = 0;
    std::uint32_t renderFlags = 0;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint16_t> positionIndices;
    std::vector<float> textureCoordinates;
    std::vector<std::uint16_t> textureIndices;
    std::vector<MeshElement> elements;
    std::unique_ptr<BoneTable> bones;
    std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry> optimizedGeometry;
};

// Type 2, with the defaults of a light the world makes itself.
struct LightNode : GraphicObject {
    // A texture the light projects: a handle bound to the key's object once it is loaded.
    struct Projector {
        References::HandlePtr handle;
        std::uint32_t key = 0;
        std::uint32_t values[3] = {};
    };
    struct Placement {
        std::uint32_t words[3] = {};
        float values[3] = {};
        Math::Transform::Value transform;
        Math::Transform::Flags flags;
    };
    LightNode() : GraphicObject(GraphicLight) {}
    std::uint32_t lightFlags = 0x200100; // the low four bits are the light kind
    std::uint32_t colour = 0xFFFFFF;
    std::uint32_t secondColour = 0xFFFFFF;
    float nearDistance = 2.0f; // full strength within it
    float farDistance = 5.0f;  // no effect beyond it
    float parameters[3] = {0.1f, 0.2f, 1.0f};
    std::vector<Projector> projectors;
    std::vector<Placement> transforms;
};

// Type 4: a list of further graphic objects; a material list keeps its render flags in value.
struct ListNode : GraphicObject {
    ListNode() : GraphicObject(GraphicList) {}
    std::vector<GraphicObject*> children;
    std::uint32_t value = 0;
};

// A list node asked for more children than this gets none.
inline constexpr std::uint32_t MaxListNodeChildren = 512;
// Sets the number of children, new ones null; a count above 512 is taken as 0.
void ResizeListNode(ListNode& list, std::uint32_t count);

// Type 6.
struct FourValueNode : GraphicObject {
    FourValueNode() : GraphicObject(GraphicFourValues) {}
    float values[4] = {};
};

// Type 8: a level-of-detail set with up to six levels inline.
struct LevelNode : GraphicObject {
    LevelNode() : GraphicObject(GraphicLevels) {}
    std::uint8_t childCount = 0;
    std::uint8_t thresholds[6] = {};
    GraphicObject* children[6] = {};
};

// Type 12: entries of 16-byte items under one further graphic object.
struct ItemNode : GraphicObject {
    struct Element {
        std::int16_t values[6] = {};
        float weight = 0.0f;
    };
    struct Item {
        std::uint32_t value = 0; // the number of elements as stored
        float scale = 0.0f;
        std::vector<Element> elements;
    };
    ItemNode() : GraphicObject(GraphicItems) {}
    GraphicObject* child = nullptr;
    float value = 0.0f;
    std::uint32_t itemCount = 0;
    std::vector<Item> items;
};

// Type 13: 26 words after the type; word 23 holds two texture registry slots (low half, high half).
struct Type13Node : GraphicObject {
    Type13Node() : GraphicObject(GraphicType13) {}
    std::uint32_t words[26] = {};
};

// The owning lists, one per type (materials live in the render code's registry, particle systems in the
// effects' list, text visuals with the world's text code). Erasing an entry frees the node.
template <class T> using OwningList = std::vector<std::unique_ptr<T>>;
struct GraphicObjectLists {
    OwningList<GraphicObject> headers; // types 0, 3, 7, 9 and above 13
    OwningList<MeshRecord> meshes;
    OwningList<LightNode> lights;
    OwningList<ListNode> loadedLists;
    OwningList<ListNode> runtimeLists; // lists the world copies at run time
    OwningList<FourValueNode> fourValues;
    OwningList<LevelNode> levels;
    OwningList<GraphicObject> textVisuals;
    OwningList<GraphicObject> loadedParticles;
    OwningList<ItemNode> items;
    OwningList<Type13Node> type13;
};

GraphicObjectLists& GraphicObjects();

} // namespace Engine::Resource
