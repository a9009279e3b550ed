/*
 * Turns a material's layers into the flat list of pass records that draws use. For each layer that
 * is not skipped, the expansion builds one base record from the layer's flags, the following
 * layer, the overrides and the settings. It then appends that record or its shells, any projector
 * passes, and an extra pass without depth writes, the later ones being changed copies of the base.
 * A following layer can be merged into the base or projected over it, so layer order matters. The
 * material is not read-only here: expanding shells overwrites the layer's alpha.
 */
#include "render/scene/MaterialPasses.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/BlendModeDecode.h"
#include "render/scene/PackedColor.h"
#include "resources/textures/MipLayout.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render {
namespace {

namespace Tex = Resource::Textures;

constexpr std::uint32_t LayerDisabled = 0x800;
constexpr std::uint32_t LayerBelongsToPrevious = 0x10000; // extra flags
constexpr std::uint32_t LayerCombineIntoPrevious = 0x1000;
constexpr float DecalDepthBias = -0.000002f;

// Bits 16 to 19 of the layer flags: 0x60200 gives 6.
std::uint32_t BlendKindOf(std::uint32_t flags) {
    return (flags >> 16) & 15;
}
std::uint32_t BlendFamilyOf(std::uint32_t flags) {
    return (flags >> 20) & 15;
}
// Bits 13 to 15 of the layer flags: 0xA000 gives 5.
std::uint32_t ColourSourceOf(std::uint32_t flags) {
    return (flags >> 13) & 7;
}

// The texture a layer shows, or null; a kind-4 texture carrying its shared descriptor is not drawable.
struct LayerTexture {
    const Tex::Texture* record = nullptr;
    bool unusable = false;
};
LayerTexture LookUpLayerTexture(std::uint32_t key) {
    LayerTexture out;
    if (key == 0)
        return out;
    out.record = Tex::Resolve(key);
    // A key that resolves to nothing does not count as unusable: the layer is still drawn, with an
    // empty binding.
    out.unusable = out.record && out.record->type == 4 && out.record->sharedDescriptor;
    return out;
}

bool HasMipData(const Tex::Texture* texture) {
    return texture && !texture->pixels.empty();
}

// The binding of a drawable texture, with the colour scale it draws at.
void BindLayerTexture(TextureBinding& binding, float* colourScale, const Tex::Texture* texture) {
    // Without pixels the binding is emptied and the scale is 1 rather than the 2 of a textured
    // layer. Callers that bind a second texture pass null to leave the record's scale alone.
    if (!HasMipData(texture)) {
        binding = {};
        if (colourScale)
            *colourScale = 1.0f;
        return;
    }
    binding = Tex::DescribeMipLayout(*texture, false);
    if (colourScale)
        *colourScale = 2.0f;
}

// Classes 1 and 2 stay on the blended side and the rest go to 0 or 3; flag 0x40 chooses within the
// side. Class 2 with 0x40 stays 2, while class 3 without it becomes 0.
std::uint32_t MappedProjectorClass(std::uint32_t decodedFlags, std::uint32_t passClass) {
    const bool blended = passClass == 1 || passClass == 2;
    if (decodedFlags & 0x40)
        return blended ? 2 : 3;
    return blended ? 1 : 0;
}

bool DepthWriteFor(const Material& material, std::uint32_t flags) {
    return !(material.materialFlags & MaterialDecal) && !(flags & 0x200);
}

struct ExpandContext {
    Material& material;
    std::vector<MaterialRecord>& records;
    const ObjectDrawOptions& options;
    const MaterialPassSettings& settings;
};

// Step 15: the passes that project the following layer's texture through the object's projectors, and
// their closing pass. True when the layer was projected.
bool AppendProjectorPasses(ExpandContext& c, const MaterialLayer& layer, const MaterialLayer* next,
                           const LayerTexture& nextTexture, const MaterialRecord& current) {
    const ObjectDrawOptions& options = c.options;
    // The following layer must exist, belong to this one, ask for at least one of the two
    // projector kinds and have pixels. On failure nothing is appended and the caller treats the
    // layer as an ordinary one.
    if (!options.projectedTextures || layer.repeat || !next || !(next->extraFlags & LayerBelongsToPrevious) ||
        !options.projectors || !(next->extraFlags & 0x60000) || !HasMipData(nextTexture.record))
        return false;
    const int game = c.settings.gameIndex;
    const std::uint32_t flags = layer.layerFlags;
    const std::uint32_t ownKind = BlendKindOf(flags);
    // Blend bits for the passes after the first. Both values include 0x200, which turns depth
    // writes off.
    const std::uint32_t replacement = ownKind == 1 ? 0x60200u : 0x40200u;
    const bool lightOnly = ownKind != 1 && !(flags & 0x10);
    // Flag 0x100 brings in 0x40, so the mapped class becomes 2 or 3 instead of 1 or 0.
    std::uint32_t f = flags | ((flags & 0x100) ? 0x40u : 0u);
    TextureBinding projector;
    BindLayerTexture(projector, nullptr, nextTexture.record);
    const std::uint32_t projectorCount = std::min(options.projectors->count, 4u);
    bool written = false;
    for (const std::uint32_t kind : {8u, 9u}) {
        if (!(next->extraFlags & (kind == 8 ? 0x20000u : 0x40000u)))
            continue;
        // Each pass takes two projectors: a count of 3 gives one pass with projectors 0 and 1 and
        // another with projector 2 alone.
        for (std::uint32_t first = 0; first < projectorCount; first += 2) {
            // The source is the caller's local record, not an element of the list, so growth of
            // the list cannot invalidate it.
            MaterialRecord& r = c.records.emplace_back(current);
            r.passKind = kind;
            const BlendMode decoded = DecodeBlendMode(game, f);
            r.blendIndex = decoded.mode;
            r.alphaOverride = -1.0f;
            r.nativeBlend = 1;
            r.firstLight = first;
            r.lightCount = std::min(2u, projectorCount - first);
            r.projectorTexture = projector;
            r.specularLevel = SpecularLevel(c.material.specularExponent);
            r.specularColour = SwapRedBlue(c.material.secondColour);
            r.depthWrite = DepthWriteFor(c.material, f);
            r.passClass = MappedProjectorClass(f, current.passClass);
            written = true;
            // Takes effect from the next pass on: the first one blends with the layer's own kind,
            // later ones with the replacement.
            f = (f & ~0xF0000u) | replacement;
            // Such a pass drops the layer texture, and the following pass starts again from the
            // layer's original flags, without the 0x40 added above.
            if (kind == 9 && lightOnly) {
                r.texture = {};
                f = flags;
            }
        }
    }
    // With no projector pass written, the blend kind is cleared, so the closing pass is decoded as
    // kind 0. The closing pass is appended in either case.
    const std::uint32_t closingFlags = written ? f : (f & ~0xF0000u);
    const std::uint32_t mapped = MappedProjectorClass(closingFlags, current.passClass);
    MaterialRecord& closing = c.records.emplace_back(current);
    closing.blendIndex = DecodeBlendMode(game, closingFlags).mode;
    closing.passClass = mapped;
    closing.alphaOverride = -1.0f;
    closing.nativeBlend = 1;
    closing.colourScale = 2.0f;
    closing.depthWrite = DepthWriteFor(c.material, closingFlags);
    closing.passKind = (next->layerFlags & 0x6000) == 0x6000 ? 11 : 10;
    // A light-only layer takes the shadow in its closing pass; other layers get a separate shadow
    // pass after it.
    if (options.projectorByte && lightOnly) {
        closing.blendIndex = written ? 16 : 15;
        closing.playerShadowReceiver = 1;
        closing.shadowToAlpha = 1;
    } else if (options.projectorByte) {
        // This append may move the list and leave the closing reference dangling, so the shadow
        // pass reads only the base record and locals.
        MaterialRecord& shadow = c.records.emplace_back(current);
        shadow.passKind = 12;
        shadow.blendIndex = (flags & 0x80) ? 13 : 12;
        shadow.alphaOverride = current.alphaOverride;
        shadow.litFlag = 0;
        shadow.nativeBlend = 0;
        shadow.cutout = 0;
        shadow.playerShadowReceiver = 1;
        shadow.depthWrite = DepthWriteFor(c.material, closingFlags);
        shadow.passClass = mapped;
    }
    return true;
}

} // namespace

void BindTextureKey(TextureBinding& binding, float& colourScale, std::uint32_t key) {
    BindLayerTexture(binding, &colourScale, key ? Tex::Resolve(key) : nullptr);
}

MaterialPassSettings CurrentMaterialPassSettings() {
    return {Core::CurrentGame(), Config::CurrentSettings().video.filtering};
}

// The largest n from 1 to 7 with 2^n not above the exponent: 20 gives 4, and 128 or more gives 7.
// Values between 1 and 2 give 0; values of 1 or less, infinities and NaN give 5.
std::uint32_t SpecularLevel(float exponent) {
    if (!std::isfinite(exponent) || !(exponent > 1.0f))
        return 5;
    for (std::uint32_t n = 7; n > 0; --n)
        if (static_cast<float>(1u << n) <= exponent)
            return n;
    return 0;
}

void ExpandMaterialPasses(Material* material, bool hasMesh, std::vector<MaterialRecord>& records,
                          const LayerOverrides* overrides, bool force, const ObjectDrawOptions& options) {
    ExpandMaterialPasses(material, hasMesh, records, overrides, force, options, CurrentMaterialPassSettings());
}

void ExpandMaterialPasses(Material* material, bool hasMesh, std::vector<MaterialRecord>& records,
                          const LayerOverrides* overrides, bool force, const ObjectDrawOptions& options,
                          const MaterialPassSettings& settings) {
    // A missing or empty material still yields one unlit, constant-colour record.
    if (!material || material->layers.empty()) {
        MaterialRecord& r = records.emplace_back();
        r.colourMode = 3;
        r.passClass = 0;
        r.litFlag = 0;
        return;
    }
    const int game = settings.gameIndex;
    const bool firstGame = game == 0;
    ExpandContext context{*material, records, options, settings};
    std::vector<MaterialLayer>& layers = material->layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        MaterialLayer& layer = layers[i];
        const std::uint32_t flags = layer.layerFlags;
        // A layer that belongs to the previous one gets no base record of its own; it is reached
        // through the next pointer below.
        if ((flags & LayerDisabled) || (layer.extraFlags & LayerBelongsToPrevious) ||
            (game == 2 && BlendFamilyOf(flags) == 6))
            continue;
        const LayerTexture texture = LookUpLayerTexture(layer.textureKey);
        if (texture.unusable)
            continue;
        const BlendMode blend = DecodeBlendMode(game, flags);
        if (!blend.valid)
            continue;

        const MaterialLayer* next = i + 1 < layers.size() ? &layers[i + 1] : nullptr;
        const LayerTexture nextTexture = next ? LookUpLayerTexture(next->textureKey) : LayerTexture{};
        // 0 leaves the layer on its own and 1 merges the following layer into the same record.
        // With 2 the following layer only affects the transparency choice below. A nonzero value
        // implies that next is not null, which the later dereferences rely on.
        int m = 0;
        if (next && !layer.repeat && (next->layerFlags & LayerCombineIntoPrevious))
            m = game == 2 ? 2 : 1;
        const bool secondLeftOut = nextTexture.unusable;

        const bool transparentAllowed = firstGame || m == 2 || options.transparentPass;
        const bool transparent = m == 1 ? (flags & 0x8) != 0
                                        : ((flags & 0x28) != 0 || (m == 2 && (next->layerFlags & 0x8)));
        // The pair is 0 and 3 for opaque layers, 1 and 2 for transparent ones. An unmerged layer
        // in game 0 with flags 0x108 gets class 2; with 0x100 alone it gets class 3.
        const std::uint32_t o = transparentAllowed && transparent ? 1 : 0;
        const std::uint32_t t = transparentAllowed && transparent ? 2 : 3;

        MaterialRecord r;
        r.passClass = ((m != 1 && (flags & 0x100)) || (flags & 0x40)) ? t : o;
        r.blendIndex = blend.mode;
        r.cutout = (flags & 0x8) ? 1 : 0;
        const std::uint32_t kind = BlendKindOf(flags);
        // The mask is nonzero for kinds 4 to 15, so of those only kind 7 in game 0, or kind 14 in
        // the other games, keeps native blending.
        r.nativeBlend = ((flags & 0xC0000) && kind != (firstGame ? 7u : 14u)) ? 0 : 1;
        r.passKind = BlendFamilyOf(flags) == 2 ? 1 : 0;
        if (material->materialFlags & MaterialDecal) {
            r.depthWrite = 0;
            r.depthBias = DecalDepthBias;
        } else {
            r.depthWrite = (flags & 0x200) ? 0 : 1;
        }
        r.renderSwitch1 = flags & 0x1;
        r.renderSwitch2 = (flags >> 1) & 0x1;

        // The filtering setting counts only for layers with flag 0x4: nonzero turns linear
        // filtering on, and 2 adds mips. Without the flag, mips are on whatever the setting.
        if (flags & 0x4) {
            r.linearFilter = settings.filtering != 0 ? 1 : 0;
            r.mipFlag = settings.filtering == 2 ? 1 : 0;
        } else {
            r.linearFilter = 0;
            r.mipFlag = 1;
        }

        r.alphaTestKind = (flags & 0x10) ? ((flags & 0x80) ? 2 : 1) : 0;
        // Tied to index 0, not to the first layer drawn: if layer 0 is skipped, no other layer
        // takes this alpha.
        const std::uint8_t alphaByte =
            (i == 0 && options.firstLayerAlphaPresent) ? options.firstLayerAlpha : layer.alpha;
        r.alpha = alphaByte / 255.0f;
        const LayerOverride* override = overrides && i < MaxLayerOverrides ? &(*overrides)[i] : nullptr;
        // Without flag 0x400 the record keeps its default. Otherwise the caller's value wins over
        // bits 8 to 15 of the extra flags, where 0x8000 means 128 / 255.
        if (flags & 0x400) {
            const std::uint32_t value =
                override && override->alphaPresent ? override->alpha : (layer.extraFlags >> 8) & 0xFF;
            r.alphaOverride = value / 255.0f;
        }

        const std::uint32_t source = ColourSourceOf(flags);
        // Only sources 0 and 6 set the lit flag from the material. For 3 and 5, force replaces the
        // mesh-dependent mode with a constant: zero for 3, mid grey for 5.
        switch (source) {
        case 0:
        case 6:
            r.colourMode = 0;
            r.litFlag = (material->renderFlags & 0x3) ? 1 : 0;
            break;
        case 1:
            r.colourMode = 3;
            r.constantColour = 0xFF000000u;
            break;
        case 2:
            r.colourMode = 3;
            r.constantColour = SwapRedBlue(material->colour) | 0xFF000000u;
            break;
        case 3:
            if (force) {
                r.colourMode = 3;
                r.constantColour = 0;
            } else {
                r.colourMode = hasMesh ? 0 : 1;
            }
            break;
        case 4:
            r.colourMode = 3;
            break;
        case 5:
            if (force) {
                r.colourMode = 3;
                r.constantColour = 0x00808080u;
            } else {
                r.colourMode = hasMesh ? 0 : 2;
            }
            break;
        default: // 7
            if (force) {
                r.colourMode = 0;
            } else {
                r.colourMode = 3;
                r.constantColour = 0xFF000000u;
            }
            break;
        }

        if (UvAnimation::IsActive(layer.uv)) {
            const float du = override ? override->uvOffset[0] : 0.0f;
            const float dv = override ? override->uvOffset[1] : 0.0f;
            UvAnimation::ComputeMatrix(layer.uv, r.uvMatrix, du, dv);
            r.uvAnimated = 1;
        }

        BindLayerTexture(r.texture, &r.colourScale, texture.record);

        if (m == 1) {
            const std::uint32_t nextSource = ColourSourceOf(next->layerFlags);
            const bool nextAlpha = (next->layerFlags & 0x80) != 0;
            if (firstGame)
                r.passKind = 2;
            else if (nextSource == 0)
                r.passKind = nextAlpha ? 5 : 3;
            else if (nextSource == 2)
                r.passKind = nextAlpha ? 4 : 2;
            else
                r.passKind = 2;
            r.combineFlag = !firstGame && nextSource != 2 ? 1 : 0;
            r.secondColour = SwapRedBlue(material->colour) & 0x00FFFFFFu;
            // Flips the top bit of each channel: 0xFF becomes 0x7F and 0x20 becomes 0xA0.
            if (source == 5)
                r.secondColour ^= 0x808080u;
            // Replaces the constant chosen in the switch, so it has to run after it; the top byte
            // is now zero.
            if (r.colourMode == 3)
                r.constantColour = r.secondColour;
            // An unusable second texture is left unbound, but the record remains a merged pass.
            if (!secondLeftOut)
                BindLayerTexture(r.secondTexture, nullptr, nextTexture.record);
        }

        // Shells run from the outermost inward. Four shells get alphas 191, 127, 63 and 0, at 3/4,
        // 2/4, 1/4 and 0 of the spacing. A repeating layer with a shell count of zero is drawn
        // once, as an ordinary layer.
        if (layer.repeat && layer.shellCount > 0) {
            const std::uint32_t n = layer.shellCount;
            for (std::uint32_t k = n; k-- > 0;) {
                // Written to the material itself, so the layer is left with alpha 0 after the
                // loop.
                layer.alpha = static_cast<std::uint8_t>(k * 255 / n);
                MaterialRecord shell = r;
                shell.alpha = layer.alpha / 255.0f;
                // The innermost shell is never alpha tested, even when the layer's flags ask for
                // it.
                shell.alphaTestKind = k > 0 ? ((flags & 0x80) ? 2 : 1) : 0;
                shell.shellOffset = options.shellNoOffset ? 0.0f : layer.shellSpacing / n * k;
                if (shell.passClass != 3 || shell.depthWrite)
                    records.push_back(shell);
            }
        } else if (r.passClass != 3 || r.depthWrite) {
            // A class 3 record that writes no depth is not appended, but the projector and extra
            // passes below are still built from it.
            records.push_back(r);
        }

        const bool projected =
            m == 0 && AppendProjectorPasses(context, layer, next, nextTexture, r);

        const bool fromNext = m == 1 || projected;
        // Both ways of taking the flags from the following layer require that layer to exist, so
        // next is not null here.
        const std::uint32_t extraFlags = fromNext ? next->layerFlags : flags;
        // An opaque, unmerged layer with flag 0x100 alone gives two records: class 3 writing
        // depth, then class 0 without depth writes. Adding 0x200 drops the first and leaves only
        // this one.
        if (extraFlags & 0x100) {
            MaterialRecord& extra = records.emplace_back(r);
            extra.passClass = (firstGame || options.transparentPass) && (flags & 0x28) ? 1 : 0;
            extra.alphaTestKind = 0;
            extra.depthWrite = 0;
            if (fromNext) {
                extra.passKind = 0;
                extra.secondTexture = {};
                // The scale is not passed on, so the following layer's texture is drawn at the
                // scale found for the base texture.
                if (secondLeftOut)
                    extra.texture = {};
                else
                    BindLayerTexture(extra.texture, nullptr, nextTexture.record);
            }
        }
    }
}

} // namespace Engine::Render
