// Object-shadow receivers and casters: the frame start, the announcements of the per-object draw,
// capture (mask mode, at once; depth mode, at projection time), projection onto the receivers and the
// scope that keeps the device state around them.
#include "core/Log.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/shadows/ObjectShadowState.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9::ObjectShadows {

namespace {

using World::ModelInstances::Identity;

// Two absent instances count as the same; one absent and one present do not. The state handles are
// compared by ownership with owner_before, so no lock is needed, and index and modelSlot must
// match as well.
bool SameInstance(const std::optional<Identity>& held, const Identity* wanted) {
    if (held.has_value() != (wanted != nullptr))
        return false;
    if (!wanted)
        return true;
    return !held->state.owner_before(wanted->state) && !wanted->state.owner_before(held->state) &&
           held->index == wanted->index && held->modelSlot == wanted->modelSlot;
}

// Compares control blocks, not addresses. An expired handle therefore cannot match new settings
// that happen to be allocated where the old ones were, because the weak reference keeps the old
// control block in existence.
bool SameSettings(const std::weak_ptr<void>& held, const std::shared_ptr<void>& settings) {
    return !held.owner_before(settings) && !settings.owner_before(held);
}

const ShadowControllers::Controller* SettingsOf(const std::shared_ptr<void>& settings) {
    return static_cast<const ShadowControllers::Controller*>(settings.get());
}

// Element [r][c] lands at 4 * c + r, so each group of four floats holds one column of the matrix;
// m[3][0], for example, goes to out[3].
void Transposed(float (&out)[16], const Math::Matrix4& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = m.m[r][c];
}

Math::Matrix4 Product(const Math::Matrix4& a, const Math::Matrix4& b) {
    Math::Matrix4 out;
    Math::Multiply4x4(out, a, b);
    return out;
}

// Depth mode: the lookup shifted by half a texel.
void ShiftHalfTexel(Shadows::Projection& p, std::uint32_t size) {
    // The w column is scaled rather than a constant added, because the lookup is divided by w: x +
    // half * w becomes x / w + half when both matrices yield the same w. A size of 256 gives a
    // shift of 0.5 / 256, about 0.00195.
    const float half = 0.5f / static_cast<float>(size);
    for (int r = 0; r < 4; ++r) {
        p.textureMatrix[r][0] += half * p.casterMatrix[r][3];
        p.textureMatrix[r][1] += half * p.casterMatrix[r][3];
    }
}

// The same origin and edge serve both axes. Origin 1 with edge size - 2 leaves a one-texel frame
// untouched: at size 256, texels 1 to 254 are drawn.
bool SetTargetViewport(IDirect3DDevice9* device, std::uint32_t origin, std::uint32_t edge) {
    D3DVIEWPORT9 viewport{origin, origin, edge, edge, 0.0f, 1.0f};
    return SUCCEEDED(device->SetViewport(&viewport));
}

// Spreads the first four bytes of shadowParameter, in memory order, over pixel constant 0, with
// 255 becoming 1.0. Expired settings arrive as null and give all zeros instead of a failure.
bool ColourConstant(IDirect3DDevice9* device, const std::shared_ptr<void>& settings) {
    std::uint8_t bytes[4] = {};
    if (const ShadowControllers::Controller* c = SettingsOf(settings))
        std::memcpy(bytes, &c->shadowParameter, sizeof bytes);
    const float colour[4] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
    return SUCCEEDED(device->SetPixelShaderConstantF(0, colour, 1));
}

// Depth mode: every live part of the caster into the shared target, cleared before the first.
bool CaptureParts(ModuleState& s, Caster& caster, bool& drew) {
    // Works inside the scope opened by Project, so the scope taken for each part is a nested one.
    // A false return means a device or draw failure. When no part is alive it returns true with
    // drew still false, and the target has not even been cleared.
    IDirect3DDevice9* device = s.device;
    const Math::Matrix4 capture = Shadows::MatrixOf(caster.projection.casterMatrix);
    for (Caster::Part& part : caster.parts) {
        if (!World::Objects::LiveGet(part.object))
            continue;
        TargetScope scope;
        // Texture 1 may still be the shared target from the previous caster's projection, and a
        // surface must not be sampled while it is drawn to. Depth is detached before the colour
        // target changes so that the two never form a mismatched pair.
        if (!scope.Valid() || FAILED(device->SetTexture(0, nullptr)) ||
            FAILED(device->SetTexture(1, nullptr)) || FAILED(device->SetDepthStencilSurface(nullptr)) ||
            FAILED(device->SetRenderTarget(0, s.shared.surface.Get())) ||
            FAILED(device->SetDepthStencilSurface(s.shared.depth.Get())))
            return false;
        // Clear is confined to the viewport, so the full square is set first and narrowed
        // afterwards. The flag drops after the first live part, which lets the later parts add to
        // the same picture.
        if (caster.clearPending) {
            if (!SetTargetViewport(device, 0, s.size) ||
                FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0)))
                return false;
            caster.clearPending = false;
        }
        if (!SetTargetViewport(device, 1, s.size - 2) ||
            !UploadClipMatrix(Product(part.transform, capture)) ||
            !ApplyPassStates(Pass::Capture, part.flags) || !ColourConstant(device, caster.settings.lock()) ||
            !part.drawList.Draw(false, nullptr))
            return false;
        drew = true;
    }
    return true;
}

// Receiver-space eye positions of a depth-mode projection; false for a singular receiver.
bool FacingFor(const Receiver& receiver, const Shadows::Projection& projection, FacingPositions& out) {
    // The matrices act on row vectors, so the projector's eye, with w taken as 1, is multiplied
    // from the left by the inverse world matrix. Both results are divided by their w, and a zero w
    // is refused like a singular matrix.
    Math::Matrix4 inverseWorld, inverseWorldView;
    if (!Math::TryInvertMatrix4(inverseWorld, receiver.world) ||
        !Math::TryInvertMatrix4(inverseWorldView, receiver.worldView))
        return false;
    const float* p = projection.eye;
    float local[4] = {};
    for (int c = 0; c < 4; ++c)
        local[c] = p[0] * inverseWorld.m[0][c] + p[1] * inverseWorld.m[1][c] + p[2] * inverseWorld.m[2][c] +
                   inverseWorld.m[3][c];
    if (local[3] == 0.0f || inverseWorldView.m[3][3] == 0.0f)
        return false;
    // The camera sits at the origin of view space, so its receiver-space position is simply the
    // last row of the inverse world-view matrix.
    for (int c = 0; c < 3; ++c) {
        out.projector[c] = local[c] / local[3];
        out.camera[c] = inverseWorldView.m[3][c] / inverseWorldView.m[3][3];
    }
    return true;
}

// Draws one caster's shadow on each live receiver whose bounds its volume touches. The caller must
// already have bound the shadow texture and sampler states. A receiver that cannot be inverted in
// depth mode is skipped, whereas a failed device call or draw ends the loop with false.
bool ProjectOnto(ModuleState& s, const Caster& caster, const Math::Matrix4& cameraProjection) {
    const Math::Matrix4 projection = Shadows::MatrixOf(caster.projection.textureMatrix);
    for (const Receiver& receiver : s.receivers) {
        if (!World::Objects::LiveGet(receiver.object) ||
            !Shadows::VolumeTouchesSphere(receiver.bounds, caster.projection.bounds))
            continue;
        FacingPositions facing;
        if (s.depthMode && !FacingFor(receiver, caster.projection, facing))
            continue;
        // The shadow matrix starts from the receiver's world matrix because the texture matrix
        // expects world positions; the clip matrix starts from world-view because it is completed
        // by the camera projection.
        if (!UploadClipMatrix(Product(receiver.worldView, cameraProjection)) ||
            !UploadShadowMatrix(Product(receiver.world, projection)) ||
            !ApplyPassStates(Pass::Projection, receiver.flags) ||
            !receiver.drawList.Draw(true, s.depthMode ? &facing : nullptr))
            return false;
    }
    return true;
}

// Clamping makes lookups outside the texture read its border instead of repeating the picture. The
// caller picks the sampler: 0 for masks, 1 for depth.
bool ShadowSamplerStates(IDirect3DDevice9* device, std::uint32_t sampler) {
    return SUCCEEDED(device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP)) &&
           SUCCEEDED(device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP)) &&
           SUCCEEDED(device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR)) &&
           SUCCEEDED(device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR)) &&
           SUCCEEDED(device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE)) &&
           SUCCEEDED(device->SetSamplerState(sampler, D3DSAMP_SRGBTEXTURE, 0));
}

} // namespace

// A caster needs its object, its settings and, if it was made for one, its model instance. Losing
// any of these lets BeginFrame erase it and makes AddCaster and Project pass over it.
bool CasterAlive(const Caster& caster) {
    const vur::ziz::GameObject* object = World::Objects::LiveGet(caster.object);
    if (!object || caster.settings.expired())
        return false;
    return !caster.instance || World::ModelInstances::ResolveInstanceHandle(*caster.instance, object);
}

// Saves the device state, colour target, depth surface and viewport for the destructor to put
// back. Callers must check Valid() before changing anything, since an invalid scope restores
// nothing. Scopes must close in reverse order of opening, because scopeDepth selects the state
// block.
TargetScope::TargetScope() {
    IDirect3DDevice9* device = State().device;
    if (!device)
        return;
    saved_.emplace(device);
    // The depth rises even if a later step fails; the destructor lowers it whenever saved_ is set,
    // so the count stays balanced.
    ModuleState& s = State();
    // Each depth keeps its block from scope to scope and captures the state into it again.
    const std::size_t depthIndex = s.scopeDepth++;
    bool blockMade = false;
    if (depthIndex < s.stateBlocks.size()) {
        // With blocks for depths 0 and 1, a third nested scope has index 2 and creates its own. If
        // an outer creation failed, the index lies beyond the list, neither branch runs and this
        // scope is invalid too.
        blockMade = SUCCEEDED(s.stateBlocks[depthIndex]->Capture());
    } else if (depthIndex == s.stateBlocks.size()) {
        IDirect3DStateBlock9* block = nullptr;
        blockMade = SUCCEEDED(device->CreateStateBlock(D3DSBT_ALL, &block));
        if (blockMade)
            s.stateBlocks.push_back(ComRef<IDirect3DStateBlock9>::Adopt(block));
    }
    saved_->block = blockMade ? s.stateBlocks[depthIndex].Get() : nullptr;
    // State blocks do not record the render target or the depth surface, so these are fetched
    // separately.
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    const bool targetKept = SUCCEEDED(device->GetRenderTarget(0, &target));
    saved_->target = ComRef<IDirect3DSurface9>::Adopt(target);
    const bool viewportKept = SUCCEEDED(device->GetViewport(&saved_->viewport));
    const HRESULT depthResult = device->GetDepthStencilSurface(&depth);
    saved_->depth = ComRef<IDirect3DSurface9>::Adopt(depth);
    // Having no depth surface bound is a normal state, reported as D3DERR_NOTFOUND; the null kept
    // for it is what gets restored.
    valid_ =
        blockMade && targetKept && viewportKept && (SUCCEEDED(depthResult) || depthResult == D3DERR_NOTFOUND);
}

TargetScope::~TargetScope() {
    if (!saved_)
        return;
    ModuleState& s = State();
    --s.scopeDepth;
    IDirect3DDevice9* device = s.device;
    if (valid_ && device) {
        // The order matters: depth is detached so it never meets a target it does not fit, and
        // SetRenderTarget resets the viewport to the whole target, so the saved viewport is set
        // last.
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderTarget(0, saved_->target.Get());
        device->SetDepthStencilSurface(saved_->depth.Get());
        saved_->block->Apply();
        device->SetViewport(&saved_->viewport);
    }
}

// Fills vertex constants 0 to 3 with the matrix columns, so a shader obtains each output
// coordinate with one dot product.
bool UploadClipMatrix(const Math::Matrix4& m) {
    float rows[16];
    Transposed(rows, m);
    return SUCCEEDED(State().device->SetVertexShaderConstantF(0, rows, 4));
}

// Fills vertex constants 4 to 7 with the rows as stored, unlike UploadClipMatrix. The two layouts
// differ, so a shader has to combine these registers differently.
bool UploadShadowMatrix(const Math::Matrix4& m) {
    return SUCCEEDED(State().device->SetVertexShaderConstantF(4, &m.m[0][0], 4));
}

// Sets everything the two passes depend on, so neither relies on what the previous draw left
// behind, except that the depth comparison is set in depth mode alone. It restores nothing; an
// enclosing TargetScope does that.
bool ApplyPassStates(Pass pass, const std::uint8_t (&flags)[3]) {
    const ModuleState& s = State();
    IDirect3DDevice9* device = s.device;
    const bool capture = pass == Pass::Capture;
    const bool depth = s.depthMode;
    // flags[1] turns culling off, except when projecting masks, where back faces are still culled.
    // Otherwise flags[2] chooses which winding is removed.
    const DWORD cull = flags[1] && (capture || depth) ? D3DCULL_NONE : flags[2] ? D3DCULL_CCW : D3DCULL_CW;
    // With the source factor at zero, projection only scales what is on screen. A mask value of
    // 0.25 leaves 0.75 of the receiver's colour through the inverse factor; in depth mode a value
    // of 0.75 does the same directly. Write mask 7 leaves destination alpha alone, and the alpha
    // test drops pixels whose alpha is zero.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, capture ? (depth ? 1u : 0u) : flags[0]},
        {D3DRS_ZWRITEENABLE, capture && depth ? 1u : 0u},
        {D3DRS_CULLMODE, cull},
        {D3DRS_COLORWRITEENABLE, 7u},
        {D3DRS_FOGENABLE, 0u},
        {D3DRS_ALPHABLENDENABLE, capture ? 0u : 1u},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {D3DRS_DESTBLEND, depth ? D3DBLEND_SRCCOLOR : D3DBLEND_INVSRCCOLOR},
        {D3DRS_ALPHATESTENABLE, capture ? 0u : 1u},
        {D3DRS_ALPHAREF, 0u},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_DEPTHBIAS, 0u},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0u},
        {D3DRS_STENCILENABLE, 0u},
        {D3DRS_SCISSORTESTENABLE, 0u},
        {D3DRS_SRGBWRITEENABLE, 0u},
    };
    for (const auto& [state, value] : states)
        if (FAILED(device->SetRenderState(state, value)))
            return false;
    if (depth && FAILED(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)))
        return false;
    return SUCCEEDED(device->SetFVF(depth ? D3DFVF_XYZ | D3DFVF_TEX1 : D3DFVF_XYZ)) &&
           SUCCEEDED(device->SetVertexShader(capture ? s.castVertex.Get() : s.projectVertex.Get())) &&
           SUCCEEDED(device->SetPixelShader(capture ? s.castPixel.Get() : s.projectPixel.Get()));
}

// Mask mode: draws one object into the caster's own texture as soon as it is announced. The
// projection must already be stored in the caster, since its matrix is read here. No depth surface
// is used, so overlapping objects simply draw over each other.
bool Caster::Capture(const Math::Matrix4& world, const std::uint8_t (&flags)[3], const DrawList& list) {
    const ModuleState& s = State();
    IDirect3DDevice9* device = s.device;
    TargetScope scope;
    if (!scope.Valid() || FAILED(device->SetTexture(0, nullptr)) ||
        FAILED(device->SetDepthStencilSurface(nullptr)) ||
        FAILED(device->SetRenderTarget(0, target.surface.Get())))
        return false;
    // Done once per request, so several objects of one caster gather in one mask. Zero is the
    // neutral value here, as the inverse blend factor leaves the receiver unchanged for a black
    // source.
    if (clearPending) {
        if (!SetTargetViewport(device, 0, s.size) ||
            FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0)))
            return false;
        clearPending = false;
    }
    // The one-texel border keeps its cleared content, so the clamped projection never smears an edge.
    return SetTargetViewport(device, 1, s.size - 2) &&
           UploadClipMatrix(Product(world, Shadows::MatrixOf(projection.casterMatrix))) &&
           ApplyPassStates(Pass::Capture, flags) && ColourConstant(device, settings.lock()) &&
           list.Draw(false, nullptr);
}

// The draw lists go through KeepList before the vector is emptied, so that their storage can be
// used again. Receiver indices handed out earlier are invalid afterwards.
void DropReceivers() {
    ModuleState& s = State();
    for (Receiver& receiver : s.receivers)
        KeepList(receiver.drawList);
    s.receivers.clear();
}

// Must run before the frame's receivers and casters are announced: the camera and light stored
// here feed every projection that AddCaster computes.
void BeginFrame(const float camera[3], const Shadows::ShadowLight& light) {
    ModuleState& s = State();
    std::memcpy(s.camera, camera, sizeof s.camera);
    s.light = light;
    EvictMeshes();
    DropReceivers();
    // Dead casters go first, since the loop below reads through caster.object.
    std::erase_if(s.casters, [](const Caster& c) { return !CasterAlive(c); });
    for (Caster& caster : s.casters) {
        caster.failed = false;
        for (Caster::Part& part : caster.parts)
            KeepList(part.drawList);
        caster.parts.clear();
        // Depth casters share one target and keep no picture between frames, so they always start
        // over.
        if (s.depthMode) {
            caster.clearPending = true;
            caster.hasWork = false;
            continue;
        }
        const ShadowControllers::Controller* settings = SettingsOf(caster.settings.lock());
        // A mask is marked for clearing only if its caster is listed, not culled and has the flag
        // set. Otherwise the texture keeps its content.
        if (settings && settings->flag && caster.object->state.listed && !caster.object->state.culled)
            caster.clearPending = true;
    }
}

// Returns the receiver's position in the list, or -1 if it was not added. The caller hands this
// index on through CasterInput or SetReceiverDrawList; it holds until the receivers are dropped.
// The draw list is still empty at this point.
int AddReceiver(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                const std::vector<float>* skinnedPositions, const Math::Transform::Value& world,
                const Math::Transform::Flags& worldFlags, const Math::Matrix4& worldView,
                std::uint32_t drawFlags) {
    ModuleState& s = State();
    if (!s.device || !(drawFlags & Shadows::ReceivesObjectShadows))
        return -1;
    const std::vector<float>& positions = skinnedPositions ? *skinnedPositions : mesh.positions;
    // Three floats per vertex are required, so 100 vertices need 300. A count of zero is treated
    // as one, which rejects empty position data.
    const std::size_t vertices = mesh.vertexCount > 0 ? static_cast<std::size_t>(mesh.vertexCount) : 1;
    if (positions.size() < 3 * vertices)
        return -1;
    Receiver receiver;
    receiver.object = World::Objects::SharedFromPointer(&object);
    receiver.bounds = Shadows::WorldVolume(object, world, worldFlags, s.depthMode);
    receiver.world = Expanded(world, worldFlags);
    receiver.worldView = worldView;
    Shadows::PackDrawFlags(receiver.flags, drawFlags);
    s.receivers.push_back(std::move(receiver));
    return static_cast<int>(s.receivers.size() - 1);
}

// An index of -1 or one past the end is ignored, so a failed AddReceiver needs no special handling
// by the caller. The list being replaced gives its storage back first.
void SetReceiverDrawList(int receiverIndex, DrawList list) {
    ModuleState& s = State();
    if (receiverIndex >= 0 && static_cast<std::size_t>(receiverIndex) < s.receivers.size()) {
        DrawList& held = s.receivers[static_cast<std::size_t>(receiverIndex)].drawList;
        KeepList(held);
        held = std::move(list);
    }
}

void AddCaster(const CasterInput& in) {
    ModuleState& s = State();
    if (!s.device || !in.object || !in.owner || !in.mesh)
        return;
    // Prefers a GPU list when there is a descriptor and falls back to the CPU builder when there
    // is none or the GPU build yields nothing.
    const auto build = [&](bool projection) {
        if (in.descriptor)
            if (std::optional<DrawList> list =
                    BuildGpuDrawList(*in.object, *in.mesh, *in.descriptor, projection))
                return std::move(*list);
        return BuildCpuDrawList(*in.object, *in.mesh, in.sourceGeometry, in.positions, in.vertexCount,
                                projection);
    };
    // Done before the casting test, because an object that casts no shadow can still receive one.
    if (in.receiverIndex >= 0 && static_cast<std::size_t>(in.receiverIndex) < s.receivers.size())
        SetReceiverDrawList(in.receiverIndex, build(true));

    if (!Shadows::ObjectCastsShadow(*in.object, *in.owner, s.depthMode))
        return;
    // The projection comes from the owner, not the single object, so the objects of one owner are
    // captured from the same viewpoint.
    Shadows::Projection projection = Shadows::ComputeProjection(
        *in.owner, in.ownerWorld, in.ownerFlags,
        s.depthMode ? Shadows::Technique::Depth : Shadows::Technique::Projected, s.size, s.camera, s.light);
    if (!projection.valid)
        return;
    if (s.depthMode)
        ShiftHalfTexel(projection, s.size);
    DrawList capture = build(false);
    // The capture list's storage goes back for the next one unless a part keeps it.
    struct Kept {
        DrawList& list;
        ~Kept() { KeepList(list); }
    } kept{capture};
    if (capture.Empty())
        return;

    const std::shared_ptr<void>& settings = in.owner->shadowModifier->payload;
    // Settings and instance together form the key: objects that share both add to one caster,
    // while two instances with the same settings get separate ones.
    auto found = std::find_if(s.casters.begin(), s.casters.end(), [&](const Caster& c) {
        return SameSettings(c.settings, settings) && SameInstance(c.instance, in.instance);
    });
    if (found == s.casters.end()) {
        Caster fresh;
        fresh.object = World::Objects::SharedFromPointer(in.owner);
        fresh.settings = settings;
        if (in.instance)
            fresh.instance = *in.instance;
        // In mask mode each caster needs a texture of its own. The first new one takes over the
        // shared target if it exists, and later ones allocate. In depth mode the shared target
        // stays put and serves the casters in turn.
        if (!s.depthMode) {
            if (s.shared.texture)
                fresh.target = std::move(s.shared);
            else if (!fresh.target.Create()) {
                Log::Error("render: could not allocate object shadow");
                return;
            }
        }
        s.casters.push_back(std::move(fresh));
        found = s.casters.end() - 1;
    }
    Caster& caster = *found;
    // After a failed capture the caster stays out until BeginFrame resets the flag, which also
    // limits the error to one log line per caster and frame.
    if (caster.failed || !CasterAlive(caster))
        return;
    // Stored before capture, which reads it, and kept for Project. Each further object overwrites
    // it.
    caster.projection = projection;
    std::uint8_t flags[3];
    Shadows::PackDrawFlags(flags, in.drawFlags);
    const Math::Matrix4 world = Expanded(in.world, in.worldFlags);
    // Depth capture has to wait, since the shared target can hold just one caster at a time;
    // Project draws the parts later.
    if (s.depthMode) {
        Caster::Part part{World::Objects::SharedFromPointer(in.object),
                          world,
                          {flags[0], flags[1], flags[2]},
                          std::move(capture)};
        caster.parts.push_back(std::move(part));
        caster.hasWork = true;
        return;
    }
    if (caster.Capture(world, flags, capture)) {
        caster.hasWork = true;
        return;
    }
    // The texture may be half drawn, so it must be cleared before its next use, and hasWork is
    // withdrawn to keep it from being projected.
    caster.clearPending = true;
    caster.failed = true;
    caster.hasWork = false;
    Log::Error("render: object shadow capture failed");
}

// Ends the frame's shadow work: it consumes the announced casters and receivers, so a second call
// without new announcements draws nothing. True also covers having nothing to do; false means a
// device or draw call failed.
bool Project(const Math::Matrix4& cameraProjection) {
    ModuleState& s = State();
    if (!s.device)
        return true;
    const bool anyWork =
        std::any_of(s.casters.begin(), s.casters.end(), [](const Caster& c) { return c.hasWork; });
    if (s.receivers.empty() || !anyWork) {
        for (Caster& c : s.casters)
            c.hasWork = false;
        DropReceivers();
        return true;
    }
    // The inner block makes the scope's destructor restore the device before the function returns.
    bool result = false;
    {
        TargetScope scope;
        IDirect3DDevice9* device = s.device;
        result = scope.Valid() && ShadowSamplerStates(device, s.depthMode ? 1 : 0);
        // After a failure the loop continues without drawing, so that the remaining hasWork flags
        // are still reset.
        for (Caster& caster : s.casters) {
            if (!caster.hasWork)
                continue;
            caster.hasWork = false;
            if (!result || !CasterAlive(caster))
                continue;
            if (s.depthMode) {
                // The shared target still holds the previous caster's depth. Capture and
                // projection therefore alternate per caster and cannot be split into two loops.
                caster.clearPending = true;
                bool drew = false;
                result = CaptureParts(s, caster, drew);
                for (Caster::Part& part : caster.parts)
                    KeepList(part.drawList);
                caster.parts.clear();
                // Without a drawn part the target contains nothing of this caster, so projecting
                // it would show stale content.
                if (!drew || !result)
                    continue;
                // Start and reciprocal length of the depth range: a start of 10 and a far plane of
                // 110 give 10 and 0.01, which scales that span to 0 to 1.
                const float range[4] = {caster.projection.eye[3],
                                        1.0f / (caster.projection.farPlane - caster.projection.eye[3]), 0.0f,
                                        0.0f};
                // Bound only now, after the capture scopes have closed and the texture is no
                // longer the render target.
                result = SUCCEEDED(device->SetPixelShaderConstantF(1, range, 1)) &&
                         SUCCEEDED(device->SetTexture(1, s.shared.texture.Get()));
            } else {
                result = SUCCEEDED(device->SetTexture(0, caster.target.texture.Get()));
            }
            if (result)
                result = ProjectOnto(s, caster, cameraProjection);
        }
        DropReceivers();
    }
    return result;
}

} // namespace Engine::Render::DX9::ObjectShadows
