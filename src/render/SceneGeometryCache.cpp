/*
 * Converts meshes to scene vertices and keeps each result under a key. MakeKey reduces a visual's
 * inputs to the fields that alter the vertices, Acquire searches the mesh's list for an equal key
 * and calls BuildSceneGeometry on a miss, and EvictUnreferenced thins the lists by reference
 * count. A key holds its mesh by raw pointer, so the entry's own shared reference is what keeps
 * that address from being reused for another mesh.
 */
#include "render/SceneGeometryCache.h"

#include "render/ObjectVisual.h"

#include <cstring>
#include <iterator>

namespace Engine::Render {
namespace {

constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001b3ull;

// FNV-1a over the address, lowest byte first; bits is 64 wide, so the eight steps hold for shorter
// pointers too.
std::uint64_t FnvOfPointer(const void* pointer) {
    std::uint64_t bits = reinterpret_cast<std::uintptr_t>(pointer);
    std::uint64_t h = FnvOffset;
    for (int i = 0; i < 8; ++i, bits >>= 8) {
        h ^= bits & 0xFFu;
        h *= FnvPrime;
    }
    return h;
}

// The shifted seed makes the result depend on order, so Hash has to feed the fields in one fixed
// sequence.
void Combine(std::uint64_t& seed, std::uint64_t v) {
    seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// Widens the count before multiplying, so that with a 64-bit size_t a huge vertex count does not
// wrap and match a short stream.
std::size_t Elements(std::uint32_t count, std::size_t perVertex) {
    return static_cast<std::size_t>(count) * perVertex;
}

// The secondary data's colours when it holds one per vertex.
const std::uint32_t* PrelitColours(const SecondaryVertexData* data, std::uint32_t vertexCount) {
    if (data == nullptr || data->firstWords.size() != vertexCount)
        return nullptr;
    return data->firstWords.data();
}

} // namespace

// Two secondary objects with equal colours but different addresses make different keys.
bool SceneGeometryKey::operator==(const SceneGeometryKey& other) const {
    return mesh == other.mesh && secondary.get() == other.secondary.get() &&
           constantColour == other.constantColour && boneCount == other.boneCount &&
           tangents == other.tangents;
}

std::uint64_t SceneGeometryKey::Hash(const SceneGeometryKey& key) {
    std::uint64_t seed = FnvOfPointer(key.mesh);
    Combine(seed, FnvOfPointer(key.secondary.get()));
    Combine(seed, key.constantColour);
    Combine(seed, key.boneCount);
    Combine(seed, key.tangents);
    return seed;
}

bool HasPrelitColours(const ObjectVisual& visual, std::uint32_t visualFlags, const MeshGeometry& mesh) {
    return (visualFlags & VisualPrelitColours) != 0 &&
           PrelitColours(visual.secondaryData.get(), mesh.vertexCount) != nullptr;
}

std::shared_ptr<const SceneGeometry> BuildSceneGeometry(const MeshGeometry& mesh,
                                                        const SceneGeometryKey& key) {
    const std::uint32_t n = mesh.vertexCount;
    const VertexStreams& s = mesh.streams;
    // The copies below index positions without further checks, so an incomplete stream has to be
    // turned away here.
    if (n == 0 || s.positions.size() != Elements(n, 3))
        return nullptr;
    for (const std::uint16_t index : mesh.indices)
        if (index >= n)
            return nullptr;
    // An optional stream counts only when complete; otherwise its vertex fields keep their
    // defaults.
    const bool normals = s.normals.size() == Elements(n, 3);
    const bool skinned =
        key.boneCount > 0 && s.skinIndices.size() == Elements(n, 4) && s.skinWeights.size() == Elements(n, 3);
    // Repeats the stream checks of MakeKey, since a key can also be filled in by hand.
    const bool tangents = key.tangents != 0 && normals && s.extraVectors.size() == Elements(n, 3) &&
                          s.textureCoordinates.size() == Elements(n, 2);
    const std::uint32_t* colours = PrelitColours(key.secondary.get(), n);

    auto geometry = std::make_shared<SceneGeometry>();
    geometry->vertices.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        SceneVertex& v = geometry->vertices[i];
        std::memcpy(v.position, &s.positions[3 * static_cast<std::size_t>(i)], sizeof v.position);
        // A short list still serves the vertices it covers. With 5 floats, vertex 1 reads floats 2
        // and 3, while vertex 2 would need float 5 and stays at 0, 0.
        if (2 * static_cast<std::size_t>(i) + 1 < s.textureCoordinates.size())
            std::memcpy(v.uv, &s.textureCoordinates[2 * static_cast<std::size_t>(i)], sizeof v.uv);
        v.colour = colours != nullptr ? colours[i] : key.constantColour;
        if (normals)
            std::memcpy(v.normal, &s.normals[3 * static_cast<std::size_t>(i)], sizeof v.normal);
        if (skinned)
            v.skin = ReadSkinInfluences(mesh, i, key.boneCount);
    }
    geometry->indices.assign(mesh.indices.begin(), mesh.indices.end());
    if (tangents) {
        geometry->tangentVertices.resize(n);
        geometry->tangentSkin.resize(n);
        // Copies from the finished scene vertices, so this pass must follow the loop above; both
        // streams then agree vertex for vertex.
        for (std::uint32_t i = 0; i < n; ++i) {
            const SceneVertex& v = geometry->vertices[i];
            TangentVertex& t = geometry->tangentVertices[i];
            std::memcpy(t.position, v.position, sizeof t.position);
            std::memcpy(t.normal, v.normal, sizeof t.normal);
            std::memcpy(t.uv, v.uv, sizeof t.uv);
            std::memcpy(t.tangent, &s.extraVectors[3 * static_cast<std::size_t>(i)], sizeof t.tangent);
            geometry->tangentSkin[i] = v.skin;
        }
    }
    return geometry;
}

SceneGeometryKey SceneGeometryCache::MakeKey(const ObjectVisual& visual, std::uint32_t visualFlags,
                                             const MeshGeometry& mesh, bool wantTangents,
                                             std::uint32_t constantColour, std::uint64_t boneCount) {
    SceneGeometryKey key;
    key.mesh = &mesh;
    if (HasPrelitColours(visual, visualFlags, mesh))
        key.secondary = visual.secondaryData;
    // Prelit vertices ignore the constant colour; zeroing it lets visuals that differ only in that
    // colour share one entry.
    key.constantColour = key.secondary ? 0 : constantColour;
    key.boneCount = boneCount;
    const std::uint32_t n = mesh.vertexCount;
    const VertexStreams& s = mesh.streams;
    const bool tangentKind = mesh.vertexFormat == 6 || mesh.vertexFormat == 7 || mesh.vertexFormat == 8;
    // Settled here rather than in the build, so that asking for tangents on a mesh that cannot
    // have them finds the same entry as not asking.
    key.tangents = wantTangents && tangentKind && s.normals.size() == Elements(n, 3) &&
                           s.extraVectors.size() == Elements(n, 3) &&
                           s.textureCoordinates.size() == Elements(n, 2)
                       ? 1
                       : 0;
    return key;
}

std::shared_ptr<const SceneGeometry>
SceneGeometryCache::Acquire(const std::shared_ptr<const MeshGeometry>& mesh, const SceneGeometryKey& key) {
    if (!mesh)
        return nullptr;
    // Grouping goes by key.mesh but conversion reads *mesh, so both must name the same mesh.
    std::vector<Entry>& list = entries_.try_emplace(key.mesh).first->second;
    for (const Entry& entry : list)
        if (entry.key == key)
            return entry.geometry;
    ++conversions_;
    ++size_;
    // Converted after the entry is made, so that a failed conversion is remembered too.
    Entry& entry = list.emplace_back();
    entry.key = key;
    entry.mesh = mesh;
    entry.geometry = BuildSceneGeometry(*mesh, key);
    return entry.geometry;
}

void SceneGeometryCache::EvictUnreferenced() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        std::vector<Entry>& list = it->second;
        const std::size_t before = list.size();
        std::erase_if(list, [](const Entry& e) {
            return e.mesh.use_count() == 1 || (e.key.secondary && e.key.secondary.use_count() == 1);
        });
        // The size is settled before the erase below, which destroys the vector that list refers
        // to.
        size_ -= before - list.size();
        it = list.empty() ? entries_.erase(it) : std::next(it);
    }
}

// conversions_ is left alone, so meshes converted again after a clear add to it.
void SceneGeometryCache::Clear() {
    entries_.clear();
    size_ = 0;
}

SceneGeometryCache& SceneGeometries() {
    static SceneGeometryCache cache;
    return cache;
}

} // namespace Engine::Render
