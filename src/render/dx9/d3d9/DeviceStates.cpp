// The device's Set and Get calls, state blocks and queries.
#include "render/dx9/d3d9/Device.h"

#include "render/dx9/d3d9/VertexFormats.h"

#include <algorithm>
#include <cstring>

using namespace Engine::Render::DX9::D3D9;

namespace {

// Keeps the pipeline state that the application sets on the device and hands it back on request.
// Each method passes Invoke two lambdas, one that lists the arguments for the recorder and one
// that does the work; a refused setter returns before it writes to state_. Setters and getters
// meet only in state_, so a pair must agree on how an index is checked and mapped. Getters for
// bound objects end in ShareOut, which writes through its pointer untested, so they check that
// pointer first. The viewport check also reads render target 0, which therefore has to be bound.
template <class T> HRESULT ShareOut(const ComRef<T>& bound, T** out) {
    *out = bound.Share();
    return D3D_OK;
}

} // namespace

// The state number is used directly as an index into renderStates, so KnownRenderState has to run
// before the write. The value itself is stored unchecked, whatever it is.
HRESULT IDirect3DDevice9::SetRenderStateRecorded(D3DRENDERSTATETYPE state, DWORD value) {
    // The arguments sit in a lambda, so they are put together only if and when Invoke runs it. The
    // second lambda captures by reference and its result becomes the HRESULT of the call.
    return Invoke(
        *recorder_, Method::SetRenderState, [&] { return Args(state, value); },
        [&] {
            if (!KnownRenderState(state))
                return Refuse(Method::SetRenderState,
                              "render state " + std::to_string(state) + " does not exist");
            state_.renderStates[state] = value;
            return D3D_OK;
        });
}

// Reads the table that SetRenderStateRecorded fills and guards the index with the same test. A
// refused call leaves the caller's value as it was.
HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return Invoke(
        *recorder_, Method::GetRenderState, [&] { return Args(state, value); },
        [&] {
            if (!KnownRenderState(state) || !value)
                return Refuse(Method::GetRenderState, "no such render state, or no value pointer");
            *value = state_.renderStates[state];
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return Invoke(
        *recorder_, Method::SetSamplerState, [&] { return Args(sampler, type, value); },
        [&] {
            // D3D9 sampler numbers have a gap: pixel samplers count from 0, while vertex texture
            // samplers start at 257. SamplerSlot turns the number into an array index and answers
            // with a negative one for a number it does not accept, so the sign must be tested
            // before the cast to size_t.
            const int slot = SamplerSlot(sampler);
            // Sampler state types start at 1, so 0 names no state although it would be a valid
            // array index.
            if (slot < 0 || type == 0 || type >= SamplerTypeCount)
                return Refuse(Method::SetSamplerState, "no such sampler or sampler state");
            state_.samplerStates[static_cast<std::size_t>(slot)][type] = value;
            return D3D_OK;
        });
}

// Goes through the same slot mapping and range test as SetSamplerState, so a value is read from
// the very cell it was written to. Changing the mapping in one of them alone would break the pair.
HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    return Invoke(
        *recorder_, Method::GetSamplerState, [&] { return Args(sampler, type, value); },
        [&] {
            const int slot = SamplerSlot(sampler);
            if (slot < 0 || type == 0 || type >= SamplerTypeCount || !value)
                return Refuse(Method::GetSamplerState,
                              "no such sampler or sampler state, or no value pointer");
            *value = state_.samplerStates[static_cast<std::size_t>(slot)][type];
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return Invoke(
        *recorder_, Method::SetTextureStageState, [&] { return Args(stage, type, value); },
        [&] {
            // The stage is bounded by the array size, while the type goes through KnownStageState.
            // Both are plain indices in the next step, so neither test can be dropped.
            if (stage >= StageCount || !KnownStageState(type))
                return Refuse(Method::SetTextureStageState, "no such texture stage or stage state");
            state_.stageStates[stage][type] = value;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return Invoke(
        *recorder_, Method::GetTextureStageState, [&] { return Args(stage, type, value); },
        [&] {
            // The null test belongs to the same condition as the index tests, so a bad stage and a
            // missing pointer give the same refusal and nothing is read.
            if (stage >= StageCount || !KnownStageState(type) || !value)
                return Refuse(Method::GetTextureStageState,
                              "no such texture stage or stage state, or no value pointer");
            *value = state_.stageStates[stage][type];
            return D3D_OK;
        });
}

// Binds a texture to a sampler slot, or clears the slot when texture is null. Both texture checks
// skip a null pointer, so unbinding needs only a valid sampler number.
HRESULT IDirect3DDevice9::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    return Invoke(
        *recorder_, Method::SetTexture, [&] { return Args(sampler, texture); },
        [&] {
            const int slot = SamplerSlot(sampler);
            if (slot < 0)
                return Refuse(Method::SetTexture, "no such sampler");
            // A resource can be used only by the device that made it, so a foreign texture is
            // stopped here, before it can get into the state.
            if (texture && texture->OwningDevice() != this)
                return Refuse(Method::SetTexture, "the texture belongs to another device");
            // D3D9 keeps system-memory textures out of reach of the sampler. Their contents get to
            // a default-pool texture through UpdateTexture instead.
            if (texture && texture->Pool() == D3DPOOL_SYSTEMMEM)
                return Refuse(Method::SetTexture, "a D3DPOOL_SYSTEMMEM texture cannot be sampled");
            state_.textures[static_cast<std::size_t>(slot)] = texture;
            return D3D_OK;
        });
}

// Uses the slot mapping of SetTexture. Both tests come before ShareOut, which would otherwise
// index with a negative slot or write through null.
HRESULT IDirect3DDevice9::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
    return Invoke(
        *recorder_, Method::GetTexture, [&] { return Args(sampler, texture); },
        [&] {
            const int slot = SamplerSlot(sampler);
            if (slot < 0 || !texture)
                return Refuse(Method::GetTexture, "no such sampler, or no texture pointer");
            return ShareOut(state_.textures[static_cast<std::size_t>(slot)], texture);
        });
}

// Transforms are kept by state key behind Set and Get rather than in a plain array here. The
// matrix is dereferenced on the way in, so a null one has to be refused first.
HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return Invoke(
        *recorder_, Method::SetTransform, [&] { return Args(state, matrix); },
        [&] {
            if (!KnownTransform(state) || !matrix)
                return Refuse(Method::SetTransform, "no such transform, or no matrix");
            state_.transforms.Set(state, *matrix);
            return D3D_OK;
        });
}

// Looks the matrix up under the key that SetTransform used, with the same KnownTransform test in
// front.
HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return Invoke(
        *recorder_, Method::GetTransform, [&] { return Args(state, matrix); },
        [&] {
            if (!KnownTransform(state) || !matrix)
                return Refuse(Method::GetTransform, "no such transform, or no matrix");
            *matrix = state_.transforms.Get(state);
            return D3D_OK;
        });
}

// Accepts only a viewport with some area that fits wholly inside render target 0; one that sticks
// out is refused, not clipped. On a target 640 wide, X 600 with Width 100 ends at 700 and is
// refused.
HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    return Invoke(
        *recorder_, Method::SetViewport, [&] { return Args(viewport); },
        [&] {
            if (!viewport)
                return Refuse(Method::SetViewport, "no viewport");
            // The reference is taken without a null test because SetRenderTarget refuses to unbind
            // index 0. That rule has to hold for this line to work.
            const D3DSURFACE_DESC& target = renderTargets_[0]->Desc();
            // The sum is made in 64 bits so that it cannot wrap. In 32 bits, X 4294967295 with
            // Width 2 would come to 1 and pass the size test.
            const std::uint64_t right = std::uint64_t{viewport->X} + viewport->Width;
            const std::uint64_t bottom = std::uint64_t{viewport->Y} + viewport->Height;
            if (viewport->Width == 0 || viewport->Height == 0 || right > target.Width ||
                bottom > target.Height)
                return Refuse(Method::SetViewport, "the viewport does not lie inside render target 0");
            // The condition is written as a negated whole so that a NaN depth is refused too,
            // since each comparison with NaN is false. Equal MinZ and MaxZ are accepted.
            if (!(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
                return Refuse(Method::SetViewport, "the depth range is not inside 0..1");
            state_.viewport = *viewport;
            return D3D_OK;
        });
}

// Returns the last accepted viewport, or the full-target one that SetRenderTarget stores when
// render target 0 is bound.
HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    return Invoke(
        *recorder_, Method::GetViewport, [&] { return Args(viewport); },
        [&] {
            if (!viewport)
                return Refuse(Method::GetViewport, "no viewport");
            *viewport = state_.viewport;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::SetScissorRect(const RECT* rect) {
    return Invoke(
        *recorder_, Method::SetScissorRect, [&] { return Args(rect); },
        [&] {
            // Only swapped sides are refused. Equal sides pass, which gives an empty rectangle,
            // and the rectangle is not compared with the size of the render target.
            if (!rect || rect->left > rect->right || rect->top > rect->bottom)
                return Refuse(Method::SetScissorRect, "no rectangle, or one whose sides are swapped");
            state_.scissor = *rect;
            return D3D_OK;
        });
}

// Gives back what SetScissorRect stored, unless a later SetRenderTarget on index 0 has replaced it
// with the full target size.
HRESULT IDirect3DDevice9::GetScissorRect(RECT* rect) {
    return Invoke(
        *recorder_, Method::GetScissorRect, [&] { return Args(rect); },
        [&] {
            if (!rect)
                return Refuse(Method::GetScissorRect, "no rectangle");
            *rect = state_.scissor;
            return D3D_OK;
        });
}

// The pointer is stored as it comes, null included, which leaves no vertex shader bound.
HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    return Invoke(
        *recorder_, Method::SetVertexShader, [&] { return Args(shader); },
        [&] {
            state_.vertexShader = shader;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9** shader) {
    return Invoke(
        *recorder_, Method::GetVertexShader, [&] { return Args(shader); },
        [&] {
            // The pointer is tested here because ShareOut writes through it at once.
            return shader ? ShareOut(state_.vertexShader, shader)
                          : Refuse(Method::GetVertexShader, "no pointer");
        });
}

// Works like SetVertexShader on a field of its own, so the two stages are bound and cleared
// independently.
HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    return Invoke(
        *recorder_, Method::SetPixelShader, [&] { return Args(shader); },
        [&] {
            state_.pixelShader = shader;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9** shader) {
    return Invoke(
        *recorder_, Method::GetPixelShader, [&] { return Args(shader); },
        [&] {
            return shader ? ShareOut(state_.pixelShader, shader)
                          : Refuse(Method::GetPixelShader, "no pointer");
        });
}

// Writes count registers from start on, each of four floats. The whole range is checked first, so
// a range that runs over the end is refused as a whole and not cut short.
HRESULT IDirect3DDevice9::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    return Invoke(
        *recorder_, Method::SetVertexShaderConstantF, [&] { return Args(start, data, count); },
        [&] {
            // Added in 64 bits, so a huge start plus count cannot wrap round to a small end and
            // slip under the limit.
            const std::uint64_t end = std::uint64_t{start} + count;
            // The limit is the smaller of what the device profile reports and what the array
            // holds. The first keeps the emulated device honest about its caps, the second keeps
            // the copy inside the array.
            if (!data ||
                end > std::min<std::uint64_t>(setup_.profile.caps.MaxVertexShaderConst, VertexConstantCount))
                return Refuse(Method::SetVertexShaderConstantF,
                              "no data, or registers beyond the device's vertex shader constants");
            // One register is 16 bytes and the registers lie back to back, so one copy covers them
            // all: count 4 moves 64 bytes. The size is worked out in size_t, not in UINT.
            std::memcpy(state_.vertexConstants[start].data(), data, std::size_t{count} * 16);
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    return Invoke(
        *recorder_, Method::GetVertexShaderConstantF, [&] { return Args(start, data, count); },
        [&] {
            const std::uint64_t end = std::uint64_t{start} + count;
            // This is the limit used by SetVertexShaderConstantF, so the registers that can be
            // written are the ones that can be read.
            if (!data ||
                end > std::min<std::uint64_t>(setup_.profile.caps.MaxVertexShaderConst, VertexConstantCount))
                return Refuse(Method::GetVertexShaderConstantF, "no data, or registers beyond the constants");
            std::memcpy(data, state_.vertexConstants[start].data(), std::size_t{count} * 16);
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    return Invoke(
        *recorder_, Method::SetPixelShaderConstantF, [&] { return Args(start, data, count); },
        [&] {
            const std::uint64_t end = std::uint64_t{start} + count;
            // Unlike the vertex constants, these are bounded by the array size alone; no value
            // from the profile takes part. The end is exclusive, so a range that finishes exactly
            // at PixelConstantCount is accepted.
            if (!data || end > PixelConstantCount)
                return Refuse(Method::SetPixelShaderConstantF,
                              "no data, or registers beyond the pixel shader constants");
            std::memcpy(state_.pixelConstants[start].data(), data, std::size_t{count} * 16);
            return D3D_OK;
        });
}

// Mirrors SetPixelShaderConstantF with source and destination exchanged; the caller's buffer must
// have room for count times four floats.
HRESULT IDirect3DDevice9::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    return Invoke(
        *recorder_, Method::GetPixelShaderConstantF, [&] { return Args(start, data, count); },
        [&] {
            const std::uint64_t end = std::uint64_t{start} + count;
            if (!data || end > PixelConstantCount)
                return Refuse(Method::GetPixelShaderConstantF, "no data, or registers beyond the constants");
            std::memcpy(data, state_.pixelConstants[start].data(), std::size_t{count} * 16);
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                          UINT stride) {
    return Invoke(
        *recorder_, Method::SetStreamSource, [&] { return Args(stream, buffer, offset, stride); },
        [&] {
            // The profile may offer fewer streams than the array holds, so both limits are tested:
            // one for what the device claims, one for the index.
            if (stream >= setup_.profile.caps.MaxStreams || stream >= StreamCount)
                return Refuse(Method::SetStreamSource, "no such stream");
            // Offset and stride are checked only when a buffer is given. Unbinding with null
            // therefore succeeds with any numbers, and those numbers are still stored.
            if (buffer && (offset % 4 || stride > setup_.profile.caps.MaxStreamStride))
                return Refuse(Method::SetStreamSource,
                              "the offset is not a multiple of 4 or the stride is too large");
            if (buffer && buffer->OwningDevice() != this)
                return Refuse(Method::SetStreamSource, "the buffer belongs to another device");
            // Buffer, offset and stride are replaced together once all checks have passed. The
            // frequency lives in the same slot but belongs to SetStreamSourceFreq and is left
            // alone.
            StreamSlot& slot = state_.streams[stream];
            slot.buffer = buffer;
            slot.offset = offset;
            slot.stride = stride;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                          UINT* stride) {
    return Invoke(
        *recorder_, Method::GetStreamSource, [&] { return Args(stream, buffer, offset, stride); },
        [&] {
            // All three output pointers are required, and they are tested together before the
            // first is written, so a refused call fills in none of them.
            if (stream >= StreamCount || !buffer || !offset || !stride)
                return Refuse(Method::GetStreamSource, "no such stream, or a missing pointer");
            const StreamSlot& slot = state_.streams[stream];
            *offset = slot.offset;
            *stride = slot.stride;
            return ShareOut(slot.buffer, buffer);
        });
}

// The setting packs two flags into the top two bits and a divider into the lower 30. For
// D3DSTREAMSOURCE_INDEXEDDATA combined with 3, which is 0x40000003, indexed is true, instance is
// false and the divider is 3.
HRESULT IDirect3DDevice9::SetStreamSourceFreq(UINT stream, UINT setting) {
    return Invoke(
        *recorder_, Method::SetStreamSourceFreq, [&] { return Args(stream, setting); },
        [&] {
            const bool indexed = setting & D3DSTREAMSOURCE_INDEXEDDATA;
            const bool instance = setting & D3DSTREAMSOURCE_INSTANCEDATA;
            // The mask strips both flag bits, so a flag given without a count leaves 0 here and is
            // refused below.
            const UINT divider = setting & 0x3FFFFFFF;
            // A stream cannot carry both flags, and stream 0 cannot be the instance stream: in
            // D3D9 instancing it carries the indexed geometry.
            if (stream >= StreamCount || (indexed && instance) || divider == 0 || (stream == 0 && instance))
                return Refuse(Method::SetStreamSourceFreq, "no such stream, or an impossible frequency");
            // The whole setting is stored with its flags, so GetStreamSourceFreq returns exactly
            // what was passed in.
            state_.streams[stream].frequency = setting;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetStreamSourceFreq(UINT stream, UINT* setting) {
    return Invoke(
        *recorder_, Method::GetStreamSourceFreq, [&] { return Args(stream, setting); },
        [&] {
            if (stream >= StreamCount || !setting)
                return Refuse(Method::GetStreamSourceFreq, "no such stream, or no pointer");
            *setting = state_.streams[stream].frequency;
            return D3D_OK;
        });
}

// Null unbinds the index buffer and skips the device test.
HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer) {
    return Invoke(
        *recorder_, Method::SetIndices, [&] { return Args(buffer); },
        [&] {
            if (buffer && buffer->OwningDevice() != this)
                return Refuse(Method::SetIndices, "the buffer belongs to another device");
            state_.indices = buffer;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9** buffer) {
    return Invoke(
        *recorder_, Method::GetIndices, [&] { return Args(buffer); },
        [&] { return buffer ? ShareOut(state_.indices, buffer) : Refuse(Method::GetIndices, "no pointer"); });
}

// Stores the declaration as given, null included. A later SetFVF with a nonzero code drops it
// again.
HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    return Invoke(
        *recorder_, Method::SetVertexDeclaration, [&] { return Args(declaration); },
        [&] {
            state_.declaration = declaration;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    return Invoke(
        *recorder_, Method::GetVertexDeclaration, [&] { return Args(declaration); },
        [&] {
            return declaration ? ShareOut(state_.declaration, declaration)
                               : Refuse(Method::GetVertexDeclaration, "no pointer");
        });
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
    return Invoke(
        *recorder_, Method::SetFVF, [&] { return Args(fvf); },
        [&] {
            // An FVF code replaces the declaration; 0 leaves the declaration in use and reports no FVF.
            if (fvf == 0) {
                // Zero is dealt with before the size check, so clearing the code succeeds and does
                // not touch the declaration.
                state_.fvf = 0;
                return D3D_OK;
            }
            // A vertex size of 0 marks a code that describes no usable vertex. The test comes
            // before both writes, so a refused code leaves the old FVF and the old declaration in
            // place.
            if (FvfVertexSize(fvf) == 0)
                return Refuse(Method::SetFVF, "not a flexible vertex format code");
            state_.fvf = fvf;
            state_.declaration.Reset();
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetFVF(DWORD* fvf) {
    return Invoke(
        *recorder_, Method::GetFVF, [&] { return Args(fvf); },
        [&] {
            if (!fvf)
                return Refuse(Method::GetFVF, "no pointer");
            *fvf = state_.fvf;
            return D3D_OK;
        });
}

// The block is tied to this device through its constructor argument. The new object goes straight
// to the caller, and this method keeps no pointer to it.
HRESULT IDirect3DDevice9::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) {
    return Invoke(
        *recorder_, Method::CreateStateBlock, [&] { return Args(type, block); },
        [&] {
            if (type != D3DSBT_ALL || !block)
                return Refuse(Method::CreateStateBlock,
                              "only D3DSBT_ALL blocks are made, and a pointer is needed");
            *block = new IDirect3DStateBlock9(this);
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    return Invoke(
        *recorder_, Method::CreateQuery, [&] { return Args(type, query); },
        [&]() -> HRESULT {
            // An unsupported type is an expected answer to a capability probe, so it returns
            // D3DERR_NOTAVAILABLE directly and does not go through Refuse.
            if (type != D3DQUERYTYPE_OCCLUSION && type != D3DQUERYTYPE_EVENT)
                return D3DERR_NOTAVAILABLE;
            // A null pointer asks whether the type is supported.
            if (query)
                *query = new IDirect3DQuery9(this, type);
            return D3D_OK;
        });
}

// Runs the PipelineProblem check on the current state and reports a conflict when it returns a
// non-empty text. The pass count is written only on success and is 1 then.
HRESULT IDirect3DDevice9::ValidateDevice(DWORD* passes) {
    return Invoke(
        *recorder_, Method::ValidateDevice, [&] { return Args(passes); },
        [&]() -> HRESULT {
            if (!passes)
                return Refuse(Method::ValidateDevice, "no pass count pointer");
            if (!PipelineProblem().empty())
                return D3DERR_CONFLICTINGRENDERSTATE;
            *passes = 1;
            return D3D_OK;
        });
}
