/*
 * Writes the selected object's details as ImGui text, reading the object afresh on each call.
 * DrawSelectedObjectDetails resolves the selection, prints the common lines, adds those that suit
 * the selected kind and ends with both flag words by name. The other functions turn flags, rules
 * and particle counts into text or numbers for it. The calls emit widgets straight into the
 * current window, so their order is the order on screen.
 */
#include "debug/inspector/Details.h"

#include "debug/Inspector.h"
#include "debug/inspector/Categories.h"
#include "debug/inspector/EffectKinds.h"
#include "debug/inspector/ObjectBits.h"
#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "render/scene/WorldLights.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <imgui.h>

#include <cstdio>

namespace Engine::Debug {
namespace {

// Counted in font sizes so that the column scales with the font: at size 13 the text wraps 442
// units from its start.
constexpr float DetailsWrapFontSizes = 34.0f;

// Indexed by InspectorKind, so the order must follow that enum.
const char* const TypeNames[] = {"Geometry", "Trigger", "Light", "FX", "NPC / Enemy"};

double D(float value) {
    return static_cast<double>(value);
}

void LightLines(const Resource::LightNode& light) {
    const std::uint32_t flags = light.lightFlags;
    ImGui::Text("Light type: %s", LightTypeName(flags));
    ImGui::Text("Color: 0x%08X", light.colour);
    ImGui::Text("Range: %.3f .. %.3f", D(light.nearDistance), D(light.farDistance));
    // The two parameters are shown as a cone only for spot lights.
    if ((flags & ObjectBits::LightType) == ObjectBits::SpotLight)
        ImGui::Text("Cone: %.3f .. %.3f", D(light.parameters[0]), D(light.parameters[1]));
    ImGui::Text("Flags: 0x%08X%s", flags,
                (flags & ObjectBits::LightShadowProjector) ? "  [shadow projector]" : "");
}

void EffectLines(const vur::ziz::GameObject& object) {
    const std::uint32_t mask = EffectKinds(object);
    ImGui::Text("FX kinds: %s", EffectKindNames(mask));
    DrawLabeledText("FX sources", EffectSources(object, mask).c_str());
    const Resource::GraphicObject* tree = object.visual ? object.visual->graphicTree : nullptr;
    // The runtime is looked up only when the object's own graphic is a particle one.
    if ((object.flagWord & ObjectBits::Visual) && tree && tree->type == Resource::GraphicParticles)
        ImGui::Text("Live particles: %u", LiveParticles(object));
}

} // namespace

// With the component table, 0x23 gives "Animation, AI, 0x00000001": two named bits, then the
// remainder in hex.
std::string FlagNames(std::uint32_t value, std::span<const FlagName> table) {
    if (value == 0)
        return "None";
    std::string out;
    std::uint32_t named = 0;
    for (const FlagName& flag : table) {
        named |= flag.bit;
        if (!(value & flag.bit))
            continue;
        if (!out.empty())
            out += ", ";
        out += flag.name;
    }
    if (const std::uint32_t rest = value & ~named) {
        // The text needs 10 characters and a terminator, so 16 bytes are enough.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", rest);
        if (!out.empty())
            out += ", ";
        out += hex;
    }
    return out;
}

void DrawLabeledText(const char* label, const char* text) {
    ImGui::Text("%s:", label);
    ImGui::SameLine();
    // Taken after SameLine, the cursor is already past the label, so the width counts from the
    // text itself.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + DetailsWrapFontSizes * ImGui::GetFontSize());
    // Unformatted, so a percent sign in the text is printed as it is.
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

const char* TriggerRuleName(const vur::ziz::GameObject& object) {
    // Tried in the order in which IsTrigger accepts an object, so a sector volume that also has
    // the preserved bit is named by its model.
    if (AiModelKey(object) == SectorVolumeModel)
        return "Sector volume";
    if (object.stateWord & ObjectBits::PreservedVolume)
        return "Preserved volume";
    if (HasCollisionResource(object))
        return "Collision resource";
    return "Unknown";
}

const char* LightTypeName(std::uint32_t lightFlags) {
    switch (lightFlags & ObjectBits::LightType) {
    case 0:
        // Type 0 covers two kinds of light, told apart by a separate flag.
        return (lightFlags & ObjectBits::LightAttenuatedDirectional) ? "Attenuated directional" : "Omni";
    case 1:
        return "Directional";
    case ObjectBits::SpotLight:
        return "Spot";
    default:
        return "Unknown";
    }
}

std::uint32_t LiveParticles(const vur::ziz::GameObject& object) {
    // Holding the shared pointer keeps the runtime alive while its emitters are summed; empty
    // emitter slots are skipped.
    const std::shared_ptr<FX::Particles::Runtime> runtime = FX::Particles::GetRuntime(&object);
    std::uint32_t sum = 0;
    if (runtime)
        for (const std::unique_ptr<FX::Particles::Instance>& emitter : runtime->instances)
            if (emitter)
                sum += emitter->slots.count;
    return sum;
}

void DrawSelectedObjectDetails() {
    const InspectorState& inspector = Inspector();
    const vur::ziz::GameObject* object = SelectedObject();
    if (!object)
        return;
    // The kind stored with the selection, not worked out again here, so the object may no longer
    // pass that category's test.
    const std::uint8_t kind = inspector.selectedKind;
    ImGui::TextUnformatted("Selected GAO");
    ImGui::Separator();
    ImGui::Text("Name: %s (0x%08X)", object->name.c_str(), object->resourceKey);
    // The bound check keeps a kind beyond the table from reading past its end.
    ImGui::Text("Type: %s", kind < std::size(TypeNames) ? TypeNames[kind] : "Unknown");
    const auto& m = object->worldTransform.matrix.m;
    ImGui::Text("Position: %.3f  %.3f  %.3f", D(m[3][0]), D(m[3][1]), D(m[3][2]));
    if (kind == InspectTrigger || kind == InspectNpc) {
        const std::uint32_t model = AiModelKey(*object);
        if (model != 0 && model != 0xFFFFFFFFu)
            ImGui::Text("AI Model: 0x%08X", model);
    }
    if (kind == InspectTrigger)
        ImGui::Text("Trigger rule: %s", TriggerRuleName(*object));
    // Tested again because a light can be switched off while selected; its lines then disappear
    // but the rest stays.
    if (kind == InspectLight && PassesLightTest(*object))
        if (const Resource::LightNode* light = Render::LightDataOf(*object))
            LightLines(*light);
    if (kind == InspectFx)
        EffectLines(*object);
    // The temporary string lives until the end of the full call, so its c_str() stays valid while
    // the text is drawn.
    DrawLabeledText("Components", FlagNames(object->flagWord, ComponentFlagNames).c_str());
    DrawLabeledText("Runtime", FlagNames(object->PackedStateFlags(), RuntimeFlagNames).c_str());
}

} // namespace Engine::Debug
