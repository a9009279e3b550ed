/*
 * Draws a text visual as screen-space triangles, and runs batches of screen geometry through the
 * layers of a material. DrawTextVisual projects the text, builds its quads, draws the backdrop and
 * then has SubmitWorldTextBatches hand the batches to ScreenGeometryBatchCallback. The callback
 * draws built-in image batches directly and passes the others to DrawScreenGeometryBatch, which
 * turns layers into one or two passes of DrawScreenGeometryLayer. Both ways end in
 * DrawScreenTriangles. The geometry is borrowed by pointer all the way down, so it must stay alive
 * and unchanged until the draw returns.
 */
#include "render/dx9/generated/WorldText.h"

#include "core/AppState.h"
#include "core/MipLayoutRecord.h"
#include "menus/Menus.h"
#include "movies/Movies.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/dx9/NodeGeometryDraw.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/generated/ScreenPrimitives.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/MaterialColour.h"
#include "ui/backdrop/TextBackdrop.h"
#include "ui/gametext/WorldTextQuads.h"
#include "ui/icons/GamepadIcons.h"
#include "world/objects/GameObject.h"
#include "world/view/TextVisuals.h"
#include "world/view/ViewProjection.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

// Tested in a layer's extraFlags, whereas the two bits below are tested in its layerFlags, so the
// masks cannot be swapped between the two words.
constexpr std::uint32_t TextLayerOff = 1u << 16; // second word
constexpr std::uint32_t TextCompanion = 1u << 12;
constexpr std::uint32_t TextTwoPass = 1u << 8;

bool MenuOrMovieShowing() {
    // A transition counts as showing even when no page is set, so world text stays hidden until
    // the controller is back at Idle.
    const Menu::ControllerState& menus = Menu::Controller();
    return menus.page || menus.state != Menu::TransitionState::Idle || Movies::IsActive();
}

IDirect3DTexture9* BuiltInImageTexture() {
    return ImageTextureCache::Get(Text::GamepadIconAtlas());
}

// A frame's text geometry and effect list; kept so that drawing stops allocating (main thread).
Text::WorldTextGeometry& TextGeometryScratch() {
    // One buffer serves all calls, so a DrawTextVisual started from inside another would overwrite
    // quads that are still being submitted.
    static Text::WorldTextGeometry geometry;
    return geometry;
}
std::vector<Text::WorldTextEffect>& TextEffectScratch() {
    static std::vector<Text::WorldTextEffect> effects;
    return effects;
}

IDirect3DTexture9* RoundedBoxDeviceTexture() {
    const Render::UIFrame::DrawState state = UI::RoundedBoxTexture();
    Resource::Textures::MipLayout layout;
    layout.data = state.data;
    layout.size = state.size;
    layout.width = state.width;
    layout.height = state.height;
    return ImageTextureCache::Get(layout);
}

// The projection of the context's camera and viewport.
Text::WorldTextProjection ProjectionOf(const PcRenderContext& context) {
    Text::WorldTextProjection p;
    p.viewportWidth = static_cast<float>(context.viewport.Width);
    p.viewportHeight = static_cast<float>(context.viewport.Height);
    p.viewportLeft = static_cast<float>(context.viewport.X);
    p.viewportTop = static_cast<float>(context.viewport.Y);
    p.screenWidth = context.width;
    p.screenHeight = context.height;
    // Without a view frame the scales, offsets and perspective keep the defaults of
    // WorldTextProjection.
    if (const World::ViewProjection* view = context.viewFrame) {
        p.xScale = view->horizontalScale;
        p.yScale = view->verticalScale;
        p.xOffset = static_cast<float>(view->centreX);
        p.yOffset = static_cast<float>(view->centreY);
        p.perspective = view->perspective;
    }
    return p;
}

// The backdrop: pre-transformed vertices with the rounded-box texture.
void DrawTextBackdrop(PcRenderContext* context, const Text::WorldTextGeometry& geometry) {
    IDirect3DTexture9* texture = RoundedBoxDeviceTexture();
    if (!texture)
        return;
    // materialMode stays 0, so the word's colour source does not pick the colour. One index list
    // serves positions and uvs, which therefore have to run in parallel: index 5 means floats 15
    // to 17 of the positions and floats 10 and 11 of the uvs.
    ScreenTriangles t;
    t.positions = geometry.backdropPositions.data();
    t.vertexCount = static_cast<std::uint32_t>(geometry.backdropPositions.size() / 3);
    t.indices = geometry.backdropIndices.data();
    t.uvIndices = geometry.backdropIndices.data();
    t.uvs = geometry.backdropUvs.data();
    t.uvCount = static_cast<std::uint32_t>(geometry.backdropUvs.size() / 2);
    t.colours = geometry.backdropColours.data();
    t.indexCount = static_cast<std::uint32_t>(geometry.backdropIndices.size());
    t.texture = texture;
    t.colour = 0xFFFFFFFFu;
    t.word = BuiltInImageWord;
    t.pixelUnits = 1;
    DrawScreenTriangles(context, t);
}

} // namespace

void DrawTextVisual(PcRenderContext* context, const vur::ziz::GameObject& object, const ObjectVisual& visual,
                    World::TextVisual& text) {
    // Tested before the frame mark is written, so a text held back by a menu can still be drawn
    // later in the same frame.
    if (MenuOrMovieShowing() || !visual.materialTree)
        return;
    // A null context counts as frame 0 and still writes the mark below before the function
    // returns.
    const std::uint32_t frame = context ? context->clearedWorldFrames : 0;
    if (text.lastDrawnFrame == frame)
        return;
    text.lastDrawnFrame = frame;
    if (!context)
        return;
    const Text::WorldTextProjection projection = ProjectionOf(*context);
    std::vector<Text::WorldTextEffect>& effects = TextEffectScratch();
    Text::CollectWorldTextEffects(text, effects);
    Text::WorldTextGeometry& geometry = TextGeometryScratch();
    Text::BuildWorldTextQuads(projection, {object.resourceKey, visual.materialTree, &text, effects}, geometry);
    // The flag word belongs to the renderer and outlives this text, so it is put back after the
    // last batch; a return added in between would leave the text flags on for later draws. For
    // example, 0x4020 becomes 0x800: bits 5 and 14 go, bit 11 comes.
    const std::uint32_t saved = context->flagWords.render;
    context->flagWords.render = WorldTextRenderFlags(saved);
    if (!geometry.backdropIndices.empty())
        DrawTextBackdrop(context, geometry);
    const ScreenGeometryBatchCallback batches{context, visual.materialTree};
    // The lambda holds a reference to the local batches object, so it may be called only while
    // this call is running.
    Text::SubmitWorldTextBatches(projection, geometry.quads, geometry.pageCount,
                                 [&batches](std::uint32_t page, const ScreenGeometry& batch,
                                            std::span<const std::uint16_t> indices, bool icon) {
                                     batches(page, batch, indices, icon);
                                 });
    context->flagWords.render = saved;
}

void ScreenGeometryBatchCallback::operator()(std::uint32_t page, const ScreenGeometry& geometry,
                                             std::span<const std::uint16_t> indices, bool builtInImage) const {
    // The page number plays no part for built-in image batches. Without the image's texture the
    // batch is dropped.
    if (builtInImage) {
        IDirect3DTexture9* texture = BuiltInImageTexture();
        if (!texture)
            return;
        ScreenTriangles t;
        t.positions = geometry.positions.data();
        t.vertexCount = static_cast<std::uint32_t>(geometry.positions.size() / 3);
        t.indices = indices.data();
        t.uvIndices = indices.data();
        t.uvs = geometry.uvs.data();
        t.uvCount = static_cast<std::uint32_t>(geometry.uvs.size() / 2);
        // Null says that there are no vertex colours, which leaves the constant white in force.
        t.colours = geometry.colours.empty() ? nullptr : geometry.colours.data();
        t.indexCount = static_cast<std::uint32_t>(indices.size());
        t.texture = texture;
        t.colour = 0xFFFFFFFFu;
        t.word = BuiltInImageWord;
        t.pixelUnits = 1;
        DrawScreenTriangles(renderer, t);
        return;
    }
    ScreenBatch batch;
    batch.renderer = renderer;
    // The cast is there for the parameter type of MaterialElement. A null element may be passed
    // on, since DrawScreenGeometryBatch answers it with a single pass without a layer.
    batch.material = MaterialElement(const_cast<Resource::GraphicObject*>(materials), page);
    batch.geometry = &geometry;
    batch.positionIndices = indices.data();
    batch.uvIndices = indices.data();
    batch.indexCount = static_cast<std::uint32_t>(indices.size());
    DrawScreenGeometryBatch(batch, {});
}

void DrawScreenGeometryBatch(const ScreenBatch& batch, std::span<const std::uint8_t> alphas,
                             std::span<const ScreenBatch* const> layerBatches) {
    const Material* material = batch.material;
    if (!material || material->layers.empty()) {
        DrawScreenGeometryLayer(batch, nullptr, 7, 0, 0, 0xFF, nullptr);
        return;
    }
    const std::vector<MaterialLayer>& layers = material->layers;
    const int game = Core::CurrentGame();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const MaterialLayer& layer = layers[i];
        if (LayerSkipped(layer, game))
            continue;
        const ScreenBatch& drawn = i < layerBatches.size() && layerBatches[i] ? *layerBatches[i] : batch;
        // LayerUvMatrix gets this buffer to write to and its result may point into it, so uvMatrix
        // is good for this turn of the loop only.
        float matrix[6];
        const float* uvMatrix = LayerUvMatrix(layer, matrix);
        // The alpha list may be shorter than the layers: with two alphas and three layers, layer 2
        // falls back to its own value.
        const std::uint8_t alpha = i < alphas.size() ? alphas[i] : layer.alpha;
        // A copy, so the bits added below affect this draw and not the material's layer.
        std::uint32_t word = layer.layerFlags;
        if (material->materialFlags & MaterialDecal)
            word |= RenderModeBits::NoDepthWrite;
        if (word & TextTwoPass)
            word |= RenderModeBits::AlphaOnly;
        DrawScreenGeometryLayer(drawn, &layer, word, layer.textureKey, 0, alpha, uvMatrix);
        // A second pass reuses the first pass's word without its alpha test and alpha-only bits,
        // and with depth writes off; the other bits carry over.
        const std::uint32_t second = (word & ~(RenderModeBits::AlphaTest | RenderModeBits::AlphaOnly)) |
                                     RenderModeBits::NoDepthWrite;
        // A companion or switched-off follower is used up together with this layer. With the
        // two-pass bit it is drawn using its own texture but this layer's second word, alpha and
        // uv matrix; without that bit it is not drawn. Either way this layer makes no second pass
        // of its own. If layer 1 is a companion of layer 0, the loop goes on at layer 2.
        const MaterialLayer* next = i + 1 < layers.size() ? &layers[i + 1] : nullptr;
        if (next && ((next->layerFlags & TextCompanion) || (next->extraFlags & TextLayerOff))) {
            if (next->layerFlags & TextTwoPass)
                DrawScreenGeometryLayer(drawn, next, second, next->textureKey, 0, alpha, uvMatrix);
            // Added to the loop's own increment, this steps past the follower, which would
            // otherwise be drawn again as a layer in its own right.
            ++i;
        } else if (layer.layerFlags & TextTwoPass) {
            DrawScreenGeometryLayer(drawn, &layer, second, layer.textureKey, 0, alpha, uvMatrix);
        }
    }
}

void DrawScreenGeometryLayer(const ScreenBatch& batch, const MaterialLayer* layer, std::uint32_t word,
                             std::uint32_t textureKey, std::uint8_t alphaReference, std::uint8_t alpha,
                             const float* uvMatrix) {
    PcRenderContext* renderer = batch.renderer;
    if (!renderer || !batch.geometry)
        return;
    const ScreenGeometry& geometry = *batch.geometry;
    IDirect3DBaseTexture9* texture = LayerDeviceTexture(textureKey);
    const std::uint32_t source = word & RenderModeBits::ColourSource;
    const std::uint32_t* colours = nullptr;
    // A layer takes the geometry's colours when its word asks for them; the pass without a layer
    // looks to the renderer's own list instead. If neither applies, the constant colour below is
    // used.
    if (layer) {
        if (NodeUsesVertexColours(word) && !geometry.colours.empty())
            colours = geometry.colours.data();
    } else if (!renderer->vertexColours.own.empty()) {
        colours = renderer->vertexColours.own.data();
    }
    // This value stands for sources not listed below, and for 0x4000 when the batch has no
    // material.
    std::uint32_t colour = texture ? 0xFFFFFFFFu : 0xFF808080u;
    // The top byte is forced to 0xFF, so a material colour of 0x00204060 becomes 0xFF204060; the
    // layer's alpha travels separately in t.alpha.
    if (batch.material && source == 0x4000)
        colour = MaterialDrawColour(*batch.material) | 0xFF000000u;
    else if (source == 0x2000 || source == 0xE000)
        colour = 0xFF000000u;
    else if (source == 0x8000)
        colour = 0xFF808080u;
    ScreenTriangles t;
    t.positions = geometry.positions.data();
    t.vertexCount = static_cast<std::uint32_t>(geometry.positions.size() / 3);
    t.indices = batch.positionIndices;
    t.uvIndices = batch.uvIndices;
    t.uvs = geometry.uvs.data();
    t.uvCount = static_cast<std::uint32_t>(geometry.uvs.size() / 2);
    t.colours = colours;
    t.indexCount = batch.indexCount;
    t.texture = texture;
    t.colour = colour;
    t.word = word;
    t.alphaReference = alphaReference;
    t.alpha = alpha;
    t.uvMatrix = uvMatrix;
    t.materialMode = 1;
    t.pixelUnits = 1;
    DrawScreenTriangles(renderer, t);
}

} // namespace Engine::Render::DX9
