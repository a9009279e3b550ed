// Object shadows on the Direct3D 9 device: small projected shadows of single objects cast onto the
// objects around them, in one of two modes chosen by the game when the module starts.
//
// - Mask mode (first game): each caster is drawn flat, in its shadow colour, from above into a small
//   target of its own; projection lays that target onto the receivers and darkens them.
// - Depth mode (third game): each caster's depth seen from a point above it goes into one shared
//   floating-point target at projection time; receivers compare their own depth against it.
//
// The module is process-wide (one device at a time). Per world frame: BeginFrame, then the per-object
// draw announces receivers and casters, then one Project. Casters outlive frames until their object,
// settings record or model instance goes, or the lists are cleared (world unload, Release). All device
// calls go straight to the device inside a TargetScope, which puts the device state back and keeps the
// renderer's state cache truthful.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/device/DeviceState.h"
#include "render/scene/ShadowCasters.h"
#include "render/scene/ShadowVolumes.h"
#include "world/components/modelinstances/ModelInstances.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace vur::ziz::GaoMesh {
struct OptimizedGeometry;
}
namespace Engine::Resource {
struct MeshRecord;
}
namespace Engine::Render::Interpolation {
struct PaletteEntry;
}

namespace Engine::Render::DX9::ObjectShadows {

template <class T> using ComRef = D3D9::ComRef<T>;

// The colour texture of a shadow target with its level-0 surface and, in depth mode, its depth surface.
struct ShadowTarget {
    ComRef<IDirect3DTexture9> texture;
    ComRef<IDirect3DSurface9> surface;
    ComRef<IDirect3DSurface9> depth;

    // (Re)creates the texture of the module's size and mode, its surface and in depth mode the depth
    // surface, releasing what the record held first; false at the first failing call (what was made stays).
    bool Create();
    void Release();
};

// A material of a batch or range: texture, alpha reference, whether the alpha test passes below the
// reference instead of above, and the wrap switches of the two texture axes.
struct Material {
    const Resource::Textures::Texture* texture = nullptr;
    std::uint8_t alphaReference = 0;
    std::uint8_t alphaLess = 0;
    std::uint8_t wrapU = 0;
    std::uint8_t wrapV = 0;
};

// A device-resident copy of a source geometry. A mesh whose creation failed keeps null buffers and is
// not tried again while it is cached.
struct GpuMesh {
    std::shared_ptr<const vur::ziz::GaoMesh::OptimizedGeometry> source;
    ComRef<IDirect3DVertexBuffer9> vertexBuffer;
    ComRef<IDirect3DIndexBuffer9> indexBuffer;
    ComRef<IDirect3DVertexDeclaration9> declaration;
    std::uint32_t stride = 0;
    std::uint32_t vertexCount = 0;
    bool skinned = false;
};

// What the per-object draw hands over for the device-resident form: the object's source geometry and its
// current bone palette (null for an unskinned object).
struct SourceDescriptor {
    std::shared_ptr<const vur::ziz::GaoMesh::OptimizedGeometry> geometry;
    const std::vector<Interpolation::PaletteEntry>* bones = nullptr;
};

struct MeshRange {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    Material material;
};

// Eye positions handed to the facing test of a depth-mode projection, in the receiver's object space.
struct FacingPositions {
    float camera[3] = {};
    float projector[3] = {};
};

// One object's geometry for one shadow draw: system-memory triangles (the scene preparation's caster
// list) or a device-resident mesh with its ranges, materials and bone rows. Moved, never copied.
struct DrawList {
    Render::ShadowCasterList cpu;
    std::vector<IDirect3DTexture9*> textures; // per batch or range; owned by the texture cache
    std::shared_ptr<GpuMesh> mesh;
    std::vector<MeshRange> ranges;
    std::vector<std::array<float, 4>> boneRows; // three per bone

    DrawList() = default;
    DrawList(DrawList&&) = default;
    DrawList& operator=(DrawList&&) = default;
    DrawList(const DrawList&) = delete;
    DrawList& operator=(const DrawList&) = delete;

    // Nothing to draw: no positions, no batches, no ranges.
    bool Empty() const;
    // The first failing device call returns false.
    bool Draw(bool projection, const FacingPositions* facing) const;
};

// The bounds kind of a receiver is the variant's index (box, sphere, vertical cylinder).
struct Receiver {
    std::shared_ptr<vur::ziz::GameObject> object;
    Shadows::Volume bounds;
    Math::Matrix4 world;
    Math::Matrix4 worldView;
    std::uint8_t flags[3] = {}; // depth-tested, two-sided, counter-clockwise
    DrawList drawList;
};

struct Caster {
    struct Part {
        std::shared_ptr<vur::ziz::GameObject> object;
        Math::Matrix4 transform;
        std::uint8_t flags[3] = {};
        DrawList drawList;
    };

    std::shared_ptr<vur::ziz::GameObject> object;
    std::weak_ptr<void> settings; // the owner's shadow controller: colour bytes and the redraw byte
    std::optional<World::ModelInstances::Identity> instance;
    ShadowTarget target; // mask mode
    Shadows::Projection projection;
    std::vector<Part> parts; // depth mode, this frame
    bool clearPending = true;
    bool hasWork = false;
    bool failed = false;

    // Mask mode: draws the list into the caster's own target; false when a device call failed.
    bool Capture(const Math::Matrix4& world, const std::uint8_t (&flags)[3], const DrawList& list);
};

// The per-object position callback of the system-memory form.
using PositionSource = Shadows::PositionSource;

// Module state, read-only for callers.
IDirect3DDevice9* Device();
std::uint32_t Size();
bool DepthMode();
const std::vector<Receiver>& Receivers();
const std::vector<Caster>& Casters();
std::size_t CachedMeshCount();

// Releases everything first; size 0 is true with the module off; a null device or a size below 3 false;
// otherwise makes the programs and the shared target (false, all released again, when that fails) and the
// skinned and facing programs where the device allows them.
bool Initialize(IDirect3DDevice9* device, std::uint32_t size);
// Frame lists, mesh cache, programs and shared target go; the module is off.
void Release();
// Both per-frame lists go (the world unload calls it while the renderer exists).
void ClearFrameLists();

// Program texts: the HLSL sources of a mode, and the skinned vertex program (vs_3_0 exactly for a
// depth-mode projection, else vs_2_0).
const std::string& VertexSource(bool depthMode);
const std::string& PixelSource(bool depthMode);
const std::string& FacingVertexSource();
const std::string& FacingPixelSource();
std::string BuildSkinnedProgramText(bool depthMode, bool projection);
// Assembles through "D3DAssemble" of the already loaded compiler module; false when missing or failing.
bool AssembleVertexProgram(const std::string& text, ComRef<IDirect3DVertexShader9>& slot);

// The device-resident mesh of a source: made once per source while cached, empty when unusable.
std::shared_ptr<GpuMesh> GetGpuMesh(const SourceDescriptor& source);
// Whether a source geometry can become a device-resident mesh.
bool AcceptsSource(const vur::ziz::GaoMesh::OptimizedGeometry& geometry);
// Entries whose source only the cache keeps alive go.
void EvictMeshes();

std::optional<DrawList> BuildGpuDrawList(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                                         const SourceDescriptor& source, bool projection);
DrawList BuildCpuDrawList(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                          const vur::ziz::GaoMesh::OptimizedGeometry* source, const PositionSource& positions,
                          std::uint32_t vertexCount, bool projection);
// Depth mode: texture, material constant, alpha test and sampler 0 of a batch or range.
bool ApplyMaterial(const Material& material, IDirect3DTexture9* texture);

// Matrix upload of the `clip` constants c0-c3 (transposed) and the `shadow` rows c4-c7.
bool UploadClipMatrix(const Math::Matrix4& m);
bool UploadShadowMatrix(const Math::Matrix4& m);
enum class Pass : std::uint8_t { Capture, Projection };
bool ApplyPassStates(Pass pass, const std::uint8_t (&flags)[3]);

// The camera position and the zone-controlled shadow light of this frame; evicts meshes, empties the
// receivers and drops dead casters.
void BeginFrame(const float camera[3], const Shadows::ShadowLight& light);
// The receiver's index, or -1 (no device, no draw-flag bit 16, fewer than 3 position floats a vertex).
int AddReceiver(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                const std::vector<float>* skinnedPositions, const Math::Transform::Value& world,
                const Math::Transform::Flags& worldFlags, const Math::Matrix4& worldView,
                std::uint32_t drawFlags);

struct CasterInput {
    const vur::ziz::GameObject* object = nullptr;
    const vur::ziz::GameObject* owner = nullptr;
    Math::Transform::Value world;
    Math::Transform::Flags worldFlags;
    Math::Transform::Value ownerWorld;
    Math::Transform::Flags ownerFlags;
    const World::ModelInstances::Identity* instance = nullptr;
    const Resource::MeshRecord* mesh = nullptr;
    const vur::ziz::GaoMesh::OptimizedGeometry* sourceGeometry = nullptr;
    PositionSource positions;
    const SourceDescriptor* descriptor = nullptr;
    std::uint32_t vertexCount = 0;
    std::uint32_t drawFlags = 0;
    int receiverIndex = -1;
};
void AddCaster(const CasterInput& input);
// Replaces the receiver's draw list by a system-memory one (an object handed to a later pass).
void SetReceiverDrawList(int receiverIndex, DrawList list);
// Draws every receiver again once per caster whose shadow reaches it; false when a device call failed.
bool Project(const Math::Matrix4& cameraProjection);

// Takes the device lock and keeps render target 0, depth surface, viewport and every state; puts them
// back when it goes.
class TargetScope {
public:
    TargetScope();
    ~TargetScope();
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
    bool Valid() const { return valid_; }

private:
    struct Saved {
        explicit Saved(IDirect3DDevice9* device) : state(device) {}
        DeviceLock lock;
        StateScope state;
        IDirect3DStateBlock9* block = nullptr; // the module's block of this depth
        ComRef<IDirect3DSurface9> target;
        ComRef<IDirect3DSurface9> depth;
        D3DVIEWPORT9 viewport{};
    };
    std::optional<Saved> saved_;
    bool valid_ = false;
};

// Both matrices of a transform expanded (scale multiplied into the axis rows).
Math::Matrix4 Expanded(const Math::Transform::Value& value, const Math::Transform::Flags& flags);

} // namespace Engine::Render::DX9::ObjectShadows
