#include "support/AiResources.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"

#include <string>
#include <utility>

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t SignTextKey = 0x0A002710u;
constexpr std::uint32_t DirectorScriptKey = 0x0A002711u;
constexpr std::uint32_t DirectorModelKey = 0x0A002712u;
constexpr std::uint32_t DirectorCodeKey = 0x0A002713u;
constexpr std::uint32_t DirectorVariablesKey = 0x0A002714u;
// Hierarchy and a visual record.
constexpr std::uint32_t SignMask = 0x1000 | 0x4000;
// Hierarchy, the behaviour section, a script and an inbox.
constexpr std::uint32_t DirectorMask = 0x1000 | 0x2000 | 0x20 | 0x8000;
// State bit 18: the object takes part in the updates.
constexpr std::uint32_t DirectorActiveState = 0x40000;

// Four zero vectors in locals 0 to 63.
std::string ZeroVectors() {
    std::string text;
    for (int offset = 0; offset < 64; offset += 4)
        text += " local float " + std::to_string(offset) + "\n float 0\n op assign\n";
    return text;
}

// The director's track: a few steps in, the sign gets its lines and a coloured range and query flag bit
// 2 and the effect-set owner plays its timeline; two steps later the particle object gets its sizes, life
// and rate and takes a triggered emission, and its id, whether the timeline plays and the field of view, then the sign's query flags,
// the particle system's flag word and the letterbox are dumped (the stack does not live through a
// yield). Then it parks.
std::string DirectorTrack() {
    std::string text = DemoSteps("w", 3);
    text += DemoSelect(DemoSignKey) + " int 0\n string \"" + DemoSignText + "\"\n lib 8350\n";
    text += DemoSelect(DemoSignKey) + " int 1\n float 2.71828\n int 3\n lib 8374\n";
    text += DemoSelect(DemoSignKey) + " int 0\n int 0\n int 4\n int " + std::to_string(DemoSignColour) +
            "\n lib 8352\n";
    text += DemoSelect(DemoSignKey) + " int 4\n int 0\n lib 8138\n lib 4113\n";
    text +=
        DemoSelect(DemoEffectSetOwnerKey) + " int " + std::to_string(DemoEffectTimelineId) + "\n lib 15869\n";
    text += DemoSteps("a", 2);
    // A loaded definition's parameter words give no sizes, life or rate: the director sets them (draw
    // sizes 0.4 to 0.6, life 1.5 to 2.5 s, 20 a second, rising at 3 units/s^2) before the emission.
    const std::pair<int, const char*> parameters[] = {{8, "0.4"},  {9, "0.6"},  {10, "0.4"}, {11, "0.6"},
                                                      {12, "1.5"}, {13, "2.5"}, {21, "3"},   {31, "20"}};
    for (const auto& [index, value] : parameters)
        text += DemoSelect(DemoParticleObjectKey) + " int " + std::to_string(index) + "\n float " + value +
                "\n lib 8408\n";
    text += ZeroVectors() + DemoSelect(DemoParticleObjectKey) +
            " local vec3 0\n local vec3 16\n local vec3 32\n local vec3 48\n int 0\n lib 8400\n";
    text +=
        DemoSelect(DemoEffectSetOwnerKey) + " int " + std::to_string(DemoEffectTimelineId) + "\n lib 15874\n";
    text += " int 0\n lib 12506\n lib 4112\n";
    text += DemoSelect(DemoSignKey) + " lib 8139\n" + DemoSelect(DemoParticleObjectKey) +
            " lib 8407\n lib 8029\n lib 4112\n";
    text += "park:\n yield park\n";
    return text;
}

// A sign object at the origin with a text visual of DemoSignGlyphs characters shown in the demo font
// through a one-layer material blended by its alpha (layer blend kind 1), so that the cells' empty texels
// leave the scene behind them; every key moved by the offset.
void AddSign(DemoContent& content, PackWriter& records, std::uint32_t keyOffset) {
    GaoWriter sign = DemoPlacedObject("text sign", 0.0f, 0.0f, 0.0f);
    sign.mask = SignMask;
    VisualRecordWriter signVisual(sign.version, false);
    signVisual.primary = SignTextKey + keyOffset;
    signVisual.secondary = DemoSignFontMaterial + keyOffset;
    sign.visual = signVisual.Bytes();
    content.objects.push_back({DemoSignKey + keyOffset, sign.Bytes()});
    records.Record(SignTextKey + keyOffset, TextVisualResource(DemoSignGlyphs));
    MaterialFields font;
    MaterialLayerFields layer;
    layer.layerFlags = 0x10000;
    layer.wordE = 0xFF000000u;
    layer.textureKey = keyOffset == 0 ? DemoSignFontTexture : DemoStayingSignFontTexture;
    font.layers.push_back(layer);
    records.Record(DemoSignFontMaterial + keyOffset, MaterialResource(font));
}

} // namespace

DemoContent DemoVisualNativesContent() {
    DemoContent content;
    PackWriter records, nested, deeper;
    // At the origin, unturned: as the camera it keeps the view the demo world is drawn from.
    AddSign(content, records, 0);
    GaoWriter director = DemoPlacedObject("visual director", -44.0f, -4.0f, 0.0f);
    director.mask = DirectorMask;
    director.stateFlags = DirectorActiveState;
    director.aiModelKey = DirectorScriptKey;
    content.objects.push_back({DemoVisualDirectorKey, director.Bytes()});
    AddDemoScript(records, nested, deeper, DirectorScriptKey, DirectorModelKey, DirectorCodeKey,
                  DirectorVariablesKey, DirectorTrack(), VariableSetWriter().Int(0x61, 0));
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();
    return content;
}

DemoContent DemoStayingSignContent() {
    DemoContent content;
    PackWriter records;
    AddSign(content, records, DemoStayingSignKeys);
    content.records = records.Take();
    return content;
}

std::string DemoStayingSignLines() {
    const std::string select = DemoSelect(DemoStayingSignKey);
    return select + " int 0\n string \"" + DemoSignText + "\"\n lib 8350\n" + select +
           " int 0\n int 0\n int 4\n int " + std::to_string(DemoSignColour) + "\n lib 8352\n";
}

} // namespace Karnwick::Testing
