/*
 * Breaks a mesh draw into layer submissions. DrawMeshGroups walks the index ranges once, or twice
 * when translucent groups must follow opaque ones, and picks a material for each range. Each
 * visible layer becomes a LayerRequest that DrawLayerPasses sends on to SubmitLayer, once or shell
 * by shell. A layer may absorb the one after it as a companion, so the loop sometimes advances by
 * two. Depth bias lives in the renderer's shared render mode: it is set ahead of a layer's
 * submissions and put back to 0 after each group.
 */
#include "render/dx9/objects/MaterialLayers.h"

#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/RenderParameterSet.h"
#include "render/dx9/resources/MaterialColour.h"
#include "render/dx9/world/RenderModeWord.h"
#include "world/objects/GameObject.h"

#include <span>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

// Tested in extraFlags, unlike the Word bits, which belong to layerFlags. A layer with this bit is
// not drawn on its own, but the layer before it may take it as its per-pixel stage.
constexpr std::uint32_t LayerDisabled = 1u << 16;
constexpr std::uint32_t WordAlphaTest = 1u << 4;
constexpr std::uint32_t WordColourWrite = 1u << 6;
constexpr std::uint32_t WordSecondPass = 1u << 8;
constexpr std::uint32_t WordNoDepthWrite = 1u << 9;
constexpr std::uint32_t WordSkipped = 1u << 11;
constexpr std::uint32_t WordSecondLayer = 1u << 12;
constexpr std::uint32_t MaterialDecalFlag = 0x40;
constexpr std::uint32_t MaterialTranslucentFlag = 0x80;
constexpr std::uint32_t UntexturedWord = 7;
constexpr std::uint32_t DebugTintFlag = 0x20;
constexpr std::uint32_t DrawsTexturedFlag = 0x1;
constexpr std::uint32_t HiddenGroupsFlag = 1u << 25;

// Marks the depth bias group dirty only on a real change, so calling it for each layer costs no
// state update when the values repeat.
void SetDepthBias(PcRenderContext* renderer, float bias, float slope) {
    if (!renderer)
        return;
    RenderModeState& mode = renderer->renderMode;
    if (mode.depthBias != bias || mode.slopeScaleDepthBias != slope) {
        mode.depthBias = bias;
        mode.slopeScaleDepthBias = slope;
        mode.dirtyGroups |= DirtyGroup::DepthBias;
    }
}

std::uint8_t LayerAlpha(const MaterialLayer& layer, const RenderParameterSet* parameters, std::size_t index) {
    // Overrides are indexed by the layer's position in the material. A layer past the last slot,
    // or one whose slot is not set, keeps its own alpha.
    if (parameters && index < RenderParameterSet::Slots && parameters->alphas[index].set)
        return parameters->alphas[index].value;
    return layer.alpha;
}

// A following layer may be the per-pixel stage: per-pixel lighting on, the mesh asking for it (bit 25 of
// its flags) and a device to draw the passes with.
bool PerPixelStageAllowed(const GroupDraw& draw) {
    return Config::CurrentSettings().video.perPixelLightingEnabled && draw.mesh &&
           (draw.mesh->renderFlags & (1u << 25)) && draw.renderer && draw.renderer->device;
}

} // namespace

const Material* GroupMaterial(const Resource::GraphicObject* material, std::uint32_t index) {
    if (!material)
        return nullptr;
    // The index is unsigned, so a stored -1 arrives as 0xFFFFFFFF; the cast makes it negative
    // again. This applies to lists only, since a single material needs no index.
    if (material->type == Resource::GraphicList && static_cast<std::int32_t>(index) < 0)
        return nullptr;
    return MaterialElement(const_cast<Resource::GraphicObject*>(material), index);
}

// False also means that DrawMeshGroups does not filter by GroupPass: all groups then draw in mesh
// order in a single pass.
bool UsesTwoPasses(const MaterialTraits& traits, bool lightingAllowed) {
    return lightingAllowed && (traits[2] || (traits[3] && !traits[4]));
}

int GroupPass(const Material* material) {
    const std::uint32_t flagByte = material ? (material->renderFlags & 0xFF) : 0x11;
    return (flagByte & (MaterialDecalFlag | MaterialTranslucentFlag)) ? 1 : 0;
}

void DrawLayerPasses(const MaterialLayer& layer, LayerRequest request, std::uint8_t& alphaReference,
                     const std::function<void(const LayerRequest&)>& submit) {
    // Spacing alone is enough to count as shells. With a count of 0 the loop below then runs no
    // iteration, so nothing is submitted and the divisions by count are not reached.
    const bool shells = layer.shellCount != 0 || layer.shellSpacing != 0.0f;
    if (!shells) {
        request.alphaReference = alphaReference;
        submit(request);
        return;
    }
    const std::uint32_t count = layer.shellCount;
    // Counts down from count - 1 without the unsigned n wrapping. For 4 shells n is 3, 2, 1, 0,
    // the alpha references are 191, 127, 63, 0 and the scalars 0.75, 0.5, 0.25 and 0 times the
    // spacing.
    for (std::uint32_t n = count; n-- > 0;) {
        request.alphaReference = static_cast<std::uint8_t>(n * 255 / count);
        // Overrides the layer's own alpha test bit in both directions. The request is a by-value
        // copy, so the caller's word is untouched and can still be used for a second pass.
        request.word = n > 0 ? (request.word | WordAlphaTest) : (request.word & ~WordAlphaTest);
        request.scalar = static_cast<float>(n) * layer.shellSpacing / static_cast<float>(count);
        alphaReference = request.alphaReference;
        submit(request);
    }
}

void DrawMeshGroups(const GroupDraw& group) {
    // One record shared by all submissions of this call. The draw is copied so that its pointer to
    // this local does not end up in the caller's struct.
    GroupDraw::UvRecord uvRecord;
    GroupDraw draw = group;
    draw.uvRecord = &uvRecord;
    if (!draw.mesh || (draw.flags & HiddenGroupsFlag))
        return;
    // The optimized mesh's draw ranges, else the mesh's triangle groups (one over every index without any).
    const std::vector<Resource::MeshElement>& groups =
        draw.optimized ? draw.optimized->subMeshes : draw.mesh->elements;
    // Declared outside the branch because the span may point at it for the rest of the function.
    Resource::MeshElement whole;
    std::span<const Resource::MeshElement> ranges(groups);
    // The fallback is for the object's own mesh; an optimized mesh without draw ranges draws
    // nothing.
    if (ranges.empty() && !draw.optimized && !draw.mesh->positionIndices.empty()) {
        whole.indexCount = static_cast<std::uint32_t>(draw.mesh->positionIndices.size());
        ranges = std::span<const Resource::MeshElement>(&whole, 1);
    }
    if (ranges.empty())
        return;
    // Kept in 64 bits, like the sum it is compared with, so a huge firstIndex plus indexCount
    // cannot wrap round to a small value and pass the test.
    const std::uint64_t indexListLength =
        draw.optimized ? draw.optimized->indices.size() : draw.mesh->positionIndices.size();
    const int passes = UsesTwoPasses(draw.traits, draw.lightingAllowed) ? 2 : 1;
    const std::uint32_t defaultColour =
        draw.object && (draw.object->flagWord & DebugTintFlag) ? DebugTintLayerColour : DefaultLayerColour;
    const auto submit = [&draw](const LayerRequest& request) { SubmitLayer(draw, request); };
    for (int pass = 0; pass < passes; ++pass) {
        for (const Resource::MeshElement& range : ranges) {
            // A range outside the index list (damaged data) is not drawn.
            if (std::uint64_t{range.firstIndex} + range.indexCount > indexListLength)
                continue;
            const Material* material = GroupMaterial(draw.material, range.material);
            // With two passes each group matches exactly one of them, so none is drawn twice.
            if (passes == 2 && GroupPass(material) != pass)
                continue;
            LayerRequest base;
            base.material = material;
            base.firstIndex = range.firstIndex;
            base.indexCount = range.indexCount;
            base.colour = defaultColour;
            // Without layers to walk, or with texturing off for this draw, the range still gets
            // one plain submission at full alpha.
            if (!material || material->layers.empty() || !(draw.flags & DrawsTexturedFlag)) {
                base.word = UntexturedWord;
                base.alpha = 0xFF;
                base.colour = 0xFFFFFF;
                SubmitLayer(draw, base);
            } else {
                const bool decal = (material->renderFlags & MaterialDecalFlag) != 0;
                const std::vector<MaterialLayer>& layers = material->layers;
                for (std::size_t i = 0; i < layers.size(); ++i) {
                    const MaterialLayer& layer = layers[i];
                    // This is also where a per-pixel companion is dropped when the layer before it
                    // did not take it.
                    if ((layer.extraFlags & LayerDisabled) || (layer.layerFlags & WordSkipped) ||
                        (draw.thirdGame && TextureCoordinateMode(layer.layerFlags) == 6))
                        continue;
                    LayerRequest request = base;
                    request.layer = &layer;
                    request.word = layer.layerFlags;
                    if (decal)
                        request.word |= WordNoDepthWrite;
                    if (material->renderFlags & 0x100)
                        request.word |= WordColourWrite;
                    SetDepthBias(draw.renderer, decal ? DecalDepthBias : 0.0f, 0.0f);
                    // The request holds a pointer to this array, so it has to outlive all
                    // submissions of this iteration, second passes included. The pointer is set
                    // only when the animation is active.
                    float uvMatrix[6];
                    UvAnimation uv = layer.uv;
                    if (UvAnimation::IsActive(uv)) {
                        const bool offsets = draw.parameters && draw.parameters->offsetsPresent &&
                                             i < RenderParameterSet::Slots;
                        UvAnimation::ComputeMatrix(uv, uvMatrix,
                                                   offsets ? draw.parameters->uOffsets[i] : 0.0f,
                                                   offsets ? draw.parameters->vOffsets[i] : 0.0f);
                        request.uvMatrix = uvMatrix;
                    }
                    request.textureKey = layer.textureKey;
                    request.colour = MaterialDrawColour(*material);
                    request.alpha = LayerAlpha(layer, draw.parameters, i);
                    const bool shells = layer.shellCount != 0 || layer.shellSpacing != 0.0f;
                    bool tookNext = false;
                    const MaterialLayer* perPixelStage = nullptr;
                    // Shelled layers take no companion, and the last layer has none to take. The
                    // second-layer bit is tested first and wins over the per-pixel stage.
                    if (!shells && i + 1 < layers.size()) {
                        const MaterialLayer& next = layers[i + 1];
                        if (next.layerFlags & WordSecondLayer) {
                            request.secondLayerKey = next.textureKey;
                            request.secondLayerWord = next.layerFlags;
                            tookNext = true;
                        } else if (PerPixelStageAllowed(draw) && (next.extraFlags & LayerDisabled)) {
                            perPixelStage = &next;
                            tookNext = true;
                            // The mode is bits 17 and 18 of the companion's word: 0x40000 gives 2,
                            // 0x60000 gives 3.
                            request.perPixelMode = (next.layerFlags >> 17) & 3;
                            request.perPixelKey = next.textureKey;
                            request.perPixelWord = next.layerFlags;
                        }
                    }
                    std::uint8_t alphaReference = 0;
                    DrawLayerPasses(layer, request, alphaReference, submit);
                    if (perPixelStage && (perPixelStage->layerFlags & WordSecondPass)) {
                        // Starts from base, not from request, so the stage is submitted as a plain
                        // layer with its own texture, word and alpha slot (i + 1). Only the UV
                        // matrix is carried over from the layer it accompanies.
                        LayerRequest again = base;
                        again.layer = perPixelStage;
                        again.textureKey = perPixelStage->textureKey;
                        // Bits 4 and 6 end up off and bit 9 on, whatever they were: 0x150 becomes
                        // 0x300.
                        again.word = (perPixelStage->layerFlags &
                                      ~(WordAlphaTest | WordColourWrite | WordNoDepthWrite)) |
                                     WordNoDepthWrite;
                        again.alpha = LayerAlpha(*perPixelStage, draw.parameters, i + 1);
                        again.colour = MaterialDrawColour(*material);
                        again.uvMatrix = request.uvMatrix;
                        again.secondPass = true;
                        SubmitLayer(draw, again);
                    }
                    // Steps over the companion already used. Taking one also means that the base
                    // layer's own second-pass bit is not acted on.
                    if (tookNext) {
                        ++i;
                    } else if (layer.layerFlags & WordSecondPass) {
                        // Repeats the layer with the same texture, alpha and UV matrix but without
                        // a second layer. The word is the one from before any shell changes, as
                        // DrawLayerPasses worked on a copy.
                        LayerRequest again = request;
                        again.word = (request.word & ~(WordAlphaTest | WordColourWrite | WordNoDepthWrite)) |
                                     WordNoDepthWrite;
                        again.alphaReference = alphaReference;
                        again.secondPass = true;
                        again.scalar = 0.0f;
                        again.secondLayerKey = 0;
                        SubmitLayer(draw, again);
                    }
                }
            }
            // The untextured branch submits without setting a bias itself, so a decal's bias left
            // here would carry over into the next such group.
            SetDepthBias(draw.renderer, 0.0f, 0.0f);
        }
    }
}

} // namespace Engine::Render::DX9
