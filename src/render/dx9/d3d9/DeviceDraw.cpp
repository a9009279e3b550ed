// Scenes and draws: every draw is checked as the platform checks it and counted, then handed to the
// rasteriser, which runs its vertex and pixel programs (or the fixed-function stages) and draws it.
#include "render/dx9/d3d9/Device.h"

#include "render/dx9/d3d9/Rasterizer.h"
#include "render/dx9/d3d9/VertexFormats.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace Engine::Render::DX9::D3D9;

namespace {

// Draws run in two stages: a chain of checks that yields a reason as text, empty when nothing is
// wrong, and then a DrawInput passed to Rasterise. DrawProblem looks at the call and, through
// PipelineProblem, at shaders and targets; StreamProblem sets the vertex range against the bound
// buffers; indexed draws also look at index values. The checks read state_, which the two
// user-memory draws change after drawing. A draw needs inScene_, so BeginScene has to come first.
// A refused draw leaves counters_ and state_ as they were.
DWORD ModelMajor(const ShaderProgram* program) {
    return program ? MajorVersion(*program) : 0;
}

// The streams the vertex input reads, each once, with the bytes of a vertex each needs; kept in place,
// since every draw asks.
struct InputStreamList {
    // Each pair holds a stream number and the bytes from the start of a vertex that the input
    // reads there. Only the first count entries are valid, and begin and end cover just those, so
    // a range-for never sees the zeroed rest.
    std::array<std::pair<WORD, UINT>, MAXD3DDECLLENGTH> entries{};
    std::size_t count = 0;
    const std::pair<WORD, UINT>* begin() const { return entries.data(); }
    const std::pair<WORD, UINT>* end() const { return entries.data() + count; }
};

// A vertex declaration takes precedence over an FVF code, which describes stream 0 alone. With
// neither set the list is empty and loops over it do nothing; DrawProblem is what refuses that
// state.
InputStreamList InputStreams(const PipelineState& state) {
    InputStreamList list;
    if (state.declaration) {
        const std::vector<D3DVERTEXELEMENT9>& elements = state.declaration->Elements();
        for (const D3DVERTEXELEMENT9& element : elements) {
            const bool listed = std::any_of(list.begin(), list.end(),
                                            [&](const auto& entry) { return entry.first == element.Stream; });
            // StreamExtent looks at the whole element list for one stream, so it is called once
            // per distinct stream. Elements on streams 0, 0 and 1 give two entries, not three.
            if (!listed && list.count < list.entries.size())
                list.entries[list.count++] = {element.Stream, StreamExtent(elements, element.Stream)};
        }
    } else if (state.fvf)
        list.entries[list.count++] = {0, FvfVertexSize(state.fvf)};
    return list;
}

// The first index outside [low, high), as text; empty when every index is inside.
std::string IndexOutside(const void* indices, bool wide, UINT first, UINT count, UINT low,
                         std::uint64_t high) {
    // Stops at the first bad index. With low 4 and high 12, indices 4 to 11 pass and 12 is
    // reported. The caller must already know that count indices can be read from first onwards.
    for (UINT i = 0; i < count; ++i) {
        std::uint32_t index;
        // The index bytes are copied out with memcpy because a pointer from user memory need not
        // be aligned for a 16- or 32-bit read. Widening first to size_t keeps first + i from
        // wrapping at 32 bits where size_t is 64 bits wide.
        if (wide)
            std::memcpy(&index, static_cast<const std::uint8_t*>(indices) + (std::size_t{first} + i) * 4, 4);
        else {
            std::uint16_t narrow;
            std::memcpy(&narrow, static_cast<const std::uint8_t*>(indices) + (std::size_t{first} + i) * 2, 2);
            index = narrow;
        }
        // high is 64 bits wide because minIndex + vertexCount can exceed what a UINT holds; a
        // wrapped limit would turn valid indices away.
        if (index < low || index >= high)
            return "index " + std::to_string(index) + " lies outside the draw's vertex range";
    }
    return {};
}

} // namespace

HRESULT IDirect3DDevice9::BeginScene() {
    return Invoke(
        *recorder_, Method::BeginScene, [&] { return Args(); },
        [&] {
            // Scenes do not nest: a second BeginScene is refused and the open scene stays open, so
            // one EndScene still closes it.
            if (inScene_)
                return Refuse(Method::BeginScene, "BeginScene inside a scene");
            inScene_ = true;
            ++counters_.scenes;
            return D3D_OK;
        });
}

// Closing the scene is also what lets Present through again, since Present is refused while
// inScene_ is set.
HRESULT IDirect3DDevice9::EndScene() {
    return Invoke(
        *recorder_, Method::EndScene, [&] { return Args(); },
        [&] {
            if (!inScene_)
                return Refuse(Method::EndScene, "EndScene outside a scene");
            inScene_ = false;
            return D3D_OK;
        });
}

// Returns the first mismatch between the bound shaders and surfaces, or an empty string. Slot 0 of
// renderTargets_ is read without a test, so a render target must be bound there whenever a draw is
// checked.
std::string IDirect3DDevice9::PipelineProblem() const {
    const DWORD vertexModel = ModelMajor(state_.vertexShader ? &state_.vertexShader->Program() : nullptr);
    const DWORD pixelModel = ModelMajor(state_.pixelShader ? &state_.pixelShader->Program() : nullptr);
    // A missing program counts as model 0, so a model 3 vertex shader with no pixel shader is
    // refused (3 against 0), while model 2 with model 1, or model 2 with fixed function, passes.
    if ((vertexModel >= 3) != (pixelModel >= 3))
        return "a shader model 3 program is paired with one of another model or with fixed function";
    const D3DSURFACE_DESC& target = renderTargets_[0]->Desc();
    // Slots above 0 may be empty and are skipped; a bound one must match target 0 exactly in width
    // and height.
    for (std::size_t i = 1; i < renderTargets_.size(); ++i)
        if (renderTargets_[i] && (renderTargets_[i]->Desc().Width != target.Width ||
                                  renderTargets_[i]->Desc().Height != target.Height))
            return "render targets of different sizes";
    // The depth surface may be larger than the target but not smaller in either direction: for an
    // 800 x 600 target, 1024 x 768 passes and 1024 x 512 does not.
    if (depthStencil_ &&
        (depthStencil_->Desc().Width < target.Width || depthStencil_->Desc().Height < target.Height))
        return "the depth-stencil surface is smaller than render target 0";
    return {};
}

// Holds the checks that all four draw calls share and returns the first reason found. Callers run
// it before they work out a vertex count from primitiveCount, so by then the type is known and the
// count lies within the device's limit.
std::string IDirect3DDevice9::DrawProblem(UINT primitiveCount, D3DPRIMITIVETYPE type) const {
    if (!inScene_)
        return "a draw outside a scene";
    // Asking for the vertices of a single primitive doubles as the test of the type: an answer of
    // 0 marks one that is not known.
    if (VerticesForPrimitives(type, 1) == 0)
        return "unknown primitive type";
    if (primitiveCount == 0 || primitiveCount > setup_.profile.caps.MaxPrimitiveCount)
        return "no primitives, or more than the device's limit";
    if (!state_.declaration && state_.fvf == 0)
        return "neither a vertex declaration nor an FVF code is set";
    return PipelineProblem();
}

// The count comes from stream 0 alone. The mask strips the two flag bits at the top of the
// frequency: 0x40000005 is the indexed-data flag with 5 instances. Without that flag the draw
// counts as one instance.
DWORD IDirect3DDevice9::InstanceCount() const {
    const UINT frequency = state_.streams[0].frequency;
    return (frequency & D3DSTREAMSOURCE_INDEXEDDATA) ? (frequency & 0x3FFFFFFF) : 1;
}

// Checks the vertex range against every stream the input reads and returns the first problem. For
// a draw from user memory only the range itself and the use of stream 0 are checked, as there is
// no buffer to measure; those callers compare the stride themselves.
std::string IDirect3DDevice9::StreamProblem(INT baseVertex, UINT minIndex, UINT vertexCount,
                                            bool userPointer) const {
    if (vertexCount == 0)
        return "no vertices";
    // The sum is signed and 64 bits wide because the base may be negative: base -10 with minIndex
    // 12 starts at vertex 2, while base -10 with minIndex 4 would start at -6 and is refused.
    const std::int64_t first = std::int64_t{baseVertex} + minIndex;
    if (first < 0)
        return "the base vertex index puts the vertex range below 0";
    for (const auto& [stream, extent] : InputStreams(state_)) {
        if (userPointer) {
            if (stream != 0)
                return "a draw from user memory reads stream " + std::to_string(stream);
            continue;
        }
        const std::string name = "stream " + std::to_string(stream);
        if (stream >= StreamCount)
            return name + " does not exist";
        const StreamSlot& slot = state_.streams[stream];
        if (!slot.buffer)
            return name + " has no vertex buffer";
        if (slot.stride < extent)
            return name + "'s stride is smaller than the vertex its input reads";
        std::uint64_t firstRead = static_cast<std::uint64_t>(first);
        // vertexCount is at least 1 here, so the subtraction cannot wrap.
        std::uint64_t lastRead = firstRead + vertexCount - 1;
        // An instance stream advances once per divider instances, not per vertex, so the vertex
        // range does not apply to it. With 5 instances and a divider of 2 the division rounds up
        // to 3 elements, and lastRead is 2.
        if (slot.frequency & D3DSTREAMSOURCE_INSTANCEDATA) {
            const UINT divider = slot.frequency & 0x3FFFFFFF;
            firstRead = 0;
            lastRead = (InstanceCount() + divider - 1) / divider - 1;
        }
        // The last vertex needs only the bytes the input reads, not a full stride. Offset 16,
        // stride 32, last vertex 9 and extent 20 need 16 + 288 + 20 = 324 bytes. The 64-bit
        // operands keep the product from wrapping.
        const std::uint64_t end = slot.offset + lastRead * slot.stride + extent;
        if (end > slot.buffer->Memory().Size())
            return name + "'s buffer is too small for the vertex range";
        if (slot.buffer->Memory().LockCount() > 0)
            return name + "'s buffer is locked";
    }
    return {};
}

// The rasteriser answers null when it drew and a reason when it did not. A reason does not fail
// the draw call, which still returns D3D_OK; it shows as counters_.draws running ahead of
// counters_.rasterised, with the latest reason kept in lastUnrasterised_.
void IDirect3DDevice9::Rasterise(const DrawInput& input) {
    if (const char* reason = rasterizer_->Draw(state_, *renderTargets_[0].Get(), depthStencil_.Get(), input)) {
        lastUnrasterised_.assign(reason); // within the reserved room: no allocation
        hasUnrasterised_ = true;
    } else {
        ++counters_.rasterised;
        // Asked only after a successful draw, so onePass never exceeds rasterised.
        counters_.onePass += rasterizer_->LastDrawWasOnePass() ? 1 : 0;
    }
}

void IDirect3DDevice9::AllowOnePassSpans(bool allow) {
    rasterizer_->AllowOnePass(allow);
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return Invoke(
        *recorder_, Method::DrawPrimitive, [&] { return Args(type, startVertex, primitiveCount); },
        [&]() -> HRESULT {
            std::string problem = DrawProblem(primitiveCount, type);
            // Without indices the range is exactly the vertices the primitives use: two triangles
            // of a list from startVertex 6 read vertices 6 to 11.
            if (problem.empty())
                problem = StreamProblem(0, startVertex, VerticesForPrimitives(type, primitiveCount), false);
            if (!problem.empty())
                return Refuse(Method::DrawPrimitive, std::move(problem));
            ++counters_.draws;
            // Widened before the multiplication, so that many primitives times many instances do
            // not wrap at 32 bits.
            counters_.primitives += std::uint64_t{primitiveCount} * InstanceCount();
            DrawInput input;
            input.type = type;
            input.primitiveCount = primitiveCount;
            input.firstVertex = startVertex;
            Rasterise(input);
            return D3D_OK;
        });
}

// Each check runs only while problem is empty, and the order matters: the index buffer must exist
// before its memory is measured, and must be long enough and unlocked before IndexOutside reads
// it.
HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                               UINT vertexCount, UINT startIndex, UINT primitiveCount) {
    return Invoke(
        *recorder_, Method::DrawIndexedPrimitive,
        [&] { return Args(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount); },
        [&]() -> HRESULT {
            std::string problem = DrawProblem(primitiveCount, type);
            if (problem.empty())
                problem = StreamProblem(baseVertex, minIndex, vertexCount, false);
            if (problem.empty() && !state_.indices)
                problem = "no index buffer";
            if (problem.empty()) {
                const BufferMemory& indices = state_.indices->Memory();
                const bool wide = state_.indices->Format() == D3DFMT_INDEX32;
                const UINT count = VerticesForPrimitives(type, primitiveCount);
                // The range is counted in bytes: startIndex 6 with 6 indices needs 24 bytes at 16
                // bits and 48 at 32 bits. The sum is 64 bits wide, so a huge startIndex cannot
                // wrap into range.
                if ((std::uint64_t{startIndex} + count) * (wide ? 4 : 2) > indices.Size())
                    problem = "the index range runs past the index buffer";
                else if (indices.LockCount() > 0)
                    problem = "the index buffer is locked";
                else
                    problem = IndexOutside(indices.Bytes().data(), wide, startIndex, count, minIndex,
                                           std::uint64_t{minIndex} + vertexCount);
            }
            if (!problem.empty())
                return Refuse(Method::DrawIndexedPrimitive, std::move(problem));
            ++counters_.draws;
            counters_.primitives += std::uint64_t{primitiveCount} * InstanceCount();
            DrawInput input;
            input.type = type;
            input.primitiveCount = primitiveCount;
            input.wideIndices = state_.indices->Format() == D3DFMT_INDEX32;
            // The pointer is moved to the first index used, since DrawInput is given no start
            // index. The indices are checked against minIndex and vertexCount without baseVertex,
            // which StreamProblem has already added to the range.
            input.indices = state_.indices->Memory().Bytes().data() +
                            std::size_t{startIndex} * (input.wideIndices ? 4 : 2);
            input.baseVertex = baseVertex;
            input.minIndex = minIndex;
            input.vertexCount = vertexCount;
            Rasterise(input);
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    return Invoke(
        *recorder_, Method::DrawPrimitiveUP, [&] { return Args(type, primitiveCount, vertices, stride); },
        [&]() -> HRESULT {
            // The pointer and stride are tested first, so a missing vertex array is reported ahead
            // of any scene or pipeline problem.
            std::string problem =
                !vertices || stride == 0 ? "no vertices or no stride" : DrawProblem(primitiveCount, type);
            if (problem.empty())
                problem = StreamProblem(0, 0, VerticesForPrimitives(type, primitiveCount), true);
            // StreamProblem has no stride for user memory, so it is compared here. The test of
            // problem inside the loop keeps an earlier reason from being overwritten.
            for (const auto& [stream, extent] : InputStreams(state_))
                if (problem.empty() && stride < extent)
                    problem = "the stride is smaller than the vertex the input reads";
            if (!problem.empty())
                return Refuse(Method::DrawPrimitiveUP, std::move(problem));
            DrawInput input;
            input.type = type;
            input.primitiveCount = primitiveCount;
            input.userVertices = vertices;
            input.userStride = stride;
            Rasterise(input);
            // The platform's rule: a draw from user memory leaves stream 0 unbound.
            state_.streams[0].buffer.Reset();
            state_.streams[0].offset = 0;
            state_.streams[0].stride = 0;
            ++counters_.draws;
            counters_.primitives += primitiveCount;
            return D3D_OK;
        });
}

// Both arrays come from the caller with no length, so their sizes cannot be checked: the caller
// must supply as many indices as the primitives use, and vertices up to minIndex + vertexCount -
// 1.
HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                                 UINT primitiveCount, const void* indices,
                                                 D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    return Invoke(
        *recorder_, Method::DrawIndexedPrimitiveUP,
        [&] {
            return Args(type, minIndex, vertexCount, primitiveCount, indices, indexFormat, vertices, stride);
        },
        [&]() -> HRESULT {
            std::string problem;
            if (!indices || !vertices || stride == 0 ||
                (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
                problem = "no indices, no vertices, no stride or not an index format";
            if (problem.empty())
                problem = DrawProblem(primitiveCount, type);
            if (problem.empty())
                problem = StreamProblem(0, minIndex, vertexCount, true);
            for (const auto& [stream, extent] : InputStreams(state_))
                if (problem.empty() && stride < extent)
                    problem = "the stride is smaller than the vertex the input reads";
            // Comes last because it reads the index array: by now the pointer, the index format
            // and the primitive count have passed.
            if (problem.empty())
                problem = IndexOutside(indices, indexFormat == D3DFMT_INDEX32, 0,
                                       VerticesForPrimitives(type, primitiveCount), minIndex,
                                       std::uint64_t{minIndex} + vertexCount);
            if (!problem.empty())
                return Refuse(Method::DrawIndexedPrimitiveUP, std::move(problem));
            DrawInput input;
            input.type = type;
            input.primitiveCount = primitiveCount;
            input.userVertices = vertices;
            input.userStride = stride;
            input.indices = indices;
            input.wideIndices = indexFormat == D3DFMT_INDEX32;
            input.minIndex = minIndex;
            input.vertexCount = vertexCount;
            Rasterise(input);
            state_.streams[0].buffer.Reset();
            state_.streams[0].offset = 0;
            state_.streams[0].stride = 0;
            // This call unbinds the index buffer as well as stream 0, after the draw has used the
            // state. A later DrawIndexedPrimitive is refused until indices are set again.
            state_.indices.Reset();
            ++counters_.draws;
            counters_.primitives += primitiveCount;
            return D3D_OK;
        });
}
