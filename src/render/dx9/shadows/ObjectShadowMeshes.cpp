// Object-shadow geometry: the cache of device-resident meshes by source geometry, the draw lists of
// both forms (device mesh with ranges and bone rows, or the scene preparation's system-memory triangles)
// and how a list is drawn.
#include "render/InterpolationHistory.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "render/scene/ShadowMapBuild.h"
#include "resources/GraphicObjects.h"

#include <cstring>

namespace Engine::Render::DX9::ObjectShadows {

namespace {

// 82 bones fill c8 to c253 at three rows a bone.
constexpr std::size_t GpuShadowBoneLimit = 82;
// Zero can mark a layout with no usable texture coordinates because offset 0 is taken by the
// position.
constexpr std::uint32_t NoUvOffset = 0;

struct LayoutInfo {
    std::uint32_t uvOffset = NoUvOffset;
    bool skinned = false;
};

// The skinned offset follows from the elements before it: blend indices take bytes 24 to 31 and
// weights 32 to 43, so the coordinates start at 44. An unlisted layout gets the NoUvOffset marker,
// which AcceptsSource refuses.
LayoutInfo LayoutOf(std::uint32_t layout) {
    switch (layout) {
    case 0:
        return {12, false};
    case 2:
    case 6:
    case 8:
    case 16:
        return {24, false};
    case 3:
    case 7:
        return {44, true};
    default:
        return {};
    }
}

constexpr D3DVERTEXELEMENT9 Element(WORD offset, D3DDECLTYPE type, D3DDECLUSAGE usage) {
    return {0, offset, static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, static_cast<BYTE>(usage), 0};
}

bool MakeDeclaration(IDirect3DDevice9* device, const LayoutInfo& layout,
                     ComRef<IDirect3DVertexDeclaration9>& out) {
    D3DVERTEXELEMENT9 elements[5] = {
        Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
        Element(static_cast<WORD>(layout.uvOffset), D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
        D3DDECL_END,
        D3DDECL_END,
        D3DDECL_END,
    };
    // Replaces the first two end markers and leaves the last one to close the list. An unskinned
    // declaration ends at slot 2.
    if (layout.skinned) {
        elements[2] = Element(24, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_BLENDINDICES);
        elements[3] = Element(32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT);
    }
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration)))
        return false;
    out = ComRef<IDirect3DVertexDeclaration9>::Adopt(declaration);
    return true;
}

// Locking with offset and size 0 maps the whole buffer, so size must not exceed what the buffer
// was created with. UploadMesh passes the same byte count to both calls.
template <class Buffer> bool Fill(Buffer* buffer, const void* bytes, std::size_t size) {
    void* target = nullptr;
    if (FAILED(buffer->Lock(0, 0, &target, 0)))
        return false;
    std::memcpy(target, bytes, size);
    return SUCCEEDED(buffer->Unlock());
}

// Declaration and both buffers; on failure the mesh keeps null buffers.
bool UploadMesh(IDirect3DDevice9* device, GpuMesh& mesh, const vur::ziz::GaoMesh::OptimizedGeometry& source,
                const LayoutInfo& layout) {
    ComRef<IDirect3DVertexDeclaration9> declaration;
    if (!MakeDeclaration(device, layout, declaration))
        return false;
    IDirect3DVertexBuffer9* vertices = nullptr;
    const auto vertexBytes = static_cast<UINT>(source.vertexBytes.size());
    // Default-pool buffers have to be gone before the device can be reset. Release() drops the
    // cache and the frame lists that hold them.
    if (FAILED(device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertices,
                                          nullptr)))
        return false;
    auto vertexBuffer = ComRef<IDirect3DVertexBuffer9>::Adopt(vertices);
    if (!Fill(vertexBuffer.Get(), source.vertexBytes.data(), vertexBytes))
        return false;
    IDirect3DIndexBuffer9* indices = nullptr;
    const auto indexBytes = static_cast<UINT>(source.indices.size() * sizeof(std::uint16_t));
    if (FAILED(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                         &indices, nullptr)))
        return false;
    auto indexBuffer = ComRef<IDirect3DIndexBuffer9>::Adopt(indices);
    if (!Fill(indexBuffer.Get(), source.indices.data(), indexBytes))
        return false;
    // Handed over only after every step has succeeded. An early return frees the local references
    // and leaves vertexBuffer null, which GetGpuMesh reads as a failed upload.
    mesh.declaration = std::move(declaration);
    mesh.vertexBuffer = std::move(vertexBuffer);
    mesh.indexBuffer = std::move(indexBuffer);
    mesh.stride = source.stride;
    mesh.vertexCount = source.vertexCount;
    return true;
}

// Filled by position, so the order here must follow the fields of Material, as must the inner
// braces in BuildGpuDrawList.
Material MaterialOf(const Shadows::BatchMaterial& m) {
    return {m.texture, m.alphaReference, m.alphaTestKind2, m.switchA, m.switchB};
}

// A null result is a valid answer: ApplyMaterial then draws without a texture and with the alpha
// test off.
IDirect3DTexture9* DeviceTexture(const Resource::Textures::Texture* texture) {
    return texture ? TextureCache::Get(*texture) : nullptr;
}

// The three transposed rows of each bone's expanded matrix.
void WriteShadowBoneRows(std::vector<std::array<float, 4>>& rows,
                         const std::vector<Interpolation::PaletteEntry>& palette) {
    rows.clear();
    rows.reserve(palette.size() * 3);
    for (const Interpolation::PaletteEntry& bone : palette) {
        // Each row gathers one matrix column, so a dot product with a position whose w is 1 gives
        // one output coordinate. The fourth column is dropped. Bone b starts at row 3b, so bone 2
        // starts at row 6, which is uploaded to c14.
        const Math::Matrix4 m = Expanded(bone.transform.matrix, bone.transform.flags);
        for (int j = 0; j < 3; ++j)
            rows.push_back({m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]});
    }
}

// The facing programs exist only when shader model 3 is available. BuildGpuDrawList refuses
// projection lists in depth mode without them, so a list must be drawn with the same projection
// value it was built with.
IDirect3DVertexShader9* MeshVertexProgram(const ModuleState& s, bool projection, bool skinned) {
    if (projection && s.depthMode)
        return skinned ? s.skinnedFacing.Get() : s.projectFacingVertex.Get();
    if (projection)
        return skinned ? s.skinnedProjection.Get() : s.projectVertex.Get();
    return skinned ? s.skinnedCapture.Get() : s.castVertex.Get();
}

bool DrawDeviceMesh(const ModuleState& s, const DrawList& list, bool projection,
                    const FacingPositions* facing) {
    IDirect3DDevice9* device = s.device;
    const GpuMesh& mesh = *list.mesh;
    // The rows, not the mesh layout, choose the program. A skinned mesh given no bones is drawn by
    // the static program, from its stored positions.
    const bool skinned = !list.boneRows.empty();
    if (FAILED(device->SetVertexShader(MeshVertexProgram(s, projection, skinned))))
        return false;
    const bool facingPixel = projection && s.depthMode;
    // In the other cases the pixel program bound by the caller stays in use.
    if (facingPixel && FAILED(device->SetPixelShader(s.projectFacingPixel.Get())))
        return false;
    // Bound again for each list because the user-pointer draws in DrawSystemMemory leave stream 0
    // and the index buffer unset.
    if (FAILED(device->SetVertexDeclaration(mesh.declaration.Get())) ||
        FAILED(device->SetStreamSource(0, mesh.vertexBuffer.Get(), 0, mesh.stride)) ||
        FAILED(device->SetIndices(mesh.indexBuffer.Get())))
        return false;
    // Each row fills one register, so 10 bones upload 30 rows, from c8 to c37.
    if (skinned && FAILED(device->SetVertexShaderConstantF(8, list.boneRows.front().data(),
                                                           static_cast<UINT>(list.boneRows.size()))))
        return false;
    if (facingPixel) {
        const FacingPositions none;
        const FacingPositions& at = facing ? *facing : none;
        // The camera goes to c2 and the projector to c3. Without a facing argument default
        // positions are uploaded, so values from an earlier draw do not linger.
        const float eyes[8] = {at.camera[0],    at.camera[1],    at.camera[2],    1.0f,
                               at.projector[0], at.projector[1], at.projector[2], 1.0f};
        if (FAILED(device->SetPixelShaderConstantF(2, eyes, 2)))
            return false;
    }
    for (std::size_t i = 0; i < list.ranges.size(); ++i) {
        const MeshRange& range = list.ranges[i];
        // Outside depth mode the ranges carry only a default material, so no state is changed
        // between them. A range without a texture entry is treated as untextured.
        if (s.depthMode &&
            !ApplyMaterial(range.material, i < list.textures.size() ? list.textures[i] : nullptr))
            return false;
        // The start is counted in indices but the length in triangles: a range of 36 indices draws
        // 12.
        if (FAILED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, range.firstIndex,
                                                range.indexCount / 3)))
            return false;
    }
    return true;
}

// The batch's triangles whose plane has the camera and the projector on one side.
void KeepFacingTriangles(std::vector<Shadows::ShadowVertex>& out,
                         const std::vector<Shadows::ShadowVertex>& in, const FacingPositions& facing) {
    // Clearing keeps the capacity for the next batch, and means that in and out must be different
    // vectors. The loop bound ignores an incomplete last triangle: with 8 vertices it tests those
    // starting at 0 and 3 and leaves the last two.
    out.clear();
    for (std::size_t t = 0; t + 2 < in.size(); t += 3)
        if (Shadows::SegmentOnOneSide(in[t].position, in[t + 1].position, in[t + 2].position, facing.camera,
                                      facing.projector))
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(t),
                       in.begin() + static_cast<std::ptrdiff_t>(t + 3));
}

bool DrawSystemMemory(const ModuleState& s, const DrawList& list, const FacingPositions* facing) {
    IDirect3DDevice9* device = s.device;
    const Render::ShadowCasterList& cpu = list.cpu;
    // Mask mode draws one indexed list of bare positions, 12 bytes a vertex. An empty list returns
    // true, so that having nothing to draw is not reported as a device failure.
    if (!s.depthMode) {
        if (cpu.indices.empty())
            return true;
        return SUCCEEDED(
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(cpu.positions.size() / 3),
                                           static_cast<UINT>(cpu.indices.size() / 3), cpu.indices.data(),
                                           D3DFMT_INDEX16, cpu.positions.data(), 3 * sizeof(float)));
    }
    // Kept per thread to avoid an allocation for each batch. The draw call has finished with the
    // vertices when it returns, so the next batch may overwrite them.
    static thread_local std::vector<Shadows::ShadowVertex> kept;
    for (std::size_t i = 0; i < cpu.batches.size(); ++i) {
        const Shadows::CasterBatch& batch = cpu.batches[i];
        const std::vector<Shadows::ShadowVertex>* vertices = &batch.vertices;
        if (facing) {
            KeepFacingTriangles(kept, batch.vertices, *facing);
            vertices = &kept;
        }
        // Skipped before any material is set. The index still advances, which keeps batches and
        // textures in step.
        if (vertices->size() < 3)
            continue;
        if (!ApplyMaterial(MaterialOf(batch.material), i < list.textures.size() ? list.textures[i] : nullptr))
            return false;
        if (FAILED(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices->size() / 3),
                                           vertices->data(), sizeof(Shadows::ShadowVertex))))
            return false;
    }
    return true;
}

} // namespace

Math::Matrix4 Expanded(const Math::Transform::Value& value, const Math::Transform::Flags& flags) {
    Math::Matrix4 m;
    Math::Transform::ToScaledMatrix4(m, value, flags);
    return m;
}

// Guards the upload against data that the declaration or a draw would read past. The coordinates
// take 8 bytes, so offset 12 needs a stride of at least 20 and offset 44 at least 52.
bool AcceptsSource(const vur::ziz::GaoMesh::OptimizedGeometry& g) {
    const LayoutInfo layout = LayoutOf(g.vertexFormat);
    if (layout.uvOffset == NoUvOffset || g.stride < layout.uvOffset + 8 || (layout.skinned && g.stride <= 43))
        return false;
    // A 16-bit index reaches vertices 0 to 65535, hence the limit of 65536. The byte count must
    // match exactly, with the product taken in std::size_t.
    if (g.vertexCount < 1 || g.vertexCount > 65536 ||
        g.vertexBytes.size() != std::size_t{g.stride} * std::size_t{g.vertexCount} || g.indices.empty())
        return false;
    for (const std::uint16_t index : g.indices)
        if (index >= g.vertexCount)
            return false;
    return true;
}

std::shared_ptr<GpuMesh> GetGpuMesh(const SourceDescriptor& source) {
    ModuleState& s = State();
    if (!source.geometry || !s.device)
        return {};
    // The lookup inserts an empty entry that is filled below. A failed upload stays in the map
    // with null buffers, so the same geometry is not tried again on each call.
    std::shared_ptr<GpuMesh>& entry = s.meshes[source.geometry.get()];
    if (entry)
        return entry->vertexBuffer ? entry : nullptr;
    entry = std::make_shared<GpuMesh>();
    // The map key is the raw address. Holding the geometry here keeps that address from being
    // reused by another one while the entry exists.
    entry->source = source.geometry;
    const LayoutInfo layout = LayoutOf(source.geometry->vertexFormat);
    entry->skinned = layout.skinned;
    if (!AcceptsSource(*source.geometry) || !UploadMesh(s.device, *entry, *source.geometry, layout))
        return {};
    return entry;
}

void EvictMeshes() {
    auto& meshes = State().meshes;
    for (auto it = meshes.begin(); it != meshes.end();) {
        // An entry goes when only the cache holds the mesh and only the entry holds its source
        // geometry. A mesh still used by a draw list has a count of at least 2 and stays.
        if (it->second.use_count() == 1 && (!it->second->source || it->second->source.use_count() == 1))
            it = meshes.erase(it);
        else
            ++it;
    }
}

// An absent result means that the device form cannot be used, while an empty list means that it
// can but there is nothing to draw. The bone limit is tested before the mesh is fetched, so a
// palette of 83 bones causes no upload.
std::optional<DrawList> BuildGpuDrawList(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                                         const SourceDescriptor& source, bool projection) {
    const ModuleState& s = State();
    if (!s.skinnedUsable || !source.geometry || (projection && s.depthMode && !s.projectFacingPixel) ||
        (source.bones && source.bones->size() > GpuShadowBoneLimit))
        return std::nullopt;
    std::shared_ptr<GpuMesh> gpu = GetGpuMesh(source);
    const bool hasBones = source.bones && !source.bones->empty();
    // Bones need the blend indices and weights that only a skinned declaration supplies.
    if (!gpu || (hasBones && !gpu->skinned))
        return std::nullopt;
    DrawList list;
    // Depth mode keeps a material with each range for the alpha test. Mask mode needs none, so it
    // asks for merged ranges and leaves the material at its defaults.
    if (s.depthMode) {
        for (const Shadows::IndexRange& r :
             Shadows::TexturedGroupRanges(&object, mesh, source.geometry.get(), projection, true))
            list.ranges.push_back({r.firstIndex,
                                   r.indexCount,
                                   {r.texture, r.alphaReference, r.alphaTestKind2, r.switchA, r.switchB}});
    } else {
        for (const Shadows::GroupRange& r :
             Shadows::MergedGroupRanges(&object, mesh, source.geometry.get(), projection, false))
            list.ranges.push_back({r.first, r.count, {}});
    }
    if (list.ranges.empty())
        return list;
    list.mesh = std::move(gpu);
    if (hasBones)
        WriteShadowBoneRows(list.boneRows, *source.bones);
    // One entry per range, nulls included, because DrawDeviceMesh looks textures up by range
    // index.
    for (const MeshRange& r : list.ranges)
        list.textures.push_back(DeviceTexture(r.material.texture));
    return list;
}

// Reuses the buffers of the most recently kept list. Its cpu part may still hold old triangles,
// since KeepList does not clear it; BuildCasterListInto has to replace them.
DrawList TakeList() {
    std::vector<DrawList>& spare = State().spareLists;
    if (spare.empty())
        return {};
    DrawList list = std::move(spare.back());
    spare.pop_back();
    return list;
}

void KeepList(DrawList& list) {
    ModuleState& s = State();
    const Render::ShadowCasterList& cpu = list.cpu;
    // Capacity is tested rather than size, because the pool exists to save allocated memory and a
    // list without any would add nothing.
    if (cpu.positions.capacity() == 0 && cpu.indices.capacity() == 0 && cpu.batches.capacity() == 0 &&
        list.textures.capacity() == 0)
        return;
    // Letting go of the mesh allows EvictMeshes to drop it. It also matters for reuse, since Draw
    // would take the device path for a system-memory list that still had a mesh.
    list.mesh.reset();
    list.ranges.clear();
    list.boneRows.clear();
    list.textures.clear();
    s.spareLists.push_back(std::move(list));
}

DrawList BuildCpuDrawList(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                          const vur::ziz::GaoMesh::OptimizedGeometry* source, const PositionSource& positions,
                          std::uint32_t vertexCount, bool projection) {
    DrawList list = TakeList();
    const bool depth = State().depthMode;
    Shadows::BuildCasterListInto(list.cpu, &object, mesh, source, positions, vertexCount, projection, depth);
    for (const Shadows::CasterBatch& batch : list.cpu.batches)
        list.textures.push_back(DeviceTexture(batch.material.texture));
    return list;
}

bool DrawList::Empty() const {
    return cpu.positions.empty() && cpu.batches.empty() && ranges.empty();
}

// The mesh pointer decides the form. The system-memory path sets no vertex program or declaration,
// so the caller must have bound both beforehand.
bool DrawList::Draw(bool projection, const FacingPositions* facing) const {
    const ModuleState& s = State();
    if (!s.device)
        return false;
    if (mesh)
        return DrawDeviceMesh(s, *this, projection, facing);
    return DrawSystemMemory(s, *this, facing);
}

// Sets the whole material state each time, since these states persist on the device from one batch
// to the next. The chain stops at the first failure, leaving later states as they were. Without a
// texture the first constant is 0 and the alpha test is off, so the triangles are drawn whole.
bool ApplyMaterial(const Material& material, IDirect3DTexture9* texture) {
    IDirect3DDevice9* device = State().device;
    const float constant[4] = {texture ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
    return SUCCEEDED(device->SetTexture(0, texture)) &&
           SUCCEEDED(device->SetPixelShaderConstantF(0, constant, 1)) &&
           SUCCEEDED(device->SetRenderState(D3DRS_ALPHATESTENABLE, texture ? TRUE : FALSE)) &&
           SUCCEEDED(device->SetRenderState(D3DRS_ALPHAREF, material.alphaReference)) &&
           SUCCEEDED(
               device->SetRenderState(D3DRS_ALPHAFUNC, material.alphaLess ? D3DCMP_LESS : D3DCMP_GREATER)) &&
           SUCCEEDED(device->SetSamplerState(0, D3DSAMP_ADDRESSU,
                                             material.wrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP)) &&
           SUCCEEDED(device->SetSamplerState(0, D3DSAMP_ADDRESSV,
                                             material.wrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP)) &&
           SUCCEEDED(device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)) &&
           SUCCEEDED(device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)) &&
           SUCCEEDED(device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE)) &&
           SUCCEEDED(device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 0));
}

} // namespace Engine::Render::DX9::ObjectShadows
