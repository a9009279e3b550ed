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
#include "ui/WorldTextBatches.h"
#include "ui/icons/GamepadIcons.h"
#include "world/view/TextVisuals.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t TextLayerOff = 1u << 16; // second word
constexpr std::uint32_t TextCompanion = 1u << 12;
constexpr std::uint32_t TextTwoPass = 1u << 8;

bool MenuOrMovieShowing() {
    const Menu::ControllerState& menus = Menu::Controller();
    return menus.openPageId != -1 || menus.pendingPage != -1 || menus.state != 0 || Movies::IsActive();
}

IDirect3DTexture9* BuiltInImageTexture() {
    return ImageTextureCache::Get(Text::GamepadIconAtlas());
}

std::uint32_t PageCount(const Resource::GraphicObject* materials) {
    if (materials && materials->type == Resource::GraphicList)
        return static_cast<std::uint32_t>(static_cast<const Resource::ListNode*>(materials)->children.size());
    return materials ? 1u : 0u;
}

// The quads of a frame's text draw; kept so that drawing stops allocating (main thread).
Text::WorldTextQuads& TextQuadScratch() {
    static Text::WorldTextQuads quads;
    return quads;
}

// The falloff as white texels with the falloff in alpha (the image texture cache takes 4-byte pixels).
IDirect3DTexture9* RadialFalloffTexture() {
    static const std::vector<std::uint8_t> pixels = [] {
        const std::span<const float> table = Text::RadialFalloffTable();
        std::vector<std::uint8_t> bytes(table.size() * 4, 0xFF);
        for (std::size_t i = 0; i < table.size(); ++i)
            bytes[4 * i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(table[i], 0.0f, 1.0f) * 255.0f));
        return bytes;
    }();
    Resource::Textures::MipLayout layout;
    layout.data = pixels.data();
    layout.size = pixels.size();
    layout.width = Text::RadialFalloffSide;
    layout.height = Text::RadialFalloffSide;
    return ImageTextureCache::Get(layout);
}

// The background quads' streams (4 corners a quad, two triangles), kept between draws (main thread).
struct BackgroundStreams {
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint16_t> indices;
};

void DrawTextBackground(PcRenderContext* context, std::span<const Text::GlyphQuad> quads) {
    IDirect3DTexture9* texture = RadialFalloffTexture();
    if (!texture)
        return;
    static BackgroundStreams s;
    s.positions.clear();
    s.uvs.clear();
    s.colours.clear();
    s.indices.clear();
    for (const Text::GlyphQuad& quad : quads) {
        const std::size_t first = s.colours.size();
        if (first + 4 > 0x10000)
            break;
        for (int c = 0; c < 4; ++c) {
            s.positions.insert(s.positions.end(), quad.corners[c], quad.corners[c] + 3);
            s.uvs.insert(s.uvs.end(), quad.uvs[c], quad.uvs[c] + 2);
            s.colours.push_back(quad.colours[c]);
        }
        for (std::size_t offset : {0, 1, 2, 0, 2, 3})
            s.indices.push_back(static_cast<std::uint16_t>(first + offset));
    }
    ScreenTriangles t;
    t.positions = s.positions.data();
    t.vertexCount = static_cast<std::uint32_t>(s.positions.size() / 3);
    t.indices = s.indices.data();
    t.uvIndices = s.indices.data();
    t.uvs = s.uvs.data();
    t.uvCount = static_cast<std::uint32_t>(s.uvs.size() / 2);
    t.colours = s.colours.data();
    t.indexCount = static_cast<std::uint32_t>(s.indices.size());
    t.texture = texture;
    t.colour = 0xFFFFFFFFu;
    t.word = BuiltInImageWord;
    t.pixelUnits = 1;
    DrawScreenTriangles(context, t);
}

} // namespace

void DrawTextVisual(PcRenderContext* context, const vur::ziz::GameObject& object, const ObjectVisual& visual,
                    World::TextVisual& text) {
    if (MenuOrMovieShowing() || !visual.materialTree)
        return;
    const std::uint32_t frame = context ? context->clearedWorldFrames : 0;
    if (text.lastDrawnFrame == frame)
        return;
    text.lastDrawnFrame = frame;
    Text::WorldTextQuads& quads = TextQuadScratch();
    Text::BuildWorldTextQuads(quads, object, text);
    if (!context)
        return;
    const std::uint32_t saved = context->flagWords.render;
    context->flagWords.render = WorldTextRenderFlags(saved);
    if (!quads.background.empty())
        DrawTextBackground(context, quads.background);
    const ScreenGeometryBatchCallback batches{context, visual.materialTree};
    Text::BreakTextLines(quads.glyphs, PageCount(visual.materialTree),
                         [&batches](std::uint32_t page, const ScreenGeometry& geometry,
                                    std::span<const std::uint16_t> indices, bool builtInImage) {
                             batches(page, geometry, indices, builtInImage);
                         });
    context->flagWords.render = saved;
    quads.glyphs.clear();
    quads.background.clear();
}

void ScreenGeometryBatchCallback::operator()(std::uint32_t page, const ScreenGeometry& geometry,
                                             std::span<const std::uint16_t> indices, bool builtInImage) const {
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
        float matrix[6];
        const float* uvMatrix = LayerUvMatrix(layer, matrix);
        const std::uint8_t alpha = i < alphas.size() ? alphas[i] : layer.alpha;
        std::uint32_t word = layer.layerFlags;
        if (material->materialFlags & MaterialDecal)
            word |= RenderModeBits::NoDepthWrite;
        if (word & TextTwoPass)
            word |= RenderModeBits::AlphaOnly;
        DrawScreenGeometryLayer(drawn, &layer, word, layer.textureKey, 0, alpha, uvMatrix);
        const std::uint32_t second = (word & ~(RenderModeBits::AlphaTest | RenderModeBits::AlphaOnly)) |
                                     RenderModeBits::NoDepthWrite;
        const MaterialLayer* next = i + 1 < layers.size() ? &layers[i + 1] : nullptr;
        if (next && ((next->layerFlags & TextCompanion) || (next->extraFlags & TextLayerOff))) {
            if (next->layerFlags & TextTwoPass)
                DrawScreenGeometryLayer(drawn, next, second, next->textureKey, 0, alpha, uvMatrix);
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
    if (layer) {
        if (NodeUsesVertexColours(word) && !geometry.colours.empty())
            colours = geometry.colours.data();
    } else if (!renderer->vertexColours.own.empty()) {
        colours = renderer->vertexColours.own.data();
    }
    std::uint32_t colour = texture ? 0xFFFFFFFFu : 0xFF808080u;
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
