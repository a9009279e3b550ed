/*
 * Turns one particle system into lit quads, batch by batch. DrawParticleSprites computes one light
 * colour, fills the shared quad buffer and, for each batch, expands the mesh, registers the quads
 * as geometry source and sets fog, view and model-view before the first layer draw.
 * DrawMaterialLayers walks the material's layers and hands each pass to DrawSpriteLayer, which
 * fills the draw inputs or, for a render-target texture, sets material state alone. The input,
 * quad buffer and mesh are static and overwritten by later batches or calls, so pointers into them
 * must not be kept beyond the batch.
 */
#include "render/dx9/particles/ParticleSprites.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/Particles.h"
#include "fx/particles/DrawInterface.h"
#include "fx/particles/Runtime.h"
#include "render/Material.h"
#include "render/MaterialAnimation.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/generated/RendererRequest.h"
#include "render/dx9/objects/MaterialLayers.h"
#include "render/dx9/resources/MaterialColour.h"
#include "render/dx9/shaders/ShaderTransforms.h"
#include "render/dx9/world/FogOperations.h"
#include "render/dx9/world/LitDrawInputs.h"
#include "render/nodes/SpriteSheetInput.h"
#include "render/scene/ParticleLighting.h"
#include "render/scene/SceneCamera.h"
#include "render/scene/WorldLights.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewProjection.h"

#include <cstring>
#include <utility>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t LayerSwitch = 0x1;         // render flags: draw the material's layers
constexpr std::uint32_t FogAllowedFlag = 1u << 14; // render flags
constexpr std::uint32_t DepthTestFlag = 0x1000000; // render flags
constexpr std::uint32_t TwoPassBit = 1u << 8;
constexpr std::uint32_t CompanionBit = 1u << 12;
constexpr std::uint32_t AlphaMaskBit = 1u << 3;
// Bits taken out of a layer's word for its second pass, which therefore runs without the alpha
// test and without the alpha-only mode that the first pass was given.
constexpr std::uint32_t SecondPassCleared = RenderModeBits::AlphaTest | RenderModeBits::AlphaOnly;
constexpr std::uint32_t DefaultLayerWord = 7;

// Hands out the journal pointer by reference so that the setter can swap it; while it is null,
// Note records nothing.
std::vector<ParticleLayerRecord>*& LayerJournal() {
    static std::vector<ParticleLayerRecord>* journal = nullptr;
    return journal;
}

// What the layers of one batch share.
struct SpriteBatch {
    PcRenderContext* renderer = nullptr;
    const Material* material = nullptr;
    const vur::ziz::NodeGeometry* mesh = nullptr;
    PlacedTransform world;
    Math::Transform::Value camera = Math::Transform::Value::Identity();
    // A quarter turn in radians (90 degrees), used together with the identity camera when the
    // context has no view frame.
    float fov = 1.5707964f;
    std::uint32_t baseFlags = 0;
    // Drawn once per quad batch and shared by the registered quads and the journal records, so
    // each recorded layer can be matched to its batch.
    std::uint64_t serial = 0;
    int game = 0;
};

// One layer draw of a batch.
struct SpriteLayer {
    std::uint32_t textureKey = 0;
    std::int32_t layerId = -1;
    std::uint32_t word = DefaultLayerWord;
    std::uint8_t alpha = 0xFF;
    // Not owned: it may point into the matrix buffer of the layer loop, so a SpriteLayer must not
    // outlive the iteration that built it.
    const float* uvMatrix = nullptr;
    const MaterialLayer* companion = nullptr;
    bool ownColours = false; // the renderer's own colour array instead of the batch's
};

// The constant colour by the colour class of render-mode bits 13-15: sources 1 and 7 give class 3, 2 gives
// 1, 4 gives 2, the others 0.
std::uint32_t ClassColour(std::uint32_t word, const Material* material) {
    // The three bits are read as a number: 0x4000 gives source 2 and the material's own colour
    // made opaque, 0x8000 gives source 4 and mid grey.
    switch ((word >> 13) & 7u) {
    case 1:
    case 7:
        return 0xFF000000u;
    case 2:
        return (material ? MaterialDrawColour(*material) : DefaultMaterialColour) | 0xFF000000u;
    case 4:
        return 0xFF808080u;
    default:
        return 0xFFFFFFFFu;
    }
}

// True for sources 0, 3, 5 and 6, the ones ClassColour answers with white. Only these take the
// batch's vertex colours, so the two functions must be changed together.
bool ClassZero(std::uint32_t word) {
    const std::uint32_t source = (word >> 13) & 7u;
    return source != 1 && source != 2 && source != 4 && source != 7;
}

// Writes and marks the group dirty only when a value differs, so repeated calls with the same bias
// cost no state update. The slope-scaled bias is forced to zero whatever bias is asked for.
void SetDepthBias(RenderModeState& mode, float bias) {
    if (mode.depthBias != bias) {
        mode.depthBias = bias;
        mode.dirtyGroups |= DirtyGroup::DepthBias;
    }
    if (mode.slopeScaleDepthBias != 0.0f) {
        mode.slopeScaleDepthBias = 0.0f;
        mode.dirtyGroups |= DirtyGroup::DepthBias;
    }
}

void Note(const SpriteBatch& batch, const SpriteLayer& layer, const LitDrawInputs* draw, bool drawn) {
    std::vector<ParticleLayerRecord>* journal = LayerJournal();
    if (!journal)
        return;
    ParticleLayerRecord& record = journal->emplace_back();
    record.serial = batch.serial;
    record.vertexCount = static_cast<std::uint32_t>(batch.mesh->positions.size() / 3);
    record.indexCount = static_cast<std::uint32_t>(batch.mesh->indices.size());
    record.layerId = layer.layerId;
    // With draw inputs the word is taken from them, because the third game may have added the
    // alpha-mask bit there; a layer that only set state records its own word.
    record.word = draw ? draw->word : layer.word;
    record.drawFlags = batch.baseFlags;
    record.textureKey = layer.textureKey;
    record.drawn = drawn;
    // Read from the live render mode, so SetDepthBias must have run for this layer before the
    // record is made.
    record.depthBias = batch.renderer->renderMode.depthBias;
    if (draw) {
        record.textured = draw->texture != nullptr;
        record.companion = draw->secondLayer != nullptr;
        record.vertexColours = draw->colours != nullptr;
        record.constantColour = draw->materialColour;
    }
}

// The layer draw: its colours by class, its texture (a render-target texture only sets the material state),
// its companion (mode 1; in the third game mode 2, an alpha-mask write for this draw).
void DrawSpriteLayer(const SpriteBatch& batch, const SpriteLayer& layer) {
    PcRenderContext* renderer = batch.renderer;
    const vur::ziz::NodeGeometry& mesh = *batch.mesh;
    const std::uint32_t constant = ClassColour(layer.word, batch.material);
    if (RequestTextureOf(layer.textureKey)) {
        const std::uint32_t blend = layer.word & RenderModeBits::ColourSource;
        // Source 5 (0xA000) shares the grey of source 4 here, although ClassColour gives it white;
        // sources other than 2, 4 and 5 become black.
        const std::uint32_t rgb = blend == 0x4000                      ? (constant & 0xFFFFFFu)
                                  : blend == 0x8000 || blend == 0xA000 ? 0x808080u
                                                                       : 0u;
        // The layer's alpha counts only when the word takes alpha from the factor; otherwise the
        // constant is opaque. An alpha of 0x40 with grey gives 0x40808080.
        const std::uint32_t alpha = (layer.word & RenderModeBits::AlphaFromFactor) ? layer.alpha : 0xFFu;
        PcRenderContext::SetMaterialState(renderer, layer.word, 0, layer.layerId, rgb | alpha << 24);
        Note(batch, layer, nullptr, false);
        return;
    }
    LitDrawInputs draw;
    draw.world = batch.world.value;
    draw.worldFlags = batch.world.flags;
    draw.positions = mesh.positions.data();
    // Positions are three floats per vertex and UVs two per pair, hence the divisions: 12 position
    // floats are 4 vertices.
    draw.vertexCount = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    draw.positionIndices = mesh.indices.data();
    draw.uvIndices = mesh.uvIndices.data();
    draw.uvs = mesh.uvs.data();
    draw.uvCount = static_cast<std::uint32_t>(mesh.uvs.size() / 2);
    draw.indexCount = mesh.indices.size();
    draw.texture = LayerDeviceTexture(layer.textureKey);
    draw.materialColour = constant;
    draw.camera = batch.camera;
    draw.fov = batch.fov;
    draw.objectFlags = batch.material ? batch.material->materialFlags : 0;
    draw.word = layer.word;
    draw.drawFlags = batch.baseFlags;
    draw.alpha = layer.alpha;
    draw.uvTransform = layer.uvMatrix;
    draw.textureSelector = layer.layerId;
    // The quads' colours are ARGB, the device's order.
    draw.colourOrder = 1;
    // The renderer's own array takes precedence over the batch's colours. If it is empty the draw
    // gets a null pointer and a count of 0, so no vertex colours are used.
    if (layer.ownColours) {
        const std::vector<std::uint32_t>& own = renderer->vertexColours.own;
        draw.colours = own.empty() ? nullptr : own.data();
        draw.colourCount = static_cast<std::uint32_t>(own.size());
    } else if (ClassZero(layer.word) && !mesh.colours.empty()) {
        draw.colours = mesh.colours.data();
        draw.colourCount = static_cast<std::uint32_t>(mesh.colours.size());
    }
    // Declared at function level because draw keeps a pointer to it until DrawLitPrimitives
    // returns.
    SecondLayer companion;
    const bool hasCompanion = layer.companion && (layer.companion->layerFlags & CompanionBit);
    // In the third game the companion supplies no second texture here. It lends only its
    // alpha-mask bit, and the draw is allowed to write alpha.
    const bool alphaMask = hasCompanion && batch.game == 2;
    if (hasCompanion && !alphaMask) {
        companion.texture = LayerDeviceTexture(layer.companion->textureKey);
        companion.word = layer.companion->layerFlags;
        companion.colour = batch.material ? MaterialDrawColour(*batch.material) : 0;
        draw.secondLayer = &companion;
    }
    if (alphaMask) {
        draw.word |= layer.companion->layerFlags & AlphaMaskBit;
        renderer->renderMode.alphaWriteAllowed = true;
        renderer->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
    }
    Note(batch, layer, &draw, true);
    PcRenderContext::DrawLitPrimitives(renderer, draw);
    // Alpha writing is switched off again and the group marked dirty a second time, so the next
    // draw applies the change. The mask bit also leaves the tracked word, or it would stand as
    // current state after this draw.
    if (alphaMask) {
        renderer->renderMode.alphaWriteAllowed = false;
        renderer->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
        renderer->renderMode.word &= ~AlphaMaskBit;
    }
}

// The layers of the batch's material: skipped layers, the depth bias of a depth-biased material, the UV
// animation, companions (consumed outside the third game, drawn as a layer of their own with bit 8) and
// the second pass of two-pass layers.
void DrawMaterialLayers(const SpriteBatch& batch) {
    const Material& material = *batch.material;
    const std::vector<MaterialLayer>& layers = material.layers;
    const bool biased = (material.materialFlags & MaterialDecal) != 0;
    RenderModeState& mode = batch.renderer->renderMode;
    for (std::size_t j = 0; j < layers.size(); ++j) {
        const MaterialLayer& layer = layers[j];
        if (LayerSkipped(layer, batch.game))
            continue;
        std::uint32_t word = layer.layerFlags;
        // A two-pass layer counts as alpha-only in its first pass even if its own flags lack that
        // bit; the second pass below fills in the rest.
        if (word & (TwoPassBit | RenderModeBits::AlphaOnly))
            word |= RenderModeBits::AlphaOnly;
        if (biased)
            word |= RenderModeBits::NoDepthWrite;
        // Set for each layer before it is drawn, so an unbiased material also clears whatever bias
        // an earlier draw left.
        SetDepthBias(mode, biased ? DecalDepthBias : 0.0f);
        // Lives for one iteration, which covers the first pass, the companion's pass and the
        // second pass that share the UV matrix.
        float matrix[6];
        SpriteLayer pass;
        pass.textureKey = layer.textureKey;
        pass.layerId = static_cast<std::int16_t>(layer.textureSlot);
        pass.word = word;
        pass.alpha = layer.alpha;
        pass.uvMatrix = LayerUvMatrix(layer, matrix);
        const bool renderTarget = RequestTextureOf(layer.textureKey) != nullptr;
        const MaterialLayer* next = j + 1 < layers.size() ? &layers[j + 1] : nullptr;
        // Only the layer directly after this one can be its companion, and a render-target layer
        // takes none, since it issues no draw to combine it with.
        if (!renderTarget && next && (next->layerFlags & CompanionBit))
            pass.companion = next;
        DrawSpriteLayer(batch, pass);
        // Built from the layer's original flags rather than from word, then stripped of alpha test
        // and alpha-only. Depth writing is off because this pass goes over the first one.
        const std::uint32_t secondWord =
            (layer.layerFlags & ~SecondPassCleared) | RenderModeBits::NoDepthWrite;
        // Outside the third game the companion branch wins, so a two-pass layer that has a
        // companion gets no second pass of its own.
        if (pass.companion && batch.game != 2) {
            if (pass.companion->layerFlags & TwoPassBit) {
                SpriteLayer own;
                // The extra pass uses the companion's texture and slot, but the base layer's
                // flags, alpha and UV matrix.
                own.textureKey = pass.companion->textureKey;
                own.layerId = static_cast<std::int16_t>(pass.companion->textureSlot);
                own.word = secondWord;
                own.alpha = layer.alpha;
                own.uvMatrix = pass.uvMatrix;
                DrawSpriteLayer(batch, own);
            }
            // Steps over the companion that was just combined. For layers A, B, C with B as
            // companion, the loop goes from A to C; in the third game it visits B as well.
            ++j;
        } else if (!renderTarget && (layer.layerFlags & TwoPassBit)) {
            SpriteLayer again = pass;
            again.word = secondWord;
            // The copy would otherwise carry the companion into the second pass and combine it
            // twice.
            again.companion = nullptr;
            DrawSpriteLayer(batch, again);
        }
    }
}

// Sets the renderer's quad source for a batch and puts the previous one back.
class QuadSourceScope {
public:
    QuadSourceScope(GeometryBatch& batch, const QuadListData& quads)
        : batch_(batch), saved_(batch.RegisteredQuads()) {
        batch_.RegisterQuads(quads);
    }
    ~QuadSourceScope() { batch_.RegisterQuads(saved_); }
    QuadSourceScope(const QuadSourceScope&) = delete;
    QuadSourceScope& operator=(const QuadSourceScope&) = delete;

private:
    GeometryBatch& batch_;
    QuadListData saved_;
};

FX::SpriteSheetInput& SpriteInput() {
    static FX::SpriteSheetInput input;
    return input;
}

vur::ziz::NodeGeometry& BatchMesh() {
    static vur::ziz::NodeGeometry mesh;
    return mesh;
}

} // namespace

std::vector<ParticleLayerRecord>* SetParticleLayerJournal(std::vector<ParticleLayerRecord>* journal) {
    // Returns the journal that was installed before, so a caller can put it back when done.
    return std::exchange(LayerJournal(), journal);
}

FX::ParticleQuadBuffer& ParticleBatchList() {
    static FX::ParticleQuadBuffer buffer;
    return buffer;
}

void DrawParticleSprites(PcRenderContext* context, vur::ziz::GameObject& object,
                         const FX::Particles::Definition& definition, const FX::Particles::Runtime& runtime,
                         const PlacedTransform& transform, std::uint32_t renderFlags) {
    if (!context)
        return;
    vur::render::JournalStep("particle sprites");
    const Resource::GraphicObject* tree = object.visual ? object.visual->materialTree : nullptr;
    // Without a material nothing is drawn at all; a material with an empty layer list still draws
    // through the default layer further down.
    if (!tree || tree->type != Resource::GraphicMaterial)
        return;
    const Material* material = static_cast<const Material*>(tree);
    SpriteBatch batch;
    batch.renderer = context;
    batch.material = material;
    batch.game = Core::CurrentGame();
    // Bit 0x800 is set in either case, and 0x4000 is added when the entry allows fog: render flags
    // 0x1004001 become 0x1004800.
    batch.baseFlags = (renderFlags & DepthTestFlag) | ((renderFlags & FogAllowedFlag) ? 0x4800u : 0x800u);
    if (const World::ViewProjection* view = context->viewFrame) {
        batch.camera = ViewCameraRecord(*view);
        batch.fov = view->fov;
    }
    const FX::CameraAxes axes = FX::CameraAxes::OfView(ViewMatrixFromCamera(batch.camera));
    // Lighting at the emitter, then the quads.
    const std::uint32_t light = ParticleLightColour(FrameLights().vertexLit, object,
                                                    transform.value.Translation(), definition.flagsB);
    FX::SpriteSheetInput& input = SpriteInput();
    FX::GatherSpriteSheetInput(definition, runtime, transform.value, axes, input);
    FX::ParticleQuadBuffer& quads = ParticleBatchList();
    float cameraRows[2][3];
    axes.Rows(cameraRows);
    FX::BuildSpriteSheetQuads(input.effect, input.systems, cameraRows, light, light,
                              Config::CurrentSettings().game.bloodEnabled, quads);
    vur::ziz::NodeGeometry& mesh = BatchMesh();
    batch.mesh = &mesh;
    GeometryBatch& source = context->geometryBatch;
    std::size_t begin = 0;
    for (std::size_t b = 0; b < quads.batchEnds.size(); ++b) {
        // batchEnds holds running ends, not sizes: with ends 4 and 10, the first batch covers
        // quads 0 to 3 and the second the six quads from 4 to 9.
        const std::size_t end = static_cast<std::size_t>(quads.batchEnds[b]);
        FX::ExpandSpriteSheetQuads(quads, b, mesh);
        batch.serial = source.NextQuadSerial();
        {
            // Registered after the expansion, because expanding may move the colour storage this
            // points to. The scope closes before the next batch rewrites the mesh.
            QuadSourceScope scope(source,
                                  {quads.quads.data() + begin, static_cast<std::uint32_t>(end - begin),
                                   mesh.colours.data(), batch.serial});
            FX::Particles::DrawTransform placed;
            World::TransformValue recorded;
            recorded.matrix = transform.value;
            recorded.flags = transform.flags;
            // Derives the batch's world transform from the recorded one. The quads were gathered
            // with the recorded transform, while layers and model-view use the prepared one.
            FX::Particles::PrepareDrawState(placed, definition, recorded, runtime);
            batch.world = {placed.matrix, placed.flags};
            ApplyFog(context, nullptr);
            Math::Matrix4 world;
            Math::Transform::ToScaledMatrix4(world, placed.matrix, placed.flags);
            Math::Matrix4 camera;
            std::memcpy(&camera.m[0][0], &batch.camera.m[0][0], sizeof camera.m);
            // The view must be updated before the product below, which reads it back from the
            // cache.
            ProjectionCache::UpdateView(context->projectionCache, camera);
            Math::Matrix4 modelView;
            Math::Multiply4x4(modelView, world, context->projectionCache.view);
            ShaderTransforms::SetModelView(context->shaderTransforms, context->vertexShaders, modelView);
            if ((renderFlags & LayerSwitch) && material && !material->layers.empty()) {
                DrawMaterialLayers(batch);
            } else {
                SpriteLayer pass;
                // Without layers the batch draws once with texture key 0 and word 7. That word has
                // source 0, so the constant is white and the colours come from the renderer's own
                // array.
                pass.ownColours = true;
                DrawSpriteLayer(batch, pass);
            }
            // Clears the bias a decal material may have left, so that it does not carry over into
            // the next batch or later draws.
            SetDepthBias(context->renderMode, 0.0f);
        }
        begin = end;
    }
}

} // namespace Engine::Render::DX9
