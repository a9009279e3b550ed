/*
 * Draws generated geometry once for each visible layer of its material, or once without a texture
 * when it has no layers to draw. DrawLayeredGeometry has PrepareLayeredCall check the submission
 * and turn it into a LayeredCall, then walks the layers and builds a GeometryPass for each draw.
 * DrawGeometryLayer resolves texture, colours and alpha reference for that pass and sends it to a
 * renderer request or to the lit draw. Depth bias and colour-write state live in the shared render
 * mode, so they are put back after use. An optional journal and an observer let a caller follow
 * the passes.
 */
#include "render/dx9/generated/LayeredGeometry.h"

#include "core/AppState.h"
#include "render/Material.h"
#include "render/dx9/NodeGeometryDraw.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/RendererRequest.h"
#include "render/dx9/objects/MaterialLayers.h"
#include "render/dx9/resources/MaterialColour.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/world/FogOperations.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

// Tested against extraFlags, while the other layer bits below are tested against layerFlags.
constexpr std::uint32_t LayerOff = 1u << 16;          // second word
constexpr std::uint32_t LayerSkippedBit = 1u << 11;   // render-mode word
constexpr std::uint32_t CompanionLayer = 1u << 12;
constexpr std::uint32_t TwoPassLayer = 1u << 8;
constexpr std::uint32_t AlphaWriteBit = 1u << 3;
// Removed from the word with a mask: 0x158 becomes 0x108.
constexpr std::uint32_t SecondPassCleared = 0x50;     // alpha test and colour writes off
constexpr std::uint32_t LayerLoopFlag = 0x1;
constexpr std::uint32_t UntexturedPassWord = 7;

// Returns the pointer by reference so that SetGeometryPassJournal can exchange it in place.
std::vector<GeometryPassRecord>*& PassJournal() {
    static std::vector<GeometryPassRecord>* journal = nullptr;
    return journal;
}

void NotePass(const LayeredCall& call, const GeometryPass& pass, const LitDrawInputs* draw, bool request) {
    std::vector<GeometryPassRecord>* journal = PassJournal();
    if (!journal)
        return;
    GeometryPassRecord& record = journal->emplace_back();
    // The index is a pointer difference, so pass.layer must point into this material's own layer
    // vector; its third layer gives 2.
    if (pass.layer && call.material)
        record.layer = static_cast<std::int32_t>(pass.layer - call.material->layers.data());
    // The draw's word is preferred because the third game's alpha-write bit is added there and not
    // in the pass. A request has no draw and records the pass word and reference 0.
    record.word = draw ? draw->word : pass.word;
    record.alphaReference = draw ? draw->alphaReference : 0;
    record.alpha = pass.alpha;
    record.scalar = pass.scalar;
    record.request = request;
    if (draw) {
        record.companion = draw->secondLayer != nullptr;
        record.textured = draw->texture != nullptr;
        record.colour = draw->materialColour;
        record.colourCount = draw->colours ? draw->colourCount : 0;
        record.drawFlags = draw->drawFlags;
    }
}

LayeredGeometryObserver& LayeredObserver() {
    static LayeredGeometryObserver observer;
    return observer;
}

// The group is marked dirty only when a value really changes, so repeated calls with the same bias
// cause no new state work. Slope scaling is forced to 0 along with it.
void SetGeneratedDepthBias(PcRenderContext* renderer, float bias) {
    RenderModeState& mode = renderer->renderMode;
    if (mode.depthBias != bias) {
        mode.depthBias = bias;
        mode.dirtyGroups |= DirtyGroup::DepthBias;
    }
    if (mode.slopeScaleDepthBias != 0.0f) {
        mode.slopeScaleDepthBias = 0.0f;
        mode.dirtyGroups |= DirtyGroup::DepthBias;
    }
}

// The UVs of a request pass through the layer's matrix (the only allocation of a layered draw).
std::vector<float> TransformedUvs(std::span<const float> uvs, const float* m) {
    // Results go into a copy while the input is read, because both outputs need the original u and
    // v.
    std::vector<float> out(uvs.begin(), uvs.end());
    if (!m)
        return out;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const float u = uvs[i], v = uvs[i + 1];
        // The six floats are two columns and an offset: with 2, 0, 0, 1, 0.25, 0 the pair (0.5,
        // 0.5) becomes (1.25, 0.5).
        out[i] = m[0] * u + m[2] * v + m[4];
        out[i + 1] = m[1] * u + m[3] * v + m[5];
    }
    return out;
}

} // namespace

// Null stands for no texture: key 0, no current store, or a key that does not resolve. The caller
// then draws untextured.
IDirect3DBaseTexture9* LayerDeviceTexture(std::uint32_t key) {
    if (key == 0 || !Resource::Textures::CurrentStore())
        return nullptr;
    const Resource::Textures::Texture* record = Resource::Textures::Resolve(key);
    return record ? TextureCache::Get(*record) : nullptr;
}

// The first three rows are copied as they are and the fourth is the negated position, not rotated
// into the axes: position (10, 2, -5) gives (-10, -2, 5).
Math::Transform::Value ViewCameraRecord(const World::ViewProjection& view) {
    Math::Transform::Value camera = Math::Transform::Value::Identity();
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            camera.m[row][k] = view.frame.rows[row][k];
    for (int k = 0; k < 3; ++k)
        camera.m[3][k] = -view.frame.position[k];
    return camera;
}

bool LayerSkipped(const MaterialLayer& layer, int gameIndex) {
    // Either flag hides the layer in every game. In the third game, index 2, so does the value 6
    // in bits 20 to 23, as in 0x00600000.
    return (layer.layerFlags & LayerSkippedBit) || (layer.extraFlags & LayerOff) ||
           (gameIndex == 2 && ((layer.layerFlags >> 20) & 0xF) == 6);
}

// Returns null for a layer without active animation, which later means the UVs are used unchanged.
// Otherwise the result is the caller's own array, so it must outlive the passes that point to it.
const float* LayerUvMatrix(const MaterialLayer& layer, float (&m)[6]) {
    if (!UvAnimation::IsActive(layer.uv))
        return nullptr;
    // The matrix is computed from a copy, so the material's stored animation stays as it was.
    UvAnimation uv = layer.uv;
    UvAnimation::ComputeMatrix(uv, m, 0.0f, 0.0f);
    return m;
}

std::vector<GeometryPassRecord>* SetGeometryPassJournal(std::vector<GeometryPassRecord>* journal) {
    // Hands back the previous journal so that a caller can restore it afterwards.
    return std::exchange(PassJournal(), journal);
}

void SetLayeredGeometryObserver(LayeredGeometryObserver observer) {
    LayeredObserver() = std::move(observer);
}

// The colour-source bits of the word pick the colour. For 0x4000 the material's colour is used
// with alpha forced to full, so 0x00336699 becomes 0xFF336699; without a material it falls back as
// the default case does, to white for textured draws and a fixed colour for untextured ones.
std::uint32_t GeneratedConstantColour(std::uint32_t word, const Material* material, bool textured) {
    switch (word & RenderModeBits::ColourSource) {
    case 0x2000:
    case 0xE000:
        return 0xFF000000u;
    case 0x4000:
        return material ? (MaterialDrawColour(*material) | 0xFF000000u)
                        : (textured ? 0xFFFFFFFFu : UntexturedGeneratedColour);
    case 0x8000:
        return 0xFF808080u;
    default:
        return textured ? 0xFFFFFFFFu : UntexturedGeneratedColour;
    }
}

// Returns false when the streams, the camera or the material don't fit together. Absent optional
// streams and an absent transform are not written to out, so the caller must pass a fresh
// LayeredCall, and must not use it after false.
bool PrepareLayeredCall(PcRenderContext* context, const LayeredGeometryDraw& draw, LayeredCall& out) {
    if (!context)
        return false;
    // The camera: the submission's, else the view frame's.
    if (draw.camera) {
        // Camera and field of view are taken from the same source, so they can't be mixed.
        out.camera = *draw.camera;
        out.fov = draw.fov;
    } else if (const World::ViewProjection* view = context->viewFrame) {
        out.camera = ViewCameraRecord(*view);
        out.fov = view->fov;
    } else {
        return false;
    }
    // 1. The streams.
    const std::uint32_t vertexCount = draw.positionFloats / 3;
    // Nine floats are three vertices, the least that makes a triangle.
    if (!draw.positions || draw.positionFloats < 9)
        return false;
    const std::uint32_t uvCount = draw.second ? draw.uvFloats / 2 : 0;
    // Without separate UV indices the position indices also pick the UVs, so the counts must
    // match: 12 position floats need 8 UV floats, and missing UVs are refused. With separate
    // indices the count is free.
    if (draw.uvIndices ? false : uvCount != vertexCount)
        return false;
    if (draw.third && draw.colourCount != vertexCount)
        return false;
    if (!draw.indices || draw.indexCount < 3)
        return false;
    if (draw.normals && draw.normalFloats != draw.positionFloats)
        return false;
    // 2. The material: one material, or the entry of a list (past its end: the last one).
    const auto* graphic = static_cast<const Resource::GraphicObject*>(draw.material);
    // An empty list counts as no material, so the draw goes on untextured unless a material is
    // required.
    if (graphic && graphic->type == Resource::GraphicList &&
        static_cast<const Resource::ListNode*>(graphic)->children.empty())
        graphic = nullptr;
    const Material* material = nullptr;
    if (graphic) {
        // A negative index is refused for a list but means element 0 for a single material.
        if (graphic->type == Resource::GraphicList && draw.materialIndex < 0)
            return false;
        material = MaterialElement(const_cast<Resource::GraphicObject*>(graphic),
                                   static_cast<std::size_t>(std::max(draw.materialIndex, 0)));
        if (!material)
            return false;
    }
    if (draw.materialRequired && !material)
        return false;
    out.renderer = context;
    out.material = material;
    out.positions = {draw.positions, draw.positionFloats};
    out.uvs = {draw.second, draw.second ? uvCount * 2 : 0};
    out.indices = {draw.indices, draw.indexCount};
    if (draw.third)
        out.colours = {reinterpret_cast<const std::uint32_t*>(draw.third), draw.colourCount};
    if (draw.normals)
        out.normals = {draw.normals, draw.positionFloats};
    if (draw.uvIndices)
        out.uvIndices = {draw.uvIndices, draw.indexCount};
    out.renderFlags = draw.renderFlags ? draw.renderFlags : DefaultGeneratedRenderFlags;
    if (draw.transform)
        out.world = *draw.transform;
    out.fog = draw.fog;
    out.firstLayerAlpha = draw.firstLayerAlpha;
    out.firstLayerAlphaEnabled = draw.firstLayerAlphaEnabled;
    out.gameIndex = Core::CurrentGame();
    return true;
}

void DrawLayeredGeometry(PcRenderContext* context, const LayeredGeometryDraw& draw) {
    vur::render::JournalStep(draw.pass == 0 ? "layered geometry" : "layered geometry pass 1");
    // Called before the checks, so the observer also sees submissions that are then refused.
    if (LayeredObserver())
        LayeredObserver()(context, draw);
    LayeredCall call;
    if (!PrepareLayeredCall(context, draw, call))
        return;
    ApplyFog(context, call.fog);
    const Material* material = call.material;
    // Without layers, or with the layer loop switched off by the flags, one pass with no layer is
    // drawn.
    if (!material || material->layers.empty() || !(call.renderFlags & LayerLoopFlag)) {
        GeometryPass pass;
        pass.word = UntexturedPassWord;
        DrawGeometryLayer(call, pass);
        SetGeneratedDepthBias(context, 0.0f);
        return;
    }
    const std::vector<MaterialLayer>& layers = material->layers;
    const bool decal = (material->materialFlags & MaterialDecal) != 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const MaterialLayer& layer = layers[i];
        if (LayerSkipped(layer, call.gameIndex))
            continue;
        std::uint32_t word = layer.layerFlags;
        // Decals lie on other surfaces: the bias settles which one shows, and leaving out the
        // depth write keeps them from affecting later depth tests.
        if (decal)
            word |= RenderModeBits::NoDepthWrite;
        SetGeneratedDepthBias(context, decal ? DecalDepthBias : 0.0f);
        if (word & TwoPassLayer)
            word |= RenderModeBits::AlphaOnly;
        float matrix[6];
        const float* uvMatrix = LayerUvMatrix(layer, matrix);
        GeometryPass pass;
        pass.layer = &layer;
        pass.word = word;
        pass.alpha = layer.alpha;
        pass.uvMatrix = uvMatrix;
        const bool request = RequestTextureOf(layer.textureKey) != nullptr;
        // A layer with shells is drawn as several passes and takes no companion.
        const bool fades = layer.shellCount != 0 || layer.shellSpacing != 0.0f;
        const MaterialLayer* companion = nullptr;
        if (request) {
            DrawGeometryLayer(call, pass);
        } else {
            // Only the layer directly after this one can be its companion.
            if (!fades && i + 1 < layers.size() && (layers[i + 1].layerFlags & CompanionLayer))
                companion = &layers[i + 1];
            pass.companion = companion;
            if (!fades) {
                DrawGeometryLayer(call, pass);
            } else {
                LayerRequest passes;
                passes.word = word;
                std::uint8_t reference = 0;
                // The callback copies the pass and swaps in the word, scalar and alpha reference
                // it is given. The enabled flag makes that reference win over the first-layer one,
                // even when it is 0.
                DrawLayerPasses(layer, passes, reference, [&](const LayerRequest& r) {
                    GeometryPass fade = pass;
                    fade.word = r.word;
                    fade.scalar = r.scalar;
                    fade.passAlphaReference = r.alphaReference;
                    fade.passAlphaReferenceEnabled = 1;
                    DrawGeometryLayer(call, fade);
                });
            }
        }
        // In the first two games the companion is drawn together with this layer, so the loop must
        // step over it. In the third it lends its alpha-write bit and still gets its own turn:
        // with a companion at index 1, the first games go from 0 to 2, the third from 0 to 1.
        const bool consumed = companion && call.gameIndex != 2;
        GeometryPass second;
        // The second pass draws over the first, so it leaves the depth buffer alone. Alpha and UV
        // matrix stay those of the first layer even when the companion supplies the texture.
        second.word = (word & ~SecondPassCleared) | RenderModeBits::NoDepthWrite;
        second.alpha = layer.alpha;
        second.uvMatrix = uvMatrix;
        if (consumed) {
            if (companion->layerFlags & TwoPassLayer) {
                second.layer = companion;
                DrawGeometryLayer(call, second);
            }
            // Together with the loop's own increment this skips the companion, whether or not it
            // needed a second pass.
            ++i;
        } else if (!request && (layer.layerFlags & TwoPassLayer)) {
            second.layer = &layer;
            DrawGeometryLayer(call, second);
        }
    }
    // Puts the bias back to 0 so that whatever is drawn next does not inherit a decal's.
    SetGeneratedDepthBias(context, 0.0f);
}

void DrawGeometryLayer(const LayeredCall& call, const GeometryPass& pass) {
    PcRenderContext* renderer = call.renderer;
    if (!renderer)
        return;
    const MaterialLayer* layer = pass.layer;
    const Material* material = call.material;
    // 1. The alpha reference.
    std::uint8_t reference = 0;
    // The first layer is recognised by its address, so a pass must point at the material's own
    // layer and not at a copy.
    if (call.firstLayerAlphaEnabled && layer && material && !material->layers.empty() &&
        layer == &material->layers.front())
        reference = call.firstLayerAlpha;
    if (pass.passAlphaReferenceEnabled)
        reference = pass.passAlphaReference;
    // 2. The texture.
    const std::uint32_t key = layer ? layer->textureKey : 0;
    const Resource::Textures::Texture* request = RequestTextureOf(key);
    // A key that names a request gets no device texture. If the request is not drawn below, the
    // lit draw runs without one.
    IDirect3DBaseTexture9* texture = request ? nullptr : LayerDeviceTexture(key);
    // 3. The companion (first and second game).
    SecondLayer companion;
    const bool hasCompanion = pass.companion && (pass.companion->layerFlags & CompanionLayer);
    if (hasCompanion && call.gameIndex != 2) {
        companion.word = pass.companion->layerFlags;
        companion.colour = material ? MaterialDrawColour(*material) : 0;
        companion.texture = LayerDeviceTexture(pass.companion->textureKey);
    }
    // 4-5. The vertex colours and the constant colour.
    const std::uint32_t word = pass.word;
    const std::uint32_t* colours = nullptr;
    std::uint32_t colourCount = 0;
    // A layer uses the submission's colours, and only if its word asks for vertex colours. A pass
    // without a layer uses the renderer's own list instead and ignores the submission's.
    if (layer) {
        if (!call.colours.empty() && NodeUsesVertexColours(word)) {
            colours = call.colours.data();
            colourCount = static_cast<std::uint32_t>(call.colours.size());
        }
    } else if (!renderer->vertexColours.own.empty()) {
        colours = renderer->vertexColours.own.data();
        colourCount = static_cast<std::uint32_t>(renderer->vertexColours.own.size());
    }
    // A request counts as textured here although its texture pointer is null, so it gets white and
    // not the untextured colour.
    const std::uint32_t constant = GeneratedConstantColour(word, material, texture || request);
    const std::uint32_t vertexCount = static_cast<std::uint32_t>(call.positions.size() / 3);
    // 6. The request path.
    if (request && layer) {
        // The request geometry points into this vector, so it has to live until
        // DrawRendererRequest returns.
        const std::vector<float> uvs = TransformedUvs(call.uvs, pass.uvMatrix);
        const std::uint32_t source = word & RenderModeBits::ColourSource;
        const std::uint32_t rgb = source == 0x4000 ? (constant & 0x00FFFFFFu)
                                  : source == 0x8000 || source == 0xA000 ? 0x808080u
                                                                         : 0u;
        // Alpha is the pass's own when the word takes it from the factor, else full. With colour
        // 0x336699 and alpha 0x80 the value sent below is 0x80336699.
        const std::uint32_t alpha = word & RenderModeBits::AlphaFromFactor ? std::uint32_t{pass.alpha} : 0xFFu;
        PcRenderContext::SetMaterialState(renderer, word, reference, static_cast<std::int16_t>(layer->textureSlot),
                                          rgb | alpha << 24);
        RequestGeometry g;
        g.world = &call.world;
        g.camera = &call.camera;
        g.fov = call.fov;
        g.positions = call.positions.data();
        g.normals = call.normals.empty() ? nullptr : call.normals.data();
        g.vertexCount = vertexCount;
        g.indices = call.indices.data();
        g.uvIndices = call.uvIndices.empty() ? nullptr : call.uvIndices.data();
        g.uvs = uvs.data();
        g.uvCount = static_cast<std::uint32_t>(uvs.size() / 2);
        g.indexCount = static_cast<std::uint32_t>(call.indices.size());
        g.colours = colours;
        g.colourCount = colourCount;
        g.constantColour = constant;
        g.alpha = pass.alpha;
        g.alphaReference = reference;
        g.alphaReferenceEnabled = 1;
        // A false result falls through to the lit draw, so the layer is still drawn.
        if (DrawRendererRequest(renderer, request, layer, g)) {
            NotePass(call, pass, nullptr, true);
            return;
        }
    }
    // 7. The lit draw.
    LitDrawInputs draw;
    draw.world = call.world.value;
    draw.worldFlags = call.world.flags;
    draw.positions = call.positions.data();
    draw.vertexCount = vertexCount;
    draw.positionIndices = call.indices.data();
    // Without UV indices of their own, the UVs follow the position indices, and the flag below
    // tells the lit draw so.
    draw.uvIndices = call.uvIndices.empty() ? call.indices.data() : call.uvIndices.data();
    draw.uvsShareIndices = call.uvIndices.empty();
    draw.uvs = call.uvs.data();
    draw.uvCount = static_cast<std::uint32_t>(call.uvs.size() / 2);
    draw.firstIndex = 0;
    draw.indexCount = call.indices.size();
    draw.texture = texture;
    draw.materialColour = constant;
    draw.camera = call.camera;
    draw.fov = call.fov;
    draw.objectFlags = material ? material->materialFlags : 0;
    draw.word = word;
    draw.drawFlags = call.renderFlags;
    draw.alphaReference = reference;
    draw.alpha = pass.alpha;
    draw.uvTransform = pass.uvMatrix;
    draw.colours = colours;
    draw.colourCount = colourCount;
    draw.normals = call.normals.empty() ? nullptr : call.normals.data();
    draw.fog = call.fog;
    // Points at a local variable, so the inputs can't be kept beyond this function.
    draw.secondLayer = hasCompanion && call.gameIndex != 2 ? &companion : nullptr;
    draw.textureSelector = layer ? static_cast<std::int16_t>(layer->textureSlot) : -1;
    draw.scalar = pass.scalar;
    // 8. Third game: the companion's alpha write for this draw only.
    const bool alphaWrite = hasCompanion && call.gameIndex == 2;
    if (alphaWrite) {
        // Only this one bit is taken from the companion: flags 0x1008 add 0x8.
        draw.word |= pass.companion->layerFlags & AlphaWriteBit;
        renderer->renderMode.alphaWriteAllowed = true;
        renderer->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
    }
    // Noted after the companion's bit is added, so the journal holds the word that is really
    // drawn.
    NotePass(call, pass, &draw, false);
    PcRenderContext::DrawLitPrimitives(renderer, draw);
    if (alphaWrite) {
        // Undoes the permission and removes the bit from the current mode word, and marks the
        // group dirty again so that the colour-write state is set anew for the next draw.
        renderer->renderMode.alphaWriteAllowed = false;
        renderer->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
        renderer->renderMode.word &= ~AlphaWriteBit;
    }
}

} // namespace Engine::Render::DX9
