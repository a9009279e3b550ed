// The vertex streams of the next world draw: recorded by BindVertexBuffers, sent by FlushVertexBinding
// (from ApplyTextureStages, when the binding's group is dirty) through the state layer, with the pending
// vertex-program key following the format's inputs.
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/VertexDeclarations.h"

namespace vur::render {
namespace {

using namespace Engine::Render::DX9;

// Raises keyDirty on a real change and otherwise leaves it alone, so a run of draws with the same
// inputs does not dirty the pending key.
void SetKeyField(VertexShaderGenerator& generator, std::uint8_t& field, std::uint8_t value) {
    if (field != value) {
        field = value;
        generator.keyDirty = true;
    }
}

// The two input flags mirror the element tables: colour is set for formats whose table has a COLOR
// element, normal for those with a NORMAL element. A change to a table needs the same change here,
// or the vertex program and the declaration disagree.
void FollowFormat(VertexShaderGenerator& generator, std::uint32_t format) {
    VertexShaderVariantKey& key = generator.pendingKey;
    const bool colour =
        format == 0 || format == 1 || format == 4 || format == 5 || (format >= 8 && format <= 15);
    const bool normal = (format >= 2 && format <= 9) || format == 16;
    // Formats 11 to 14 carry POSITIONT, a position that is already transformed, so the transform
    // is switched off for them.
    const bool transformed = !(format >= 11 && format <= 14);
    SetKeyField(generator, key.vertexColor, colour);
    SetKeyField(generator, key.normal, normal);
    SetKeyField(generator, key.transform, transformed);
    const std::uint32_t sets = VertexFormatTexcoordSets(format);
    if (key.texcoordCount != sets) {
        key.texcoordCount = sets;
        generator.keyDirty = true;
    }
    // Formats 3 and 7 are the ones with blend indices and weights. For them the skinning value
    // already in the key stays; for the rest it is cleared here.
    if (format != 3 && format != 7)
        SetKeyField(generator, key.skinning, 0);
}

} // namespace

void PcRenderContext::BindVertexBuffers(PcRenderContext* context, std::uint32_t format,
                                        StaticVertexBuffer* vb0, StaticVertexBuffer* vb1, bool force) {
    RenderVertexBinding& binding = context->renderMode.binding;
    bool dirty = force || format != binding.format || vb0 != binding.stream0 || binding.dynamic != nullptr;
    if (!dirty) {
        // The same record can hold a new device buffer, since RestoreBuffers remakes it in place.
        // Comparing with the pointer last sent catches that case, which comparing records would
        // miss.
        if (vb0) {
            vb0->Upload();
            dirty = vb0->buffer != binding.sentStream0;
        }
        if (!dirty) {
            if (vb1 != binding.stream1)
                dirty = true;
            else if (vb1) {
                vb1->Upload();
                dirty = vb1->buffer != binding.sentStream1;
            }
        }
    }
    binding.stream0 = vb0;
    binding.dynamic = nullptr;
    binding.format = format;
    binding.stream1 = vb1;
    if (dirty)
        context->renderMode.dirtyGroups |= DirtyGroup::VertexBinding;
}

void PcRenderContext::FlushVertexBinding(PcRenderContext* context) {
    RenderVertexBinding& binding = context->renderMode.binding;
    const std::uint32_t format = binding.format;
    if (format >= VertexFormatCount)
        return;
    FollowFormat(context->vertexShaders, format);
    VertexBinding streams;
    streams.declaration = context->declarations[format];
    // These formats have elements in stream 1 and need both buffers; with either missing, no new
    // streams are sent.
    if (format == 0 || format == 1 || format == 4 || format == 5 || format == 8) {
        if (!binding.stream0 || !binding.stream1)
            return;
        binding.stream0->Upload();
        binding.stream1->Upload();
        binding.sentStream0 = binding.stream0->buffer;
        binding.sentStream1 = binding.stream1->buffer;
        streams.stream0 = {binding.stream0->buffer, 0, binding.stream0->stride};
        streams.stream1 = {binding.stream1->buffer, 0, binding.stream1->stride};
    } else if (format == 2 || format == 3 || format == 6 || format == 7) {
        if (!binding.stream0)
            return;
        binding.stream0->Upload();
        binding.sentStream0 = binding.stream0->buffer;
        binding.sentStream1 = nullptr;
        streams.stream0 = {binding.stream0->buffer, 0, binding.stream0->stride};
    } else {
        // The other formats read one stream, from the dynamic buffer if there is one, else from
        // the static one. Commit has to run before the draw, because it copies the reserved
        // vertices to the device and moves the cursor.
        IDirect3DVertexBuffer9* source = nullptr;
        std::uint32_t stride = 0;
        if (binding.dynamic) {
            binding.dynamic->Commit();
            source = binding.dynamic->buffer;
            stride = binding.dynamic->stride;
        } else if (binding.stream0) {
            binding.stream0->Upload();
            source = binding.stream0->buffer;
            stride = binding.stream0->stride;
        }
        binding.sentStream0 = source;
        binding.sentStream1 = nullptr;
        streams.stream0 = {source, 0, stride};
    }
    DeviceState::SetVertexBinding(context->device, streams);
}

} // namespace vur::render
